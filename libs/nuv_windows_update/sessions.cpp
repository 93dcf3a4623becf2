// The three sessions of the update-helper program.
#include <thread>

#include "nuv_windows_update/helper.h"
#include "platform/base/semver.h"
#include "platform/json/json.h"
#include "platform/os/paths.h"

namespace helper {

namespace {

using platform::os::PathFlavor;
namespace uos = platform::update_os;

// Owned copy of a literal, so that a refusal built here has the std::string error type the
// sessions return.
std::string text(std::string_view s) { return std::string(s); }

// Joins by Windows path rules explicitly, whatever platform the code is built on.
std::string join(const std::string& base, std::string_view name) {
    return platform::os::join_path(base, name, PathFlavor::Windows);
}

// Whether the process with this id runs elevated.
std::expected<bool, std::string> elevated(const native::System& sys, std::uint32_t pid) {
    // A process that cannot be opened or queried gives an error, not false, so callers cannot take
    // "unknown" for "not elevated".
    auto process = native::open_process(sys, pid);
    if (!process) return std::unexpected(process.error());
    return native::is_process_elevated(sys, **process);
}

// Checks that a process runs the installed editor without elevation.
std::expected<bool, std::string> is_installed_non_elevated(const native::System& sys, uos::Process& process,
                                                           const native::InstalledProduct& product) {
    // False means the process was examined and does not match; an error means it could not be
    // examined. Callers handle the two separately, because false gets its own refusal text.
    auto image = native::process_image_path(sys, process);
    if (!image) return std::unexpected(image.error());
    auto is_elevated = native::is_process_elevated(sys, process);
    if (!is_elevated) return std::unexpected(is_elevated.error());
    return paths_equal(*image, product.executable) && !*is_elevated;
}

// Copies at most `limit` bytes of `from` into a new file at `to`, flushed to the disk.
std::expected<void, std::string> copy_to_new_file(const native::System& sys, uos::File& from, const std::string& to,
                                                  std::uint64_t limit) {
    // The target is made as a new file before anything is read. On a later failure the partial
    // copy stays behind, and removing it is left to the caller.
    auto out = sys.os->create_new_file(to);
    if (!out) return std::unexpected(out.error());
    // Earlier use of the handle may have moved its position, so the copy starts from the first
    // byte regardless.
    if (auto r = from.seek_to_start(); !r) return r;
    std::vector<std::uint8_t> buffer(65536);
    std::uint64_t copied = 0;
    while (copied < limit) {
        // The minimum is taken in 64 bits before narrowing, so even a limit of UINT64_MAX gives a
        // plain buffer size. With a limit of 100000, the first read asks for 65536 bytes and the
        // next for at most 34464.
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
        auto n = from.read(std::span<std::uint8_t>(buffer.data(), want));
        if (!n) return std::unexpected(n.error());
        // A source shorter than the limit is a success. A longer one is cut at the limit without
        // an error, so a caller that must notice this has to leave room for an extra byte.
        if (*n == 0) break;
        if (auto w = (*out)->write_all(std::span<const std::uint8_t>(buffer.data(), *n)); !w) return w;
        copied += *n;
    }
    // The result of the flush is the result of the copy, so data that was written but could not be
    // flushed counts as a failure.
    return (*out)->finish();
}

// The body goes to a randomly named file in the same folder and gets its final name only once it
// is complete and flushed. A reader that opens the final name therefore does not meet a
// half-written result.
std::expected<void, std::string> write_install_result(const Environment& env, const std::string& appdata,
                                                      const std::string& body) {
    std::string folder = join(join(appdata, "NUV"), "updates");
    if (auto r = env.os->create_folders(folder); !r) return r;
    std::string temporary = join(folder, "result-" + random_token() + ".json");
    auto file = env.os->create_new_file(temporary);
    if (!file) return std::unexpected(file.error());
    if (auto r = (*file)->write_all({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}); !r) return r;
    if (auto r = (*file)->finish(); !r) return r;
    std::string last = join(folder, kInstallResultFile);
    if (env.os->file_exists(last))
        if (auto r = env.os->remove_file(last); !r) return r;
    return env.os->rename_replacing(temporary, last);
}

}  // namespace

// Middle session, run without elevation: it checks the request, has the elevated worker started,
// relays Prepare, Ready, Commit and Accepted between editor and worker, then confirms the
// installation and relaunches the editor. A cancelled update returns success; a failed
// installation is returned as an error, but after the relaunch.
std::expected<void, std::string> run_broker(const Environment& env, Connection& editor) {
    const native::System sys = env.system();
    // The editor started at the end inherits this process's rights, so an elevated broker would
    // bring the editor back elevated. The worker also refuses an elevated broker.
    auto self_elevated = elevated(sys, env.os->current_process_id());
    if (!self_elevated) return std::unexpected(self_elevated.error());
    if (*self_elevated) return std::unexpected(text("Start NUV without administrator rights before updating"));

    auto first = read_message(editor);
    if (!first) return std::unexpected(first.error());
    if (first->state != State::Prepare) return std::unexpected(text("Missing update preparation"));
    // Kept for the whole session: it is forwarded to the worker, and its transaction goes into the
    // result record at the end.
    const Request request = first->request;
    if (!is_valid_transaction(request.transaction)) return std::unexpected(text("Invalid update transaction"));

    // The baseline for the session. The path and version found here are compared with what is
    // installed after the worker has finished.
    auto before = native::find_installed_product(sys);
    if (!before) return std::unexpected(before.error());
    // This handle stays open until the exit wait further down, so the wait concerns this very
    // process even if it has ended by then; looking the id up again could find another one.
    auto owner = native::open_process(sys, request.owner_pid);
    if (!owner) return std::unexpected(owner.error());
    auto owner_ok = is_installed_non_elevated(sys, **owner, *before);
    if (!owner_ok) return std::unexpected(owner_ok.error());
    if (!*owner_ok) return std::unexpected(text("The update owner is not the installed, non-elevated NUV"));

    // Held until the worker is ready: nobody can change these meanwhile.
    auto editor_file = native::open_update_file(sys, before->executable);
    if (!editor_file) return std::unexpected(editor_file.error());
    if (auto r = native::verify_publisher_signature(sys, before->executable); !r) return r;
    auto helper_path = native::installed_helper_path(before->executable);
    if (!helper_path) return std::unexpected(helper_path.error());
    // The folders above the helper are held before the file itself is opened, so the path does not
    // lead elsewhere between the signature check and the elevated start.
    auto chain = native::hold_parent_chain(sys, *helper_path);
    if (!chain) return std::unexpected(chain.error());
    auto helper_file = native::open_update_file(sys, *helper_path);
    if (!helper_file) return std::unexpected(helper_file.error());
    if (auto r = native::verify_publisher_signature(sys, *helper_path); !r) return r;

    auto own_path = env.os->current_executable_path();
    if (!own_path) return std::unexpected(own_path.error());
    auto own_file = native::open_update_file(sys, *own_path);
    if (!own_file) return std::unexpected(own_file.error());
    // Contents are compared, not paths, so the broker may run from a copy of the helper as long as
    // its bytes equal the installed file.
    auto helper_digest = native::file_sha256(**helper_file);
    if (!helper_digest) return std::unexpected(helper_digest.error());
    auto own_digest = native::file_sha256(**own_file);
    if (!own_digest) return std::unexpected(own_digest.error());
    if (*helper_digest != *own_digest) return std::unexpected(text("Broker differs from the installed signed helper"));

    // The context comes from the installed version, not from anything in the request.
    auto context = update_context_for(env, before->version);
    if (!context) return std::unexpected(context.error());
    auto verified = reverify_package(env, *context, request.envelope, request.package);
    if (!verified) return std::unexpected(verified.error());
    // Three results are possible: an error, no release (withdrawn), or a release that must match
    // the one in the envelope. A package that verified earlier is thus still refused if the offer
    // has changed since.
    auto fetched = refetch_release(env, *context);
    if (!fetched) return std::unexpected(fetched.error());
    if (!*fetched) return std::unexpected(text("Update was withdrawn"));
    if (!same_release(**fetched, verified->update))
        return std::unexpected(text("Update was replaced or withdrawn; check again"));

    // The listener must exist before the elevated start, because its port is handed over there.
    // The random identifier lets the broker tell its own worker from another local process that
    // connects to the port.
    auto listener = Listener::bind_loopback();
    if (!listener) return std::unexpected(listener.error());
    const std::string worker_id = random_token();
    auto stager = native::start_elevated_helper(sys, *helper_path, listener->port(), worker_id,
                                                env.os->current_process_id());
    if (!stager) return std::unexpected(stager.error());
    // The peer expected here is the worker, not the process just started: that one stages a copy
    // of the helper, which runs as the worker. The limit has to cover both starts.
    auto worker = accept_peer(env, *listener, worker_id, env.limits.accept_total);
    if (!worker) return std::unexpected(worker.error());

    // The request is passed on whole, since the worker repeats the checks itself instead of
    // relying on the broker's results.
    if (auto r = write_message(*worker, Message::prepare(request)); !r) return r;
    if (auto r = expect_ready(read_message(*worker)); !r) return r;

    // These handles would keep the installer from replacing the files, so they go before the
    // editor can commit. By now the worker has verified its own copy of the package.
    helper_file->reset();
    chain->clear();
    editor_file->reset();
    verified->package.reset();
    if (auto r = write_message(editor, Message::of(State::Ready)); !r) return r;
    // The editor may take as long as it likes to decide, so the wait for its answer has no limit.
    // The worker lifts its limit in the same way.
    if (auto r = editor.set_receive_timeout(std::nullopt); !r) return r;
    auto decision = read_message(editor);
    // A lost connection, an unreadable message and any state other than Commit all count as a
    // cancellation. The result of sending Cancel is ignored because the worker also stops when the
    // connection drops.
    if (!decision || decision->state != State::Commit) {
        (void)write_message(*worker, Message::of(State::Cancel));
        return {};
    }
    if (auto r = write_message(*worker, Message::of(State::Commit)); !r) return r;
    // The editor is told Accepted only after the worker has said so, which means the wait for its
    // exit begins once the worker has agreed to install.
    auto accepted = read_message(*worker);
    if (!accepted) return std::unexpected(accepted.error());
    if (accepted->state != State::Accepted) return std::unexpected(text("Windows installation was not committed"));
    if (auto r = write_message(editor, Message::of(State::Accepted)); !r) return r;
    editor.shutdown_both();

    // The worker waits for the same process on its own. A wait that fails and one that runs out of
    // time are treated alike.
    auto exited = env.os->wait_process(**owner, env.limits.process_exit_ms);
    if (!exited || !*exited) return std::unexpected(text("NUV did not exit; installation was canceled"));

    // The installer's result is kept apart from failures of this session: a failed installation
    // still goes through the identity check, the result record and the relaunch.
    std::expected<void, std::string> outcome;
    if (auto r = worker->set_receive_timeout(env.limits.finished_receive); !r) return r;
    // A timeout or a dropped connection ends in the last branch below, as does a message of an
    // unexpected state.
    auto last = read_message(*worker);
    if (last && last->state == State::Finished)
        outcome = installer_outcome(last->code);
    else if (last && last->state == State::Error)
        outcome = std::unexpected(last->text);
    else
        outcome = std::unexpected(text("Windows updater stopped before reporting completion"));

    auto after = native::find_installed_product(sys);
    if (!after) return std::unexpected(after.error());
    const std::string new_version = platform::base::to_string(verified->update.version);
    // The version that must be found depends on the outcome. Going from 1.4.0 to 1.5.0, a success
    // requires 1.5.0 and a failure requires 1.4.0; a reported failure with 1.5.0 installed stops
    // the relaunch.
    const std::string& expected_version = outcome ? new_version : before->version;
    if (!paths_equal(after->executable, before->executable) || after->version != expected_version)
        return std::unexpected(text("Installed NUV identity was not confirmed; relaunch stopped"));
    {
        // File and folders are held while signature and version are checked, and the inner block
        // lets them go before the editor is started.
        auto file = native::open_update_file(sys, after->executable);
        if (!file) return std::unexpected(file.error());
        auto held = native::hold_parent_chain(sys, after->executable);
        if (!held) return std::unexpected(held.error());
        if (auto r = native::verify_publisher_signature(sys, after->executable); !r) return r;
        if (auto r = native::verify_installed_exe_version(sys, after->executable, after->version); !r) return r;
    }

    InstallResult result{env.now(), request.transaction, before->version, new_version, after->version, !outcome,
                         outcome};
    // Without APPDATA the record is skipped and the session goes on, but a record that cannot be
    // written ends the session before the relaunch.
    if (auto appdata = env.os->environment_variable("APPDATA"); appdata && !appdata->empty())
        if (auto r = write_install_result(env, *appdata, install_result_json(result)); !r) return r;

    uos::StartRequest relaunch;
    relaunch.program = after->executable;
    relaunch.detach_streams = true;
    relaunch.no_window = false;
    if (auto started = env.os->start_process(relaunch); !started) return std::unexpected(started.error());
    // The relaunch has succeeded here, yet a failed installation is still reported to the caller.
    return outcome;
}

// Short-lived elevated session: it copies the installed helper into a protected folder, starts the
// copy as the worker and leaves once the worker's marker appears. Running from a copy keeps the
// worker from occupying the installed helper, which the installer may need to replace.
std::expected<void, std::string> run_elevated_stager(const Environment& env, std::uint16_t port,
                                                     const std::string& identifier, std::uint32_t owner) {
    const native::System sys = env.system();
    auto self_elevated = elevated(sys, env.os->current_process_id());
    if (!self_elevated) return std::unexpected(self_elevated.error());
    if (!*self_elevated) return std::unexpected(text("Installer permission was not granted"));

    auto product = native::find_installed_product(sys);
    if (!product) return std::unexpected(product.error());
    auto helper_path = native::installed_helper_path(product->executable);
    if (!helper_path) return std::unexpected(helper_path.error());
    auto chain = native::hold_parent_chain(sys, *helper_path);
    if (!chain) return std::unexpected(chain.error());

    auto own_path = env.os->current_executable_path();
    if (!own_path) return std::unexpected(own_path.error());
    // Both paths are made canonical first, so different spellings of one location compare equal.
    // Unlike the broker, this session must run from the installed location itself; equal contents
    // are not enough.
    auto own_canonical = env.os->canonical_path(*own_path);
    if (!own_canonical) return std::unexpected(own_canonical.error());
    auto helper_canonical = env.os->canonical_path(*helper_path);
    if (!helper_canonical) return std::unexpected(helper_canonical.error());
    if (!paths_equal(*own_canonical, *helper_canonical))
        return std::unexpected(text("Elevation is allowed only for the installed NUV helper"));

    auto helper_file = native::open_update_file(sys, *helper_path);
    if (!helper_file) return std::unexpected(helper_file.error());
    if (auto r = native::verify_publisher_signature(sys, *helper_path); !r) return r;

    auto windows = native::system_folder(sys, native::Folder::Windows);
    if (!windows) return std::unexpected(windows.error());
    const std::string temp = join(*windows, "Temp");
    // Leftovers are cleared before the new folder is created, so the cleanup cannot touch the
    // folder of this run.
    remove_stale_staging_folders(env, temp);
    auto staging = native::create_protected_staging_dir(sys, temp);
    if (!staging) return std::unexpected(staging.error());

    // Until the worker runs, the staging folder is this process's own.
    const std::string staged = join(staging->path, native::kHelperFileName);
    // Declared outside the lambda so that both outlive it: the file stays held while the worker
    // starts, and the process is watched in the loop below.
    std::unique_ptr<uos::File> staged_file;
    std::unique_ptr<uos::Process> worker;
    // The steps that can fail once the folder exists are gathered here, so a single failure path
    // can remove it.
    auto start = [&]() -> std::expected<void, std::string> {
        // Reads through the handle that is already held, not by reopening the path. UINT64_MAX
        // means no practical limit.
        if (auto r = copy_to_new_file(sys, **helper_file, staged, UINT64_MAX); !r) return r;
        auto opened = native::open_update_file(sys, staged);
        if (!opened) return std::unexpected(opened.error());
        staged_file = std::move(*opened);
        // The copy is verified in its own right and while held open, so the file that is started
        // is the one that was checked.
        if (auto r = native::verify_publisher_signature(sys, staged); !r) return r;
        uos::StartRequest request;
        request.program = staged;
        // Port, identifier and owner are passed on unchanged, which lets the worker reach the
        // waiting broker and present the identifier it expects.
        request.arguments = {{"--worker"}, {std::to_string(port)}, {identifier}, {std::to_string(owner)}};
        request.detach_streams = true;
        request.no_window = true;
        auto started = env.os->start_process(request);
        if (!started) return std::unexpected(started.error());
        worker = std::move(*started);
        return {};
    };
    // The handles are closed first because Windows does not remove files and folders that are
    // still held open. A failed removal is ignored so that the original error is the one returned.
    auto discard_staging = [&] {
        staged_file.reset();
        staging->handle.reset();
        (void)env.os->remove_tree(staging->path);
    };
    if (auto r = start(); !r) {
        discard_staging();
        return r;
    }

    const std::string marker = join(staging->path, kWorkerMarker);
    for (int attempt = 0; attempt < env.limits.marker_attempts; ++attempt) {
        // The marker is looked at before the process, so a worker that wrote it and ended soon
        // afterwards still counts as started. The folder is left in place, as the worker runs from
        // it.
        if (env.os->file_exists(marker)) return {};
        // A wait of 0 asks whether the worker has ended without blocking the loop.
        auto ended = env.os->wait_process(*worker, 0);
        if (!ended) return std::unexpected(ended.error());
        if (*ended) {
            discard_staging();
            return std::unexpected(text("Protected update worker failed to start"));
        }
        std::this_thread::sleep_for(env.limits.marker_sleep);
    }
    // Here the worker has not been seen to end, so the folder is not removed: it may still be
    // running from there.
    return std::unexpected(text("Protected worker did not start"));
}

// Elevated session that installs. It checks the broker and the editor for itself, copies the
// package into its own folder, verifies that copy, and runs the installer after Commit and the
// editor's exit. A cancelled update returns success without installing.
std::expected<void, std::string> run_worker(const Environment& env, Connection& broker, std::uint32_t broker_pid) {
    const native::System sys = env.system();
    auto self_elevated = elevated(sys, env.os->current_process_id());
    if (!self_elevated) return std::unexpected(self_elevated.error());
    if (!*self_elevated) return std::unexpected(text("Worker requires administrator authorization"));

    auto broker_process = native::open_process(sys, broker_pid);
    if (!broker_process) return std::unexpected(broker_process.error());
    auto broker_elevated = native::is_process_elevated(sys, **broker_process);
    if (!broker_elevated) return std::unexpected(broker_elevated.error());
    if (*broker_elevated) return std::unexpected(text("Update broker must run without elevation"));

    auto product = native::find_installed_product(sys);
    if (!product) return std::unexpected(product.error());
    auto helper_path = native::installed_helper_path(product->executable);
    if (!helper_path) return std::unexpected(helper_path.error());
    auto helper_file = native::open_update_file(sys, *helper_path);
    if (!helper_file) return std::unexpected(helper_file.error());
    // The broker is identified by the file its process runs from: that file must carry the
    // publisher's signature and have the same bytes as the installed helper. This happens before
    // any message from it is read.
    auto broker_image = native::process_image_path(sys, **broker_process);
    if (!broker_image) return std::unexpected(broker_image.error());
    auto broker_file = native::open_update_file(sys, *broker_image);
    if (!broker_file) return std::unexpected(broker_file.error());
    if (auto r = native::verify_publisher_signature(sys, *broker_image); !r) return r;
    auto helper_digest = native::file_sha256(**helper_file);
    if (!helper_digest) return std::unexpected(helper_digest.error());
    auto broker_digest = native::file_sha256(**broker_file);
    if (!broker_digest) return std::unexpected(broker_digest.error());
    if (*helper_digest != *broker_digest)
        return std::unexpected(text("Worker is not connected to the installed helper's broker"));

    auto first = read_message(broker);
    if (!first) return std::unexpected(first.error());
    if (first->state != State::Prepare) return std::unexpected(text("Missing worker preparation"));
    const Request request = first->request;
    if (!is_valid_transaction(request.transaction)) return std::unexpected(text("Invalid transaction identity"));
    // Kept open until the wait for the editor's exit, for the same reason as in the broker.
    auto editor = native::open_process(sys, request.owner_pid);
    if (!editor) return std::unexpected(editor.error());
    auto editor_ok = is_installed_non_elevated(sys, **editor, *product);
    if (!editor_ok) return std::unexpected(editor_ok.error());
    if (!*editor_ok) return std::unexpected(text("Installation owner differs"));
    auto context = update_context_for(env, product->version);
    if (!context) return std::unexpected(context.error());

    auto package = native::open_update_file(sys, request.package);
    if (!package) return std::unexpected(package.error());
    auto size = (*package)->size();
    if (!size) return std::unexpected(size.error());
    // Refuses an oversized package before any of it is copied.
    if (*size > kPackageSizeLimit) return std::unexpected(text("Package exceeds update limit"));
    auto own_path = env.os->current_executable_path();
    if (!own_path) return std::unexpected(own_path.error());
    // The stager started this program from the staging folder, so the folder is found from the
    // program's own path.
    auto staging = platform::os::parent_path(*own_path, PathFlavor::Windows);
    if (!staging || staging->empty()) return std::unexpected(text("Missing protected staging"));
    const std::string staged = join(*staging, "package.msi");
    // One byte more than allowed is copied on purpose. If the source grew after the size check, a
    // cut at exactly the limit would look like a permitted size; with a limit of 10, a 15-byte
    // source gives 11 bytes, which shows.
    if (auto r = copy_to_new_file(sys, **package, staged, kPackageSizeLimit + 1); !r) return r;
    package->reset();

    // From here on the staged copy is what gets verified and installed; the path named in the
    // request is not used again.
    auto verified = reverify_package(env, *context, request.envelope, staged);
    if (!verified) return std::unexpected(verified.error());
    auto fetched = refetch_release(env, *context);
    if (!fetched) return std::unexpected(fetched.error());
    if (!*fetched) return std::unexpected(text("Update was withdrawn"));
    if (!same_release(**fetched, verified->update)) return std::unexpected(text("Update no longer offered"));
    // Released so that the installer can replace the installed helper.
    helper_file->reset();
    // Stays in scope until the function returns, so it covers the wait for the decision and the
    // whole installer run.
    auto mutex = native::acquire_updater_mutex(sys);
    if (!mutex) return std::unexpected(mutex.error());

    if (auto r = write_message(broker, Message::of(State::Ready)); !r) return r;
    if (auto r = broker.set_receive_timeout(std::nullopt); !r) return r;
    auto decision = read_message(broker);
    // A broker that has gone away is treated like a Cancel.
    if (!decision || decision->state != State::Commit) return {};

    // The wait for the decision has no limit, so the envelope is checked again against the current
    // time. An empty result means the update is no longer newer than the installed version.
    auto still = signed_manifest::verify_envelope(*context, request.envelope, env.now());
    if (!still) return std::unexpected(update_error_text(still.error()));
    if (!*still) return std::unexpected(text("Update is no longer newer"));
    // Must come before the wait: the broker passes it to the editor and begins its own wait for
    // the exit only afterwards.
    if (auto r = write_message(broker, Message::of(State::Accepted)); !r) return r;

    auto exited = env.os->wait_process(**editor, env.limits.process_exit_ms);
    if (!exited || !*exited) return std::unexpected(text("NUV is still running; MSI was not started"));
    // Another installation could have run while the editor was closing, so the product is read
    // again and compared with the one the earlier checks were based on.
    auto now_installed = native::find_installed_product(sys);
    if (!now_installed) return std::unexpected(now_installed.error());
    if (!same_installed_product(*now_installed, *product))
        return std::unexpected(text("Installation changed while waiting for NUV"));
    // Ties the package itself to the version and target of the verified release, right before it
    // is used.
    if (auto r = native::verify_msi_identity(sys, staged, platform::base::to_string(verified->update.version),
                                             verified->update.target);
        !r)
        return r;

    auto install_dir = platform::os::parent_path(product->executable, PathFlavor::Windows);
    if (!install_dir || install_dir->empty()) return std::unexpected(text("Missing installed directory"));
    if (!platform::json::is_valid_utf8(*install_dir)) return std::unexpected(text("Invalid Windows installation path"));
    std::string folder = *install_dir;
    // Drops the four-character extended-length prefix: \\?\C:\Apps\NUV becomes C:\Apps\NUV.
    if (folder.starts_with("\\\\?\\")) folder.erase(0, 4);
    // The folder becomes part of the installer's arguments, where a quote or a line break could
    // end the value early, so such paths are refused instead of escaped.
    if (contains_quote(folder) || folder.find_first_of("\r\n") != std::string::npos)
        return std::unexpected(text("Invalid MSI installation directory"));

    // The installer is started by its full path in the system folder, so no search path decides
    // which program runs.
    auto system = native::system_folder(sys, native::Folder::System);
    if (!system) return std::unexpected(system.error());
    uos::StartRequest installer;
    installer.program = join(*system, "msiexec.exe");
    installer.arguments = installer_arguments(staged, join(*staging, "msi.log"), folder);
    installer.working_directory = *staging;
    installer.detach_streams = false;
    installer.no_window = true;
    auto process = env.os->start_process(installer);
    if (!process) return std::unexpected(process.error());
    // No limit here, so an installation under way is not abandoned halfway. The broker has its own
    // limit for how long it waits for the report.
    auto ended = env.os->wait_process(**process, std::nullopt);
    if (!ended) return std::unexpected(ended.error());
    auto code = env.os->exit_code(**process);
    if (!code) return std::unexpected(code.error());
    // The exit code is sent as it is, even when it stands for a failure; the broker turns it into
    // an outcome.
    return write_message(broker, Message::finished(*code));
}

}  // namespace helper
