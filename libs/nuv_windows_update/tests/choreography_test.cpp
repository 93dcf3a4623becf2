// The whole hand-over in one process: the test plays the editor, the broker,
// the elevated stager and the worker run on threads as the scripted machine
// starts them, and the messages travel over real loopback connections.
#include <gtest/gtest.h>
#include <sodium.h>

#include <mutex>
#include <thread>

#include "nuv_windows_update/helper.h"
#include "platform/base/base64.h"
#include "test_machine.h"

using namespace helper;
using namespace test_machine;
namespace fake = platform::update_os::fake;

namespace {

constexpr std::int64_t kNow = 1800000000;  // 2027-01-15T08:00:00Z
const std::string kOrigin = "https://updates.example.test/";
const std::string kInstallDir = "C:\\Program Files\\NUV";
const std::string kEditorExe = kInstallDir + "\\nuv.exe";
const std::string kHelperExe = kInstallDir + "\\nuv-update-helper.exe";
const std::string kPackage = "C:\\Users\\u\\Downloads\\nuv-1.18.0.msi";
const std::string kAppData = "C:\\Users\\u\\AppData\\Roaming";
const std::string kResultFile = kAppData + "\\NUV\\updates\\last-install-result.json";
const std::string kPublisherKey = kAnchors.publisher_key_sha256;

// With the defaults, kNow falls one day after the issue time and five days before expiry. The URL
// is written out by hand and must equal the one verify_envelope computes. The version 1.18.0 also
// appears in the package properties of SetUp, in the installer callback and in run_as, so these
// change together.
std::string payload(const std::string& package_bytes, std::uint64_t build = 42,
                    const std::string& expires = "2027-01-20T08:00:00Z") {
    return R"({"schema":"app.nuv.update-manifest.v2","app":"nuv","channel":"stable","distribution":"direct",)"
           R"("version":"1.18.0","build":)" +
           std::to_string(build) +
           R"(,"os":"windows","arch":"x64","target":"x86_64-pc-windows-msvc",)"
           R"("minimumOsVersion":"10.0.19041","issuedAt":"2027-01-14T08:00:00Z","expiresAt":")" +
           expires + R"(","artifact":{"format":"msi","url":")" + kOrigin +
           R"(api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi","sha256":")" +
           sha_hex(package_bytes) + R"(","sizeBytes":)" + std::to_string(package_bytes.size()) + "}}";
}

// How the machine and the release service behave in one run.
struct Script {
    // The defaults describe a run that succeeds; each test changes only the members it is about.
    std::uint32_t installer_code = 0;
    bool installer_installs = true;  // the new version is in place afterwards
    bool elevation_granted = true;
    bool editor_commits = true;
    std::string broker_image = kHelperExe;
    std::string broker_bytes;  // differs from the installed helper when set
    // The editor's own envelope has build 42. Another number gives a validly signed release that
    // differs from the one the editor asked for.
    std::uint64_t fetched_build = 42;
    bool fetched_nothing = false;
    bool appdata = true;
    std::int64_t worker_now = kNow;
    std::int64_t worker_now_after_ready = kNow;  // the time the worker sees from its third look on
    bool broker_elevated = false;
    bool editor_elevated = false;
    std::optional<State> first_message;  // sent by the editor in place of Prepare
    bool editor_prepares = true;         // false: the editor only listens for the broker's refusal
};

// The roles map is keyed by the first argument of the started helper, "--elevate" or "--worker". A
// role that was not started has no entry.
struct Outcome {
    std::string editor_saw;                  // the broker's replies, as state names or error texts
    std::string broker;                      // "ok" or the failure text
    std::map<std::string, std::string> roles;  // results of the stager and the worker
    std::vector<fake::StartedProgram> started;
};

struct Chain : ::testing::Test {
    Disk disk;
    Signer signer;
    const std::string helper_bytes = "MZ helper 1.17.127";
    const std::string package_bytes = std::string(3000, 'P') + "msi 1.18.0";
    // Guards threads and roles, which are changed from the helper threads as well as from the
    // test.
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::map<std::string, std::string> roles;
    std::function<void(Environment&)> tweak;

    void SetUp() override {
        disk.put(kEditorExe, "MZ editor 1.17.127");
        disk.put(kHelperExe, helper_bytes);
        disk.put(kPackage, package_bytes);
        disk.put("C:\\Windows\\System32\\msiexec.exe", "MZ msiexec");
        // Must exist before a run: staging_folders iterates it, and a missing directory would make
        // the iterator throw.
        disk.folder("C:\\Windows\\Temp");
        // Signatures belong to the hash of the content and not to a path, so a copy of the helper
        // counts as signed anywhere, while bytes changed by one character do not. The new editor
        // is signed in advance because the installer callback writes it during the run.
        for (const auto& bytes : {std::string("MZ editor 1.17.127"), helper_bytes, package_bytes,
                                  std::string("MZ editor 1.18.0")})
            disk.machine.sign(sha_hex(bytes), kPublisherKey);
        disk.machine.add_package(sha_hex(package_bytes), {{{"UpgradeCode", kAnchors.upgrade_code},
                                                           {"ProductVersion", "1.18.0"},
                                                           {"ALLUSERS", "1"},
                                                           {"Manufacturer", kAnchors.maker_company_name},
                                                           {"ProductName", "NUV"}},
                                                          "x64;1033"});
        set_installed("1.17.127");
    }

    void TearDown() override {
        // Destroying a std::thread that is still joinable ends the process, so threads left in the
        // list are joined here.
        for (auto& t : threads) t.join();
    }

    void set_installed(const std::string& version) {
        disk.machine.set_products({{kAnchors.upgrade_code, "{PRODUCT}", "1", "NUV", kAnchors.maker_company_name,
                                    kAnchors.editor_component_code, 3, kEditorExe, version}});
        disk.machine.set_file_version(kEditorExe, version + ".0");
    }

    // The limits are short enough for a test yet leave room for slow threads. The marker wait, for
    // instance, is 2000 attempts of 5 ms, about ten seconds, the same as accept_total.
    Environment environment(platform::update_os::Services& os, std::int64_t now) {
        Environment env;
        env.os = &os;
        env.anchors = kAnchors;
        env.signing_keys_json = signer.keys_json();
        env.trusted_origin = kOrigin;
        env.platform = {"windows", "x64", "x86_64-pc-windows-msvc"};
        env.now = [now] { return now; };
        env.limits.connect = std::chrono::milliseconds(2000);
        env.limits.receive = std::chrono::milliseconds(10000);
        env.limits.accept_total = std::chrono::milliseconds(10000);
        env.limits.accept_poll = std::chrono::milliseconds(2);
        env.limits.hello_receive = std::chrono::milliseconds(200);
        env.limits.process_exit_ms = 5000;
        env.limits.finished_receive = std::chrono::milliseconds(10000);
        env.limits.marker_sleep = std::chrono::milliseconds(5);
        env.limits.marker_attempts = 2000;
        return env;
    }

    // Runs the helper as process `pid`; the process ends when it returns.
    std::string run_as(std::uint32_t pid, std::vector<std::string> args, const Script& script, std::int64_t now,
                       std::int64_t later) {
        // Each process gets its own view of the machine, so the image path and elevation given to
        // add_process decide what the helper finds out about itself.
        auto os = disk.machine.services_for(pid);
        auto env = environment(*os, now);
        // The first two calls return now, the third and later ones return later. The counter sits
        // behind a shared_ptr so that copies of the std::function go on counting together instead
        // of starting again.
        env.now = [now, later, calls = std::make_shared<int>(0)] { return ++*calls > 2 ? later : now; };
        const std::string fetched = signer.envelope(payload(package_bytes, script.fetched_build));
        const bool nothing = script.fetched_nothing;
        // Stands in for the download but runs the real verify_envelope, so time, signature and
        // target are still checked when the helper fetches.
        env.fetch_manifest = [fetched, nothing](const signed_manifest::UpdateContext& context, std::int64_t at) {
            if (nothing) {
                auto same = context;
                // Raising the running version to that of the release makes verify_envelope return
                // an empty optional, because 1.18.0 is not newer than 1.18.0. That is how a run
                // with no release on offer is produced.
                same.current_version = platform::base::parse_semver("1.18.0").value();
                return signed_manifest::verify_envelope(same, fetched, at);
            }
            return signed_manifest::verify_envelope(context, fetched, at);
        };
        // Applied last, so a test can override any setting made above.
        if (tweak) tweak(env);
        auto r = run(args, env);
        // Marks the process as ended with code 0 or 1, so another role waiting for this pid sees
        // it exit.
        disk.machine.end_process(pid, r ? 0 : 1);
        return r ? "ok" : r.error();
    }

    // Plays the editor on the calling thread while the helper roles run on others. It returns
    // after those threads are joined, so the outcome is read without a race, and it can be called
    // repeatedly in one test.
    Outcome hand_over(const Script& script) {
        disk.machine.set_elevation_granted(script.elevation_granted);
        if (script.appdata) disk.machine.set_environment("APPDATA", kAppData);
        // The installed helper is already on disk, so a file is written only for another path or
        // other bytes. A path given without bytes receives an identical copy of the helper.
        if (!script.broker_bytes.empty() || script.broker_image != kHelperExe)
            disk.put(script.broker_image, script.broker_bytes.empty() ? helper_bytes : script.broker_bytes);
        disk.machine.on_start([this, script](const fake::StartedProgram& p) {
            std::vector<std::string> args;
            for (const auto& a : p.request.arguments) args.push_back(a.text);
            // The relaunched editor is the only program here started without arguments. It needs
            // no thread, and the machine has already recorded the start.
            if (args.empty()) return;  // the editor started again
            std::lock_guard lock(mutex);
            // The lock covers adding the thread and, later, storing its result, but not run_as
            // itself. The stager starts the worker from inside run_as, which enters this callback
            // again and takes the same mutex.
            threads.emplace_back([this, p, args, script] {
                bool worker = args[0] == "--worker";
                std::string r = run_as(p.pid, args, script, worker ? script.worker_now : kNow,
                                       worker ? script.worker_now_after_ready : kNow);
                std::lock_guard lock(mutex);
                roles[args[0]] = r;
            });
        });
        // The installed version changes only for codes that installer_outcome accepts. By the
        // table in InstallerExitCodes, 3010 leaves 1.18.0 in place while 1603 leaves 1.17.127.
        disk.machine.on_installer([this, script](const platform::update_os::StartRequest&) {
            if (script.installer_installs && installer_outcome(script.installer_code)) {
                set_installed("1.18.0");
                disk.put(kEditorExe, "MZ editor 1.18.0");
            }
            return script.installer_code;
        });

        const std::uint32_t editor = disk.machine.add_process(kEditorExe, script.editor_elevated);
        const std::uint32_t broker = disk.machine.add_process(script.broker_image, script.broker_elevated);
        auto editor_os = disk.machine.services_for(editor);
        auto env = environment(*editor_os, kNow);
        // Bound before the broker starts, because the broker receives the port as an argument.
        auto listener = Listener::bind_loopback().value();
        const std::string transaction = random_token();
        Outcome out;
        std::thread broker_thread([&] {
            out.broker = run_as(broker, {"--broker", std::to_string(listener.port()), transaction,
                                         std::to_string(editor)}, script, kNow, kNow);
        });
        // Records the reply and tells whether the conversation goes on: true only for Ready and
        // Accepted. A read failure is recorded by its error text, so editor_saw shows where a run
        // stopped, for example "Ready Accepted".
        auto note = [&](const std::expected<Message, std::string>& m) {
            out.editor_saw += (out.editor_saw.empty() ? "" : " ");
            out.editor_saw += !m ? m.error() : m->state == State::Error ? "Error: " + m->text
                                                                        : std::string(state_name(m->state));
            return m && (m->state == State::Ready || m->state == State::Accepted);
        };
        auto connection = accept_peer(env, listener, transaction, std::chrono::seconds(10));
        if (connection) {
            Request request{transaction, editor, kPackage, signer.envelope(payload(package_bytes))};
            if (script.editor_prepares) {
                EXPECT_TRUE(write_message(*connection, script.first_message ? Message::of(*script.first_message)
                                                                            : Message::prepare(request)));
            }
            if (note(read_message(*connection))) {
                EXPECT_TRUE(write_message(*connection, Message::of(script.editor_commits ? State::Commit
                                                                                          : State::Cancel)));
                if (script.editor_commits && note(read_message(*connection))) {
                    // The worker waits for the editor process to end before it starts the
                    // installer, so this comes before the blocking read below. Reading first would
                    // leave both sides waiting until a limit expires.
                    disk.machine.end_process(editor);  // the editor quits
                    // After Accepted no further message is expected; this error text is what
                    // read_message gives when the other side closes the connection.
                    EXPECT_EQ(read_message(*connection).error(), "failed to fill whole buffer");
                }
            }
        } else {
            out.editor_saw = connection.error();
        }
        broker_thread.join();
        for (auto& t : threads) t.join();
        // Cleared so that TearDown does not join the same threads again and the next call starts
        // with an empty list.
        threads.clear();
        out.roles = roles;
        out.started = disk.machine.started();
        return out;
    }

    // Lists each entry of the temporary folder, whatever its name, so an empty result means that
    // nothing at all was left behind.
    std::vector<std::string> staging_folders() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(disk.machine.host_path("C:\\Windows\\Temp")))
            names.push_back(e.path().filename().string());
        return names;
    }
};

// Returns the first start whose path ends with file, or null. For the helper that is the stager,
// which starts before the worker. The pointer refers into run, so run must outlive it. "nuv.exe"
// does not match the helper, whose path ends in "helper.exe".
const fake::StartedProgram* find_started(const Outcome& run, std::string_view file) {
    for (const auto& p : run.started)
        if (p.request.program.ends_with(file)) return &p;
    return nullptr;
}

}  // namespace

TEST_F(Chain, InstallsTheReleaseAndRestartsTheEditor) {
    // A stale staging folder of an earlier update is removed on the way.
    disk.put("C:\\Windows\\Temp\\nuv-update-0123456789abcdef0123456789abcdef\\package.msi", "old");
    // Old content in the result file lets the checks below show that it is replaced and not
    // appended to.
    disk.put(kResultFile, "the result of an earlier update");
    Outcome run = hand_over({});
    EXPECT_EQ(run.editor_saw, "Ready Accepted");
    EXPECT_EQ(run.broker, "ok");
    EXPECT_EQ(run.roles["--elevate"], "ok");
    EXPECT_EQ(run.roles["--worker"], "ok");

    const auto* installer = find_started(run, "msiexec.exe");
    ASSERT_TRUE(installer);
    std::vector<std::string> args;
    // The prefix makes the raw flag part of the comparison. INSTALLFOLDER is the one argument
    // passed raw, since it carries its own quotes around a path with a space.
    for (const auto& a : installer->request.arguments) args.push_back((a.raw ? "raw:" : "") + a.text);
    ASSERT_EQ(args.size(), 9u);
    // The staging name is random, so it is taken from the installer's working directory and then
    // used to build the expected arguments.
    const std::string staging = *installer->request.working_directory;
    EXPECT_TRUE(staging.starts_with("C:\\Windows\\Temp\\nuv-update-")) << staging;
    EXPECT_EQ(args, (std::vector<std::string>{"/i", staging + "\\package.msi", "/qn", "/norestart",
                                              "REBOOT=ReallySuppress", "MSIRESTARTMANAGERCONTROL=Disable",
                                              "raw:INSTALLFOLDER=\"C:\\Program Files\\NUV\"", "/L*v",
                                              staging + "\\msi.log"}));
    EXPECT_TRUE(installer->elevated);
    EXPECT_EQ(installer->request.program, "C:\\Windows\\System32\\msiexec.exe");

    const auto* worker = find_started(run, "nuv-update-helper.exe");
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->request.arguments[0].text, "--elevate");  // the stager came first
    // In SDDL this is a protected access list, which inherits nothing, with full access for the
    // system, for administrators and for owner rights. The machine still answers for this path
    // although the folder itself is gone by now.
    EXPECT_EQ(disk.machine.folder_sddl(staging).value(), "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)");

    const auto* relaunch = find_started(run, "nuv.exe");
    ASSERT_TRUE(relaunch);
    EXPECT_EQ(relaunch->request.program, "\\\\?\\" + kEditorExe);
    EXPECT_TRUE(relaunch->request.arguments.empty());
    // The installer ran elevated, but the editor must come back without those rights.
    EXPECT_FALSE(relaunch->elevated);

    std::string result = disk.read(kResultFile);
    // The transaction is random, so only the text before and after it is compared. The leading
    // number is kNow.
    EXPECT_TRUE(result.starts_with("{\"at\":1800000000,\"transaction\":\"")) << result;
    EXPECT_TRUE(result.ends_with(R"(","oldVersion":"1.17.127","newVersion":"1.18.0","installedVersion":"1.18.0",)"
                                 R"("rollbackConfirmed":false,"result":"Ok"})"))
        << result;
    // Staging folders are gone, the machine-wide lock is free again.
    EXPECT_TRUE(staging_folders().empty()) << ::testing::PrintToString(staging_folders());
    EXPECT_FALSE(disk.machine.mutex_held(native::updater_mutex_name(kAnchors.upgrade_code)));
}

TEST_F(Chain, InstallerExitCodes) {
    const struct {
        std::uint32_t code;
        std::string broker;
        std::string installed;
    } cases[] = {
        {3010, "ok", "1.18.0"},
        {1602, "Installation was canceled", "1.17.127"},
        {1603, "Windows Installer could not complete the upgrade; the previous installation was retained", "1.17.127"},
        {1618, "Another Windows installation is in progress. Try again when it finishes", "1.17.127"},
        {1641, "Windows Installer unexpectedly requested a restart; automatic relaunch was stopped", "1.17.127"},
        {4711, "Windows Installer failed (code 4711)", "1.17.127"},
    };
    for (const auto& c : cases) {
        // The rows share one fixture, and the 3010 row leaves version 1.18.0 behind. Without this
        // reset the next row would start from an installation that is already updated.
        set_installed("1.17.127");
        disk.put(kEditorExe, "MZ editor 1.17.127");
        roles.clear();
        Script script;
        script.installer_code = c.code;
        Outcome run = hand_over(script);
        EXPECT_EQ(run.broker, c.broker) << c.code;
        EXPECT_EQ(run.roles["--worker"], "ok") << c.code;  // the worker only reports the code
        std::string result = disk.read(kResultFile);
        EXPECT_NE(result.find("\"installedVersion\":\"" + c.installed + "\""), std::string::npos) << result;
        // On failure the result must confirm the rollback, which fits a product that is still
        // registered with the old version 1.17.127.
        if (c.broker != "ok") {
            EXPECT_TRUE(result.ends_with("\"rollbackConfirmed\":true,\"result\":{\"Err\":\"" + c.broker + "\"}}"))
                << result;
        }
        EXPECT_TRUE(find_started(run, "nuv.exe")) << c.code;  // the confirmed editor runs again
    }
}

// Each row stops the chain before the installer. Both the broker's own result and the message to
// the editor must carry the reason, and no program start, result file or staging folder may remain
// as a trace.
TEST_F(Chain, RefusalsReachTheEditor) {
    const struct {
        std::string name;
        Script script;
        std::string editor_saw;
        std::string broker;
    } cases[] = {
        {"elevation declined",
         [] {
             Script s;
             s.elevation_granted = false;
             return s;
         }(),
         "Error: Windows administrator permission was canceled", "Windows administrator permission was canceled"},
        {"broker copy differs",
         [] {
             Script s;
             s.broker_image = "C:\\Users\\u\\AppData\\Local\\Temp\\nuv-update-helper.exe";
             // These bytes differ from the installed helper and were not signed in SetUp.
             s.broker_bytes = "MZ helper 1.17.127 patched";
             return s;
         }(),
         "Error: Broker differs from the installed signed helper", "Broker differs from the installed signed helper"},
        {"withdrawn",
         [] {
             Script s;
             s.fetched_nothing = true;
             return s;
         }(),
         "Error: Update was withdrawn", "Update was withdrawn"},
        {"replaced",
         [] {
             Script s;
             // The fetched release is valid and has the same version, but its build differs from
             // the 42 in the editor's envelope, so it counts as a replacement.
             s.fetched_build = 43;
             return s;
         }(),
         "Error: Update was replaced or withdrawn; check again", "Update was replaced or withdrawn; check again"},
        {"broker elevated",
         [] {
             Script s;
             s.broker_elevated = true;
             // The broker refuses before it reads a request, so the editor sends nothing and only
             // waits for the error.
             s.editor_prepares = false;
             return s;
         }(),
         "Error: Start NUV without administrator rights before updating",
         "Start NUV without administrator rights before updating"},
        {"editor elevated",
         [] {
             Script s;
             s.editor_elevated = true;
             return s;
         }(),
         "Error: The update owner is not the installed, non-elevated NUV",
         "The update owner is not the installed, non-elevated NUV"},
        {"no preparation",
         [] {
             Script s;
             s.first_message = State::Commit;
             return s;
         }(),
         "Error: Missing update preparation", "Missing update preparation"},
        // The worker's own check refuses; its text comes back through the broker.
        {"worker sees an expired envelope",
         [] {
             Script s;
             // Ten days after kNow is 25 January, past the expiry on 20 January. Only the worker
             // has this clock; the broker and stager stay at kNow and let the envelope through.
             s.worker_now = kNow + 10 * 86400;
             return s;
         }(),
         "Error: Update metadata is expired or has an invalid lifetime",
         "Update metadata is expired or has an invalid lifetime"},
    };
    for (const auto& c : cases) {
        roles.clear();
        Outcome run = hand_over(c.script);
        EXPECT_EQ(run.editor_saw, c.editor_saw) << c.name;
        EXPECT_EQ(run.broker, c.broker) << c.name;
        EXPECT_FALSE(find_started(run, "msiexec.exe")) << c.name;
        EXPECT_FALSE(find_started(run, "nuv.exe")) << c.name;
        EXPECT_FALSE(disk.exists(kResultFile)) << c.name;
        EXPECT_TRUE(staging_folders().empty()) << c.name;
    }
}

// The worker's first two looks at the clock see a valid envelope, so it reports Ready; the third
// sees the later time. The editor learns only that the installation was not committed, while the
// exact reason stays in the worker's own result.
TEST_F(Chain, EnvelopeExpiringBeforeTheCommitStopsTheWorker) {
    Script script;
    script.worker_now_after_ready = kNow + 10 * 86400;
    Outcome run = hand_over(script);
    EXPECT_EQ(run.editor_saw, "Ready Error: Windows installation was not committed");
    EXPECT_EQ(run.roles["--worker"], "Update metadata is expired or has an invalid lifetime");
    EXPECT_FALSE(find_started(run, "msiexec.exe"));
    EXPECT_TRUE(staging_folders().empty());
}

// Cancelling after Ready is a normal ending, not an error: broker and worker both return ok. The
// editor is still running, so it must not be started a second time.
TEST_F(Chain, EditorCancelInstallsNothing) {
    Script script;
    script.editor_commits = false;
    Outcome run = hand_over(script);
    EXPECT_EQ(run.editor_saw, "Ready");
    EXPECT_EQ(run.broker, "ok");
    EXPECT_EQ(run.roles["--worker"], "ok");
    EXPECT_FALSE(find_started(run, "msiexec.exe"));
    EXPECT_FALSE(find_started(run, "nuv.exe"));
    EXPECT_TRUE(staging_folders().empty());
}

// Without APPDATA there is no place for the result file. The update must still succeed and the
// editor must still be started again.
TEST_F(Chain, WithoutAppDataTheEditorStillRestarts) {
    Script script;
    script.appdata = false;
    Outcome run = hand_over(script);
    EXPECT_EQ(run.broker, "ok");
    EXPECT_FALSE(disk.exists(kResultFile));
    EXPECT_TRUE(find_started(run, "nuv.exe"));
}

namespace {

// The worker on its own, with the test as its broker.
struct WorkerCase {
    std::string name;
    bool worker_elevated = true;
    bool broker_elevated = false;
    std::string broker_bytes;        // the broker's executable differs when set
    bool editor_is_installed = true;
    std::string package;             // another package path when set
    bool staged_package_exists = false;
    bool mutex_taken = false;
    bool prepare = true;             // false: the worker refuses before the request
    std::string reply;               // first reply: "Ready" or "Error: ..."
    std::string after_commit;        // the reply to Commit, when the first was Ready
};

}  // namespace

TEST_F(Chain, WorkerChecksItsBrokerAndTheRequest) {
    const std::string staging = "C:\\Windows\\Temp\\nuv-update-00000000000000000000000000000001";
    const std::string huge = "C:\\Users\\u\\Downloads\\huge.msi";
    disk.put("C:\\Windows\\notepad.exe", "MZ notepad");
    disk.put(huge, "");
    // One byte over the limit, so the row tests the boundary itself.
    std::filesystem::resize_file(disk.machine.host_path(huge), kPackageSizeLimit + 1);
    const WorkerCase cases[] = {
        {.name = "not elevated", .worker_elevated = false, .prepare = false,
         .reply = "Error: Worker requires administrator authorization"},
        {.name = "elevated broker", .broker_elevated = true, .prepare = false,
         .reply = "Error: Update broker must run without elevation"},
        {.name = "foreign broker", .broker_bytes = "MZ something else", .prepare = false,
         .reply = "Error: Worker is not connected to the installed helper's broker"},
        {.name = "foreign owner", .editor_is_installed = false, .reply = "Error: Installation owner differs"},
        {.name = "huge package", .package = huge, .reply = "Error: Package exceeds update limit"},
        {.name = "staged package exists", .staged_package_exists = true, .reply = "Error: " + io_error_text(EEXIST)},
        {.name = "second updater", .mutex_taken = true, .reply = "Error: Another NUV updater is already running"},
        {.name = "editor keeps running", .reply = "Ready",
         .after_commit = "Accepted Error: NUV is still running; MSI was not started"},
    };
    // Reaches only the worker, because run_as applies tweak and environment does not. With 20 ms
    // the row in which the editor keeps running finishes quickly.
    tweak = [](Environment& env) { env.limits.process_exit_ms = 20; };
    for (const auto& c : cases) {
        // Written again in each pass because the worker deletes its staging folder when it ends.
        disk.put(staging + "\\nuv-update-helper.exe", helper_bytes);
        if (c.staged_package_exists) disk.put(staging + "\\package.msi", "x");
        const std::string broker_image = c.broker_bytes.empty() ? kHelperExe : "C:\\Users\\u\\broker.exe";
        if (!c.broker_bytes.empty()) {
            disk.put(broker_image, c.broker_bytes);
            // The foreign broker is signed by the right publisher, so its refusal shows that a
            // valid signature is not enough: it has to be the installed helper.
            disk.machine.sign(sha_hex(c.broker_bytes), kPublisherKey);
        }
        const std::uint32_t editor =
            disk.machine.add_process(c.editor_is_installed ? kEditorExe : "C:\\Windows\\notepad.exe", false);
        const std::uint32_t broker = disk.machine.add_process(broker_image, c.broker_elevated);
        const std::uint32_t worker = disk.machine.add_process(staging + "\\nuv-update-helper.exe", c.worker_elevated);
        std::unique_ptr<platform::update_os::Held> other_updater;
        auto admin = disk.machine.services_for(disk.machine.add_process("C:\\admin.exe", true));
        // An elevated third process holds the machine-wide lock while the worker runs, as a second
        // updater would.
        if (c.mutex_taken) other_updater = native::acquire_updater_mutex({admin.get(), kAnchors}).value();

        auto broker_os = disk.machine.services_for(broker);
        auto env = environment(*broker_os, kNow);
        auto listener = Listener::bind_loopback().value();
        const std::string id = random_token();
        std::string worker_result;
        std::thread worker_thread([&] {
            worker_result = run_as(worker, {"--worker", std::to_string(listener.port()), id, std::to_string(broker)},
                                   {}, kNow, kNow);
        });
        auto connection = accept_peer(env, listener, id, std::chrono::seconds(10));
        ASSERT_TRUE(connection) << connection.error();
        auto show = [](const std::expected<Message, std::string>& m) {
            return !m ? m.error()
                      : m->state == State::Error ? "Error: " + m->text : std::string(state_name(m->state));
        };
        if (c.prepare) {
            // The request carries its own transaction, different from the id that authenticated
            // the connection.
            Request request{random_token(), editor, c.package.empty() ? kPackage : c.package,
                            signer.envelope(payload(package_bytes))};
            ASSERT_TRUE(write_message(*connection, Message::prepare(request)));
        }
        EXPECT_EQ(show(read_message(*connection)), c.reply) << c.name;
        if (c.reply == "Ready") {
            ASSERT_TRUE(write_message(*connection, Message::of(State::Commit)));
            // Two messages follow a commit here. They are read in separate statements to keep
            // their order and joined with a space, giving "Accepted Error: ...".
            std::string seen = show(read_message(*connection));
            seen += " " + show(read_message(*connection));
            EXPECT_EQ(seen, c.after_commit) << c.name;
        }
        worker_thread.join();
        // The worker must return the same reason it sent. The substr(9) call drops "Accepted ",
        // which is nine characters long, so that only the error part is compared.
        EXPECT_EQ("Error: " + worker_result, c.after_commit.empty() ? c.reply : c.after_commit.substr(9)) << c.name;
        EXPECT_FALSE(disk.exists(staging)) << c.name;  // the worker removed its staging folder
    }
    // Checked after the last row: in none of them did the worker start a program, the installer
    // included.
    EXPECT_TRUE(disk.machine.started().empty());
}

TEST_F(Chain, StagerStartsOnlyFromTheInstalledHelper) {
    const std::string id = random_token();
    // The port and the broker's pid are dummies. The stager does not connect to anything in this
    // test; it only passes them on, as the worker arguments checked below show.
    const std::vector<std::string> args = {"--elevate", "1", id, "1"};
    const std::string copy = "C:\\Users\\u\\nuv-update-helper.exe";
    disk.put(copy, helper_bytes);
    EXPECT_EQ(run_as(disk.machine.add_process(kHelperExe, false), args, {}, kNow, kNow),
              "Installer permission was not granted");
    // The copy has the installed helper's bytes and runs elevated, so only its location can be the
    // reason for the refusal.
    EXPECT_EQ(run_as(disk.machine.add_process(copy, true), args, {}, kNow, kNow),
              "Elevation is allowed only for the installed NUV helper");
    EXPECT_TRUE(disk.machine.started().empty());

    // A worker that ends before it marks itself started.
    disk.machine.on_start([this](const fake::StartedProgram& p) { disk.machine.end_process(p.pid, 1); });
    EXPECT_EQ(run_as(disk.machine.add_process(kHelperExe, true), args, {}, kNow, kNow),
              "Protected update worker failed to start");
    ASSERT_EQ(disk.machine.started().size(), 1u);
    const auto worker = disk.machine.started()[0];
    EXPECT_TRUE(worker.elevated);
    EXPECT_TRUE(worker.request.no_window);
    std::vector<std::string> worker_args;
    for (const auto& a : worker.request.arguments) worker_args.push_back(a.text);
    EXPECT_EQ(worker_args, (std::vector<std::string>{"--worker", "1", id, "1"}));
    // The worker had no chance to clean up, so the stager must have removed the staging folder.
    EXPECT_TRUE(staging_folders().empty());
}

// Two unwanted connections are queued ahead of the right one. One says nothing and costs the 30 ms
// hello limit, the other announces a different id, and accept_peer must get past both within its
// total time.
TEST(AcceptPeer, KeepsOnlyTheAnnouncedPeer) {
    Environment env;
    env.limits.accept_poll = std::chrono::milliseconds(1);
    env.limits.hello_receive = std::chrono::milliseconds(30);
    auto listener = Listener::bind_loopback().value();
    const std::string id = random_token();
    auto silent = Connection::connect_loopback(listener.port(), std::chrono::seconds(1)).value();
    auto wrong = Connection::connect_loopback(listener.port(), std::chrono::seconds(1)).value();
    ASSERT_TRUE(write_message(wrong, Message::hello(random_token())));
    auto right = Connection::connect_loopback(listener.port(), std::chrono::seconds(1)).value();
    ASSERT_TRUE(write_message(right, Message::hello(id)));
    auto accepted = accept_peer(env, listener, id, std::chrono::seconds(5));
    ASSERT_TRUE(accepted) << accepted.error();
    // A message written to the accepted connection must arrive at right, which shows which of the
    // three peers was kept.
    ASSERT_TRUE(write_message(*accepted, Message::of(State::Ready)));
    EXPECT_EQ(read_message(right).value(), Message::of(State::Ready));
    EXPECT_EQ(read_message(wrong).error(), "failed to fill whole buffer");  // dropped

    // No new peer connects, so the call has to give up after about 20 ms with the text meant for
    // the editor's user.
    EXPECT_EQ(accept_peer(env, listener, id, std::chrono::milliseconds(20)).error(),
              "Windows update helper did not become ready; the editor remains open");
}
