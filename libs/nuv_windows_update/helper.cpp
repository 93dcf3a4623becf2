#include "nuv_windows_update/helper.h"

#include <chrono>
#include <thread>

#include "nuv_windows_update/update_config.h"
#include "platform/base/semver.h"
#include "platform/crypto/crypto.h"
#include "platform/json/writer.h"
#include "platform/os/paths.h"

namespace helper {

namespace {

using platform::os::PathFlavor;
namespace uos = platform::update_os;

std::string text(std::string_view s) { return std::string(s); }

std::int64_t system_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs a session on a connection: the session gets one handle, a second is
// kept to report the session's failure as `Error`.
std::expected<void, std::string> run_connected(Connection connection,
                                               const std::function<std::expected<void, std::string>(Connection&)>& run) {
    auto kept = connection.duplicate();
    if (!kept) return std::unexpected(kept.error());
    auto session = connection.duplicate();
    if (!session) return std::unexpected(session.error());
    auto result = run(*session);
    if (!result) (void)write_message(*kept, Message::error(result.error()));
    return result;
}

std::expected<void, std::string> run_worker_entry(const Environment& env, std::uint16_t port,
                                                  const std::string& identifier, std::uint32_t owner) {
    auto own = env.os->current_executable_path();
    if (!own) return std::unexpected(own.error());
    auto folder = platform::os::parent_path(*own, PathFlavor::Windows);
    if (!folder || folder->empty()) return std::unexpected(text("Missing worker directory"));
    std::expected<void, std::string> result;
    {
        // Held until the session has ended: the folder can be neither
        // deleted nor moved meanwhile.
        auto held = env.os->open_folder_no_follow(*folder);
        if (!held) return std::unexpected(held.error());
        auto marker = platform::os::join_path(*folder, kWorkerMarker, PathFlavor::Windows);
        if (auto w = env.os->write_file(marker, "ready"); !w) return w;
        auto connection = connect_to_acceptor(env, port, identifier);
        if (!connection) return std::unexpected(connection.error());
        result = run_connected(std::move(*connection),
                               [&](Connection& c) { return run_worker(env, c, owner); });
    }
    // The staging folder has served its purpose; what cannot be removed
    // while this program still runs from it goes with the next update.
    (void)env.os->remove_tree(*folder);
    return result;
}

}  // namespace

Environment Environment::built_in(platform::update_os::Services& os) {
    namespace config = nuv_windows_update::config;
    Environment env;
    env.os = &os;
    env.anchors = native::built_in_anchors();
    env.signing_keys_json = config::kUpdateSigningKeys;
    env.trusted_origin = config::kTrustedUpdateOrigin;
    env.manifest_endpoint = config::kSignedManifestEndpoint;
    env.platform = signed_manifest::current_platform();
    env.now = system_now;
    std::string endpoint = env.manifest_endpoint;
    env.fetch_manifest = [endpoint](const signed_manifest::UpdateContext& context, std::int64_t now) {
        return signed_manifest::fetch_signed_manifest(context, endpoint, now);
    };
    return env;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::expected<void, std::string> run(const std::vector<std::string>& args, const Environment& env) {
    if (args.size() == 1 && args[0] == "--notify-file-associations")
        return env.os->notify_file_associations_changed();
    if (args.size() != 4) return std::unexpected(text("Invalid helper invocation"));
    const std::string& mode = args[0];
    const std::string& identifier = args[2];
    if (!is_valid_transaction(identifier)) return std::unexpected(text("Invalid helper invocation"));
    auto port = parse_unsigned(args[1], 65535);
    if (!port) return std::unexpected(text("Invalid helper port"));
    auto owner = parse_unsigned(args[3], 4294967295u);
    if (!owner) return std::unexpected(text("Invalid helper owner"));
    auto port16 = static_cast<std::uint16_t>(*port);
    auto owner32 = static_cast<std::uint32_t>(*owner);
    if (mode == "--elevate") return run_elevated_stager(env, port16, identifier, owner32);
    if (mode == "--broker") {
        auto connection = connect_to_acceptor(env, port16, identifier);
        if (!connection) return std::unexpected(connection.error());
        return run_connected(std::move(*connection), [&](Connection& c) { return run_broker(env, c); });
    }
    if (mode == "--worker") return run_worker_entry(env, port16, identifier, owner32);
    return std::unexpected(text("Unknown updater mode"));
}

std::expected<Connection, std::string> connect_to_acceptor(const Environment& env, std::uint16_t port,
                                                           const std::string& identifier) {
    auto c = Connection::connect_loopback(port, env.limits.connect);
    if (!c) return c;
    if (auto r = c->set_receive_timeout(env.limits.receive); !r) return std::unexpected(r.error());
    if (auto r = c->set_send_timeout(env.limits.send); !r) return std::unexpected(r.error());
    if (auto r = write_message(*c, Message::hello(identifier)); !r) return std::unexpected(r.error());
    return c;
}

bool paths_equal(std::string_view a, std::string_view b) {
    return a == b || platform::os::paths_equal(a, b, PathFlavor::Windows);
}

bool same_installed_product(const native::InstalledProduct& a, const native::InstalledProduct& b) {
    return paths_equal(a.executable, b.executable) && a.version == b.version;
}

std::string random_token() { return platform::crypto::random_hex(16); }

bool contains_quote(std::string_view s) { return s.find('"') != std::string_view::npos; }

std::expected<Connection, std::string> accept_peer(const Environment& env, Listener& listener,
                                                   const std::string& identifier, std::chrono::milliseconds limit) {
    if (auto r = listener.set_nonblocking(true); !r) return std::unexpected(r.error());
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::unexpected(text("Windows update helper did not become ready; the editor remains open"));
        auto accepted = listener.accept();
        if (!accepted) return std::unexpected(accepted.error());
        if (!*accepted) {
            std::this_thread::sleep_for(env.limits.accept_poll);
            continue;
        }
        if (!(*accepted)->loopback_peer) continue;
        Connection c = std::move((*accepted)->connection);
        if (auto r = c.set_receive_timeout(env.limits.hello_receive); !r) return std::unexpected(r.error());
        if (auto r = c.set_send_timeout(env.limits.send); !r) return std::unexpected(r.error());
        auto hello = read_message(c);
        if (hello && hello->state == State::Hello && hello->text == identifier) {
            if (auto r = c.set_receive_timeout(env.limits.receive); !r) return std::unexpected(r.error());
            return c;
        }
    }
}

std::expected<void, std::string> expect_ready(const std::expected<Message, std::string>& reply) {
    if (!reply) return std::unexpected(reply.error());
    if (reply->state == State::Ready) return {};
    if (reply->state == State::Error) return std::unexpected(reply->text);
    return std::unexpected(text("Unexpected Windows helper response"));
}

std::expected<void, std::string> installer_outcome(std::uint32_t code) {
    switch (code) {
        case 0:
        case 3010:
            return {};
        case 1602:
            return std::unexpected(text("Installation was canceled"));
        case 1603:
            return std::unexpected(
                text("Windows Installer could not complete the upgrade; the previous installation was retained"));
        case 1618:
            return std::unexpected(text("Another Windows installation is in progress. Try again when it finishes"));
        case 1641:
            return std::unexpected(
                text("Windows Installer unexpectedly requested a restart; automatic relaunch was stopped"));
        default:
            return std::unexpected("Windows Installer failed (code " + std::to_string(code) + ")");
    }
}

std::string install_result_json(const InstallResult& r) {
    namespace json = platform::json;
    std::string out = "{\"at\":" + std::to_string(r.at) + ",\"transaction\":";
    json::append_string(out, r.transaction);
    out += ",\"oldVersion\":";
    json::append_string(out, r.old_version);
    out += ",\"newVersion\":";
    json::append_string(out, r.new_version);
    out += ",\"installedVersion\":";
    json::append_string(out, r.installed_version);
    out += r.rollback_confirmed ? ",\"rollbackConfirmed\":true" : ",\"rollbackConfirmed\":false";
    if (r.result) {
        out += ",\"result\":\"Ok\"}";
    } else {
        out += ",\"result\":{\"Err\":";
        json::append_string(out, r.result.error());
        out += "}}";
    }
    return out;
}

std::vector<uos::Argument> installer_arguments(const std::string& package, const std::string& log,
                                               const std::string& install_folder) {
    return {{"/i"},
            {package},
            {"/qn"},
            {"/norestart"},
            {"REBOOT=ReallySuppress"},
            {"MSIRESTARTMANAGERCONTROL=Disable"},
            {"INSTALLFOLDER=\"" + install_folder + "\"", true},
            {"/L*v"},
            {log}};
}

std::expected<signed_manifest::UpdateContext, std::string> update_context_for(const Environment& env,
                                                                              const std::string& installed_version) {
    auto version = platform::base::parse_semver(installed_version);
    if (!version) return std::unexpected(version.error());
    auto os_version = env.os->os_version();
    if (!os_version) return std::unexpected(text("Cannot determine Windows version"));
    auto origin = platform::url::parse(env.trusted_origin);
    if (!origin) return std::unexpected(origin.error());
    auto keys = signed_manifest::parse_signing_keys(env.signing_keys_json);
    if (!keys) return std::unexpected(update_error_text(keys.error()));
    signed_manifest::UpdateContext context;
    context.app = "nuv";
    context.os = env.platform.os;
    context.arch = env.platform.arch;
    context.target = env.platform.target;
    context.os_version = std::move(*os_version);
    context.trusted_origin = std::move(*origin);
    context.current_version = std::move(*version);
    context.signing_keys = std::move(*keys);
    return context;
}

std::expected<Reverified, std::string> reverify_package(const Environment& env,
                                                        const signed_manifest::UpdateContext& context,
                                                        std::string_view envelope, const std::string& package) {
    auto checked = signed_manifest::verify_envelope(context, envelope, env.now());
    if (!checked) return std::unexpected(update_error_text(checked.error()));
    if (!*checked) return std::unexpected(text("This package is not a newer compatible NUV release"));
    auto sys = env.system();
    auto file = native::open_update_file(sys, package);
    if (!file) return std::unexpected(file.error());
    auto size = (*file)->size();
    if (!size) return std::unexpected(size.error());
    static const std::string kDiffers = "Downloaded update size or SHA-256 differs from signed metadata";
    const signed_manifest::VerifiedUpdate& update = **checked;
    if (*size != update.size_bytes) return std::unexpected(kDiffers);
    auto digest = native::file_sha256(**file);
    if (!digest) return std::unexpected(digest.error());
    if (*digest != update.sha256) return std::unexpected(kDiffers);
    if (auto r = native::verify_msi_identity(sys, package, platform::base::to_string(update.version), update.target);
        !r)
        return std::unexpected(r.error());
    return Reverified{update, std::move(*file)};
}

std::expected<std::optional<signed_manifest::VerifiedUpdate>, std::string> refetch_release(
    const Environment& env, const signed_manifest::UpdateContext& context) {
    auto fetched = env.fetch_manifest(context, env.now());
    if (!fetched) return std::unexpected(update_error_text(fetched.error()));
    return std::move(*fetched);
}

bool same_release(const signed_manifest::VerifiedUpdate& a, const signed_manifest::VerifiedUpdate& b) {
    return a.version == b.version && a.build == b.build && a.target == b.target &&
           a.artifact_url.serialize() == b.artifact_url.serialize() && a.sha256 == b.sha256 &&
           a.size_bytes == b.size_bytes;
}

std::string update_error_text(const signed_manifest::UpdateError& e) { return e.text(); }

void remove_stale_staging_folders(const Environment& env, const std::string& parent) {
    auto names = env.os->list_folder(parent);
    if (!names) return;
    for (const auto& name : *names)
        if (native::is_staging_folder_name(name))
            (void)env.os->remove_tree(platform::os::join_path(parent, name, PathFlavor::Windows));
}

}  // namespace helper
