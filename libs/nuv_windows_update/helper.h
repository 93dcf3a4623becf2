// The update-helper program's sessions: the entry that reads the command
// line, the broker (the user's rights, between the editor and the worker),
// the elevated stager and the worker that runs the installer, plus the
// release re-verification they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_windows_update/native.h"
#include "nuv_windows_update/protocol.h"
#include "nuv_windows_update/signed_manifest.h"

namespace helper {

using namespace std::chrono_literals;

// Every wait of the sessions that has a limit.
struct Limits {
    std::chrono::milliseconds connect = 5s;
    std::chrono::milliseconds receive = 300s;
    std::chrono::milliseconds send = 5s;
    std::chrono::milliseconds accept_total = 120s;
    std::chrono::milliseconds accept_poll = 40ms;
    std::chrono::milliseconds hello_receive = 2s;
    std::uint32_t process_exit_ms = 120000;
    std::chrono::milliseconds finished_receive = 1800s;
    int marker_attempts = 100;
    std::chrono::milliseconds marker_sleep = 50ms;
};

using ManifestFetch =
    std::function<signed_manifest::CheckResult(const signed_manifest::UpdateContext&, std::int64_t now)>;

// What the sessions run on: the system's services, the trust anchors and
// the release service, all fixed at build time in the program and injected
// by tests.
struct Environment {
    platform::update_os::Services* os = nullptr;
    native::TrustAnchors anchors;
    std::string signing_keys_json;
    std::string trusted_origin;
    std::string manifest_endpoint;
    signed_manifest::Platform platform;
    Limits limits;
    std::function<std::int64_t()> now;
    ManifestFetch fetch_manifest;

    static Environment built_in(platform::update_os::Services& os);
    native::System system() const { return {os, anchors}; }
};

inline constexpr std::string_view kWorkerMarker = "worker-started";
inline constexpr std::string_view kInstallResultFile = "last-install-result.json";
inline constexpr std::uint64_t kPackageSizeLimit = 200000000;

// Entry: dispatches the command line (arguments after the program name).
std::expected<void, std::string> run(const std::vector<std::string>& args, const Environment& env);

// Reads an unsigned decimal number ("+" allowed, leading zeros allowed).
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

std::expected<Connection, std::string> connect_to_acceptor(const Environment& env, std::uint16_t port,
                                                           const std::string& identifier);
bool paths_equal(std::string_view a, std::string_view b);
bool same_installed_product(const native::InstalledProduct& a, const native::InstalledProduct& b);
// 128 random bits as 32 lower-case hexadecimal digits.
std::string random_token();
bool contains_quote(std::string_view text);

std::expected<void, std::string> run_broker(const Environment& env, Connection& editor);
std::expected<void, std::string> run_elevated_stager(const Environment& env, std::uint16_t port,
                                                     const std::string& identifier, std::uint32_t owner);
std::expected<void, std::string> run_worker(const Environment& env, Connection& broker, std::uint32_t broker_pid);

std::expected<Connection, std::string> accept_peer(const Environment& env, Listener& listener,
                                                   const std::string& identifier, std::chrono::milliseconds limit);
std::expected<void, std::string> expect_ready(const std::expected<Message, std::string>& reply);
std::expected<void, std::string> installer_outcome(std::uint32_t code);

// The install result the broker leaves for the editor's next start.
struct InstallResult {
    std::int64_t at = 0;
    std::string transaction;
    std::string old_version;
    std::string new_version;
    std::string installed_version;
    bool rollback_confirmed = false;
    std::expected<void, std::string> result;
};
std::string install_result_json(const InstallResult& r);

// The installer's command line after the program, in order.
std::vector<platform::update_os::Argument> installer_arguments(const std::string& package, const std::string& log,
                                                               const std::string& install_folder);

// Release re-verification.
std::expected<signed_manifest::UpdateContext, std::string> update_context_for(const Environment& env,
                                                                              const std::string& installed_version);
struct Reverified {
    signed_manifest::VerifiedUpdate update;
    std::unique_ptr<platform::update_os::File> package;
};
std::expected<Reverified, std::string> reverify_package(const Environment& env,
                                                        const signed_manifest::UpdateContext& context,
                                                        std::string_view envelope, const std::string& package);
std::expected<std::optional<signed_manifest::VerifiedUpdate>, std::string> refetch_release(
    const Environment& env, const signed_manifest::UpdateContext& context);
bool same_release(const signed_manifest::VerifiedUpdate& a, const signed_manifest::VerifiedUpdate& b);
std::string update_error_text(const signed_manifest::UpdateError& e);

// Removes staging folders ("nuv-update-" + 32 hexadecimal digits) under
// `parent` that nobody holds any more; failures are skipped.
void remove_stale_staging_folders(const Environment& env, const std::string& parent);

}  // namespace helper
