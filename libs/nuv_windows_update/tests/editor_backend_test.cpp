// The editor's back end on the scripted machine: the download from a real
// HTTPS server on the loopback interface (a certificate authority made for
// the test), its checks against the signed release, and the hand-over to
// the update helper, whose broker runs on a thread as the machine starts it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <map>
#include <mutex>
#include <thread>

#include "nuv_windows_update/editor_backend.h"
#include "platform/base/base64.h"
#include "test_machine.h"
#include "tls_test_server.h"

namespace {

using namespace nuv_windows_update;
using namespace test_machine;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;
namespace fake = platform::update_os::fake;

// Unix seconds for 2027-01-15 08:00 UTC. It falls one day after the issuedAt and five days before
// the expiresAt that payload() writes, so the manifest is within its validity period. Moving any
// of the three can make every check() in these tests fail.
constexpr std::int64_t kNow = 1800000000;
const std::string kInstallDir = "C:\\Program Files\\NUV";
const std::string kEditorExe = kInstallDir + "\\nuv.exe";
const std::string kHelperExe = kInstallDir + "\\nuv-update-helper.exe";
const std::string kTemp = "C:\\Users\\u\\AppData\\Local\\Temp";
const std::string kAppData = "C:\\Users\\u\\AppData\\Roaming";
const std::string kPackagePath = "/api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi";

// Builds the unsigned manifest text by hand, so the field names and their order are fixed here.
// The version, target and platform values have to agree with environment() and with the package
// registered in SetUp. The build number can be varied on its own to make a different release out
// of the same package bytes.
std::string payload(const std::string& origin, const std::string& sha, std::uint64_t size, std::uint64_t build = 42,
                    const std::string& path = kPackagePath) {
  // The origin already ends in a slash and the path starts with one, so substr(1) drops the
  // second: an origin ending in "/" plus "/api/x" gives "/api/x" and not "//api/x".
  return R"({"schema":"app.nuv.update-manifest.v2","app":"nuv","channel":"stable","distribution":"direct",)"
         R"("version":"1.18.0","build":)" + std::to_string(build) +
         R"(,"os":"windows","arch":"x64","target":"x86_64-pc-windows-msvc",)"
         R"("minimumOsVersion":"10.0.19041","issuedAt":"2027-01-14T08:00:00Z","expiresAt":"2027-01-20T08:00:00Z",)"
         R"("artifact":{"format":"msi","url":")" + origin + path.substr(1) + R"(","sha256":")" + sha +
         R"(","sizeBytes":)" + std::to_string(size) + "}}";
}

// Cuts the request target out of the first line of the request, between its first two spaces. For
// "GET /hop3 HTTP/1.1" the spaces are at 3 and 9, so five characters from position 4 are taken:
// "/hop3".
std::string path_of(const std::string& head) {
  auto sp = head.find(' ');
  return head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
}

// With an empty length_header the reply declares no size, and the body ends where the connection
// closes. The client can then find a wrong size only by counting what arrives, which is how the
// cases without a length reach the later checks.
Reply bytes_reply(const std::string& body, const std::string& length_header) {
  return {"HTTP/1.1 200 OK\r\n" + length_header + "Connection: close\r\n\r\n" + body};
}

// Shared state of all tests: one scripted disk and machine, one signer and one server. A test
// usually calls check(), which reads manifest_body, then download(), which asks for the manifest
// again and fetches through artifact, then verify() or hand_over(). Tests steer a run by replacing
// manifest_body or artifact between those calls.
struct Backend : ::testing::Test {
  Disk disk;
  Signer signer;
  const std::string helper_bytes = "MZ helper 1.17.127";
  // 200000 filler bytes plus the 10 of the suffix make 200010, the size that goes into the signed
  // manifest.
  const std::string package_bytes = std::string(200000, 'P') + "msi 1.18.0";
  std::string manifest_body;
  std::function<Reply(const std::string& path)> artifact;
  // The handler looks up manifest_body and artifact at each request, so a change takes effect from
  // the next request on. Both are declared before the server and are therefore destroyed after it;
  // keep that order, since the handler reaches them through this.
  TlsTestServer server{[this](const std::string& head) {
    const std::string path = path_of(head);
    if (path.starts_with("/api/inst/v2/apps/nuv/manifest"))
      return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(manifest_body.size()) +
                   "\r\nConnection: close\r\n\r\n" + manifest_body};
    return artifact(path);
  }};
  std::string origin() const { return server.url("/"); }
  std::uint32_t editor = 0;
  std::unique_ptr<platform::update_os::Services> editor_os;
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::string broker_result;

  // The server member is already listening here, which the payload needs because its artifact
  // address contains the server's port. Every value set up below describes one consistent case, an
  // installed 1.17.127 and a signed 1.18.0, that single tests then disturb.
  void SetUp() override {
    disk.put(kEditorExe, "MZ editor 1.17.127");
    disk.put(kHelperExe, helper_bytes);
    disk.put("C:\\Windows\\System32\\msiexec.exe", "MZ msiexec");
    disk.folder("C:\\Windows\\Temp");
    disk.folder(kTemp);
    // Signatures are registered by the SHA-256 of the content and not by path. A copy of the
    // helper in a staging folder therefore still counts as signed, while a file with changed bytes
    // does not.
    for (const auto& bytes : {std::string("MZ editor 1.17.127"), helper_bytes, package_bytes})
      disk.machine.sign(sha_hex(bytes), kAnchors.publisher_key_sha256);
    // These properties have to match the signed manifest and the installed product: the same
    // upgrade code and maker as the product row below, and the ProductVersion that the manifest
    // announces.
    disk.machine.add_package(sha_hex(package_bytes), {{{"UpgradeCode", kAnchors.upgrade_code},
                                                       {"ProductVersion", "1.18.0"},
                                                       {"ALLUSERS", "1"},
                                                       {"Manufacturer", kAnchors.maker_company_name},
                                                       {"ProductName", "NUV"}},
                                                      "x64;1033"});
    // The registration that NativeUpdater::create compares with the running editor. Both the
    // version and the executable path matter, as the creation test shows by varying each.
    disk.machine.set_products({{kAnchors.upgrade_code, "{PRODUCT}", "1", "NUV", kAnchors.maker_company_name,
                                kAnchors.editor_component_code, 3, kEditorExe, "1.17.127"}});
    disk.machine.set_file_version(kEditorExe, "1.17.127.0");
    disk.machine.set_environment("TEMP", kTemp);
    disk.machine.set_environment("APPDATA", kAppData);
    // The false means the process runs without administrator rights; with true, creation is
    // refused. editor_os is the system as this one process sees it.
    editor = disk.machine.add_process(kEditorExe, false);
    editor_os = disk.machine.services_for(editor);
    publish(payload(origin(), sha_hex(package_bytes), package_bytes.size()));
    artifact = [this](const std::string&) {
      return bytes_reply(package_bytes, "Content-Length: " + std::to_string(package_bytes.size()) + "\r\n");
    };
  }
  void TearDown() override {
    // Threads already joined by join_helpers() have been removed from the list, so none is joined
    // twice. A thread left unjoined would end the whole test program when the vector is destroyed.
    for (auto& t : threads) t.join();
  }
  // Signs the text and makes it the served manifest. A release obtained earlier by check() is
  // unaffected until download() compares it with the manifest again.
  void publish(const std::string& p) { manifest_body = signer.envelope(p); }

  // The machine runs every helper role it starts on a thread; the
  // installer puts the new version in place.
  std::map<std::string, std::string> roles;
  // Has to be called before hand_over(), because the handler only sees programs started after it
  // is installed. Each start gets its own thread, and its result is filed in roles under the first
  // argument, such as "--broker" or "--worker".
  void run_helper_roles() {
    disk.machine.on_start([this](const fake::StartedProgram& p) {
      std::vector<std::string> args;
      for (const auto& a : p.request.arguments) args.push_back(a.text);
      if (args.empty()) return;  // the editor started again
      std::lock_guard lock(mutex);
      // The start record and the arguments are captured by value because the thread outlives this
      // callback, whose parameters are gone when it returns.
      threads.emplace_back([this, p, args] {
        // Each role gets the services of its own process id, so the machine can tell the broker,
        // the worker and the editor apart. The environment points into this object, which
        // therefore has to live until helper::run returns.
        auto os = disk.machine.services_for(p.pid);
        auto env = environment(*os);
        env.limits.process_exit_ms = 5000;
        env.limits.finished_receive = std::chrono::milliseconds(10000);
        env.limits.marker_sleep = std::chrono::milliseconds(5);
        // 2000 attempts with 5 ms of sleep between them come to about 10 seconds, in line with the
        // other 10000 ms limits here.
        env.limits.marker_attempts = 2000;
        env.limits.accept_total = std::chrono::milliseconds(10000);
        auto r = helper::run(args, env);
        // The scripted process does not end by itself when the thread is done, so its end is
        // reported here, with exit code 0 only if the role succeeded.
        disk.machine.end_process(p.pid, r ? 0 : 1);
        // The mutex is taken only after helper::run has returned. A role may start another program
        // during its run, and that start goes through the callback above, which needs the same
        // mutex; holding it across the run would block both.
        std::lock_guard inner(mutex);
        roles[args[0]] = r ? "ok" : r.error();
      });
    });
    // Plays a successful installation: the registered product and the file version both move to
    // 1.18.0, and 0 is the installer's exit code. The two are changed together so that they agree
    // with each other.
    disk.machine.on_installer([this](const platform::update_os::StartRequest&) -> std::uint32_t {
      disk.machine.set_products({{kAnchors.upgrade_code, "{PRODUCT}", "1", "NUV", kAnchors.maker_company_name,
                                  kAnchors.editor_component_code, 3, kEditorExe, "1.18.0"}});
      disk.machine.set_file_version(kEditorExe, "1.18.0.0");
      return 0;
    });
  }
  void join_helpers() {
    for (auto& t : threads) t.join();
    // Clearing is required, not just tidy: TearDown joins whatever is still in the list, and
    // joining a thread a second time throws.
    threads.clear();
  }

  // Stores a plain pointer to os, so the caller keeps the services alive for as long as the
  // environment is in use. The editor and the helper roles share this setup and so judge a release
  // by the same keys, origin and time.
  helper::Environment environment(platform::update_os::Services& os) {
    helper::Environment env;
    env.os = &os;
    env.anchors = kAnchors;
    env.signing_keys_json = signer.keys_json();
    env.trusted_origin = origin();
    env.platform = {"windows", "x64", "x86_64-pc-windows-msvc"};
    env.now = [] { return kNow; };
    const std::string endpoint = origin() + "api/inst/v2/apps/nuv/manifest";
    const std::string ca = server.ca_file();
    // The endpoint and certificate file are captured by value because the function is called long
    // after environment() has returned.
    env.fetch_manifest = [endpoint, ca](const signed_manifest::UpdateContext& context, std::int64_t now) {
      return signed_manifest::fetch_signed_manifest(context, endpoint, now, {5000, ca});
    };
    env.limits.accept_poll = std::chrono::milliseconds(2);
    env.limits.hello_receive = std::chrono::milliseconds(500);
    env.limits.receive = std::chrono::milliseconds(10000);
    env.limits.connect = std::chrono::milliseconds(2000);
    return env;
  }
  EditorLimits limits() const {
    EditorLimits l;
    // One second is shorter than the 1500 ms delay in the stalling download case, which relies on
    // that difference. Raise both together.
    l.download_stall = std::chrono::seconds(1);
    l.helper_hello = std::chrono::milliseconds(5000);
    l.helper_ready = std::chrono::milliseconds(10000);
    return l;
  }
  // Returns null after recording a failure, so callers check the pointer with ASSERT_TRUE before
  // using it.
  std::shared_ptr<NativeUpdater> updater() {
    auto u = NativeUpdater::create("1.17.127", environment(*editor_os), limits(), server.ca_file());
    EXPECT_TRUE(u) << u.error();
    return u ? *u : nullptr;
  }
  // Searches all folders below the temporary folder for files named package.msi. Empty staging
  // folders do not count, so an empty result means that no package was left, not that no folder
  // exists.
  std::vector<std::string> staged_packages() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk.machine.host_path(kTemp)))
      if (entry.path().filename() == "package.msi") found.push_back(entry.path());
    return found;
  }
};

TEST_F(Backend, CreationRefusesOtherCopiesOfTheEditor) {
  EXPECT_TRUE(NativeUpdater::create("1.17.127", environment(*editor_os), limits()));
  auto other_version = NativeUpdater::create("1.17.126", environment(*editor_os), limits());
  EXPECT_EQ(other_version.error(), "Automatic installation requires the registered direct MSI version");
  // The same signed bytes in another folder: only the path differs from the registration, and that
  // alone leads to the refusal.
  disk.put("C:\\Portable\\nuv.exe", "MZ editor 1.17.127");
  auto elsewhere_os = disk.machine.services_for(disk.machine.add_process("C:\\Portable\\nuv.exe", false));
  EXPECT_EQ(NativeUpdater::create("1.17.127", environment(*elsewhere_os), limits()).error(),
            "Automatic installation requires the registered direct MSI version");
  auto elevated_os = disk.machine.services_for(disk.machine.add_process(kEditorExe, true));
  EXPECT_EQ(NativeUpdater::create("1.17.127", environment(*elevated_os), limits()).error(),
            "Run NUV without administrator rights to enable updates");
  // This build's own system layer has no direct installation.
  auto backend = make_backend("1.17.127", helper::Environment::built_in(platform::update_os::system_services()));
  // Unlike create(), make_backend returns an object even when updates cannot work. The object
  // carries the reason, and its check() fails with an error.
  EXPECT_FALSE(backend->is_available());
  EXPECT_EQ(backend->unavailable_reason(), std::string(platform::update_os::kNotAvailable));
  EXPECT_EQ(backend->check().error(), kNotConfigured);
}

TEST_F(Backend, DownloadsAndVerifiesTheSignedPackage) {
  auto u = updater();
  ASSERT_TRUE(u);
  auto release = u->check();
  ASSERT_TRUE(release && *release) << (release ? "none" : release.error());
  std::uint64_t last = 0;
  auto package = u->download(**release, std::make_shared<std::atomic<bool>>(false), [&](std::uint64_t n) { last = n; });
  ASSERT_TRUE(package) << package.error();
  // The progress callback is expected to report a running total, so its last value is the full
  // 200010 and not the size of the last piece.
  EXPECT_EQ(last, package_bytes.size());
  EXPECT_EQ(disk.read(package->package), package_bytes);
  EXPECT_TRUE(helper::same_release(package->release, **release));
  EXPECT_TRUE(u->verify(*package));
  // A package changed after its download is refused.
  disk.put(package->package, std::string(package_bytes.size(), 'X'));
  // The replacement has the same length as the package, so the size still matches and only the
  // hash can reveal the change.
  EXPECT_EQ(u->verify(*package).error(), "Downloaded update size or SHA-256 differs from signed metadata");
}

TEST_F(Backend, HostileDownloadsAreRefusedAndLeaveNoPackage) {
  const std::string& good = package_bytes;
  const std::string n = std::to_string(good.size());
  // An empty expected text means that the download has to succeed, a lone "*" accepts any error,
  // and any other text is compared in full.
  struct Case {
    const char* name;
    std::function<Reply(const std::string&)> answer;
    std::string expected;  // exact text, or its start when it ends in "*"
  } cases[] = {
      {"declared length differs", [&](const std::string&) { return bytes_reply(good + "x", "Content-Length: " + std::to_string(good.size() + 1) + "\r\n"); },
       "Update response size differs from signed metadata"},
      {"one byte more, no length", [&](const std::string&) { return bytes_reply(good + "x", ""); },
       "Update download exceeded signed size"},
      {"one byte less, no length", [&](const std::string&) { return bytes_reply(good.substr(1), ""); },
       "Update download was incomplete"},
      {"wrong bytes", [&](const std::string&) { return bytes_reply(std::string(good.size(), 'Q'), ""); },
       "Downloaded update size or SHA-256 differs from signed metadata"},
      {"server error", [&](const std::string&) { return Reply{"HTTP/1.1 500 Oops\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbad"}; },
       "Update download failed: HTTP 500"},
      {"redirect to another host", [&](const std::string& path) {
         // The redirect target would deliver the correct package, so a refusal can only come from
         // the change of host and not from the content.
         if (path.starts_with("/moved")) return bytes_reply(good, "Content-Length: " + n + "\r\n");
         return Reply{"HTTP/1.1 302 Found\r\nLocation: https://localhost:" + std::to_string(server.port()) +
                      "/moved\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
       },
       "Update download left its trusted origin"},
      {"redirect to plain http", [&](const std::string&) {
         return Reply{"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(server.port()) +
                      "/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
       },
       "*"},
      {"four same-origin redirects", [&](const std::string& path) {
         if (path.starts_with("/hop")) {
           // Reads the single digit after "/hop" as the number of redirects still to come. The
           // first reply leads to /hop3, then /hop2, /hop1 and /hop0 follow, which makes four
           // redirects before the package is served.
           const int left = path[4] - '0';
           if (left == 0) return bytes_reply(good, "Content-Length: " + n + "\r\n");
           return Reply{"HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(left - 1) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
         }
         return Reply{"HTTP/1.1 302 Found\r\nLocation: /hop3\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
       },
       ""},
      {"five same-origin redirects", [&](const std::string& path) {
         if (path.starts_with("/hop")) {
           const int left = path[4] - '0';
           if (left == 0) return bytes_reply(good, "Content-Length: " + n + "\r\n");
           return Reply{"HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(left - 1) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
         }
         // Starting at /hop4 gives one redirect more than the case above, so the two cases
         // together fix the limit at four. The digit scheme works up to /hop9.
         return Reply{"HTTP/1.1 302 Found\r\nLocation: /hop4\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
       },
       "Update download left its trusted origin"},
      {"stalls past the time-out", [&](const std::string&) {
         // Declares all 200010 bytes but sends only 1000, with a delay of 1500 ms against a stall
         // limit of one second. The error text is left open.
         return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + n + "\r\nConnection: close\r\n\r\n" + good.substr(0, 1000),
                      std::chrono::milliseconds(1500)};
       },
       "*"},
  };
  for (Case& c : cases) {
    auto u = updater();
    ASSERT_TRUE(u);
    auto release = u->check();
    ASSERT_TRUE(release && *release);
    // Swapped in after check(), so each case begins with a properly selected release. The manifest
    // stays the same, and the signed size and hash remain those of the good package.
    artifact = c.answer;
    auto package = u->download(**release, std::make_shared<std::atomic<bool>>(false), {});
    if (c.expected.empty()) {
      EXPECT_TRUE(package) << c.name << ": " << (package ? "" : package.error());
      // Removes the one package that is meant to arrive, so that the searches in later cases do
      // not find it.
      if (package) std::filesystem::remove(disk.machine.host_path(package->package));
      continue;
    }
    ASSERT_FALSE(package) << c.name;
    if (c.expected != "*") {
      EXPECT_EQ(package.error(), c.expected) << c.name;
    }
    // The updater still exists at this point, so the failed download itself must have removed its
    // package; the clean-up on destruction has not happened yet.
    EXPECT_TRUE(staged_packages().empty()) << c.name;
  }
}

TEST_F(Backend, CancelWithdrawalAndSizeLimits) {
  auto u = updater();
  ASSERT_TRUE(u);
  auto release = u->check().value().value();
  // The flag is set before the call, so cancellation has to be noticed without the transfer
  // running to its end.
  EXPECT_EQ(u->download(release, std::make_shared<std::atomic<bool>>(true), {}).error(), "Update download canceled");
  EXPECT_TRUE(staged_packages().empty());

  // Re-signed with another build: the selected release was replaced.
  publish(payload(origin(), sha_hex(package_bytes), package_bytes.size(), 43));
  // The package bytes, hash and version are unchanged and only the build went from 42 to 43. The
  // refusal shows that download() fetches the manifest again and compares the whole release, not
  // just the file.
  EXPECT_EQ(u->download(release, std::make_shared<std::atomic<bool>>(false), {}).error(),
            "Selected update was replaced or withdrawn; check again");
  // Two failed downloads leave one staging folder, not two. The folder itself stays until the back
  // end is destroyed.
  EXPECT_EQ(u->staging_folder_count(), 1u);

  VerifiedUpdate too_big = release;
  too_big.size_bytes = kLargestSignedSize + 1;
  // Staging folders leave with the back end; a later one removes what a
  // killed editor left.
  const std::string stale = kTemp + "\\nuv-update-0123456789abcdef0123456789abcdef";
  disk.folder(stale);
  // Counts the direct entries of the temporary folder, so a staging folder counts as one whatever
  // it contains.
  auto entries = [&] {
    const auto it = std::filesystem::directory_iterator(disk.machine.host_path(kTemp));
    return std::distance(std::filesystem::begin(it), std::filesystem::end(it));
  };
  // The two are the updater's own staging folder and the stale one made just above.
  EXPECT_EQ(entries(), 2);
  u.reset();
  EXPECT_EQ(entries(), 1);
  EXPECT_TRUE(disk.exists(stale));
  // The temporary updater removes the stale folder when it is created and is itself destroyed at
  // the end of this statement, so nothing remains to be counted.
  updater();
  EXPECT_EQ(entries(), 0);
  // The arguments are bytes received so far, size of the next piece, signed size and the cancel
  // flag. 0 + 10 just reaches 10 and is allowed, 5 + 6 = 11 exceeds it, and a set flag refuses
  // even a piece that would fit.
  EXPECT_EQ(download_piece_refusal(0, 10, 10, false), std::nullopt);
  EXPECT_EQ(download_piece_refusal(5, 6, 10, false), "Update download exceeded signed size");
  EXPECT_EQ(download_piece_refusal(0, 1, 10, true), "Update download canceled");
}

TEST_F(Backend, HandsTheVerifiedPackageToTheHelper) {
  run_helper_roles();
  auto u = updater();
  ASSERT_TRUE(u);
  auto release = u->check().value().value();
  auto package = u->download(release, std::make_shared<std::atomic<bool>>(false), {});
  ASSERT_TRUE(package) << package.error();
  HandoverRequest request{helper::random_token(), kEditorExe, kAppData + "\\NUV\\updates\\pending-session.json",
                          editor};

  HandoverRequest bad = request;
  // One character short, so the token no longer has its full length. This and the foreign process
  // id below are refused with the same text, and the package remains usable for the next attempt.
  bad.transaction.pop_back();
  EXPECT_EQ(u->hand_over(*package, bad).error(), "Invalid update owner");
  bad = request;
  bad.owner_pid = editor + 1;
  EXPECT_EQ(u->hand_over(*package, bad).error(), "Invalid update owner");

  {
    // Dropped before the commit: the helper is told to stand down and installs nothing.
    auto handoff = u->hand_over(*package, request);
    ASSERT_TRUE(handoff) << handoff.error();
    EXPECT_FALSE((*handoff)->keeps_running(0));
  }
  // Joined outside the block, because the helper is told to stand down only when the handoff is
  // destroyed at the closing brace.
  join_helpers();
  const std::string result_file = kAppData + "\\NUV\\updates\\last-install-result.json";
  EXPECT_FALSE(disk.exists(result_file));
  // The broker was started from a staged, signature-checked copy; no installer ran.
  std::optional<fake::StartedProgram> broker;
  for (const auto& p : disk.machine.started()) {
    EXPECT_FALSE(p.request.program.ends_with("msiexec.exe"));
    if (!p.request.arguments.empty() && p.request.arguments[0].text == "--broker") broker = p;
  }
  ASSERT_TRUE(broker);
  // The program has to run from a staging folder and not from the installation folder, where the
  // installer replaces files. The next check confirms that the copy has the bytes of the installed
  // helper.
  EXPECT_TRUE(broker->request.program.starts_with(kTemp + "\\nuv-update-")) << broker->request.program;
  EXPECT_EQ(disk.read(broker->request.program), helper_bytes);

  // Committed: the helper installs the release.
  roles.clear();
  // With the roles cleared and a new token, nothing from the dropped handover can satisfy the
  // checks below; the result file has to contain this very token.
  request.transaction = helper::random_token();
  auto handoff = u->hand_over(*package, request);
  ASSERT_TRUE(handoff) << handoff.error();
  auto committed = (*handoff)->commit();
  EXPECT_TRUE(committed) << (committed ? "" : committed.error());
  disk.machine.end_process(editor);  // the editor quits
  join_helpers();
  // Reading a missing key with [] gives an empty string, so a role that never ran fails this
  // comparison as well.
  EXPECT_EQ(roles["--broker"], "ok");
  EXPECT_EQ(roles["--worker"], "ok");
  EXPECT_NE(disk.read(kAppData + "\\NUV\\updates\\last-install-result.json").find(request.transaction),
            std::string::npos);
}

TEST_F(Backend, AHelperThatDoesNotPrepareIsGivenUp) {
  // A helper that never connects: the wait ends and the editor stays.
  EditorLimits l = limits();
  // No start handler is installed at this point, so the started helper does nothing and the whole
  // limit is waited out. 300 ms keeps that short.
  l.helper_hello = std::chrono::milliseconds(300);
  auto u = NativeUpdater::create("1.17.127", environment(*editor_os), l, server.ca_file());
  ASSERT_TRUE(u);
  auto release = (*u)->check().value().value();
  auto package = (*u)->download(release, std::make_shared<std::atomic<bool>>(false), {});
  ASSERT_TRUE(package);
  HandoverRequest request{helper::random_token(), kEditorExe, "", editor};
  // Every failure after the helper started ends that helper.
  auto last_helper_ended = [&] {
    // The most recently started program is taken as the helper, so this is to be called right
    // after the hand_over() it judges.
    const auto started = disk.machine.started();
    return !started.empty() && disk.machine.was_terminated(started.back().pid) &&
           disk.machine.has_ended(started.back().pid);
  };
  EXPECT_EQ((*u)->hand_over(*package, request).error(),
            "Windows update helper did not become ready; the editor remains open");
  EXPECT_TRUE(last_helper_ended());

  // One that answers Prepare with an error, or with anything but Ready.
  struct Case {
    helper::Message reply;
    std::string error;
  };
  // The text of an error reply is passed on to the caller unchanged, while an unexpected state
  // gives a fixed message.
  const Case cases[] = {
      {helper::Message::error("The installer is busy"), "The installer is busy"},
      {helper::Message::of(helper::State::Accepted), "Update broker did not prepare installation"},
  };
  for (const Case& c : cases) {
    // The reply is copied into the handler and again into the thread, so neither depends on the
    // loop variable. This handler stands in for the broker and uses only the connection part of
    // the helper.
    disk.machine.on_start([this, reply = c.reply](const fake::StartedProgram& p) {
      std::vector<std::string> args;
      for (const auto& a : p.request.arguments) args.push_back(a.text);
      std::lock_guard lock(mutex);
      threads.emplace_back([args, reply] {
        // The second argument is the port to connect to and the third is passed on as text. The
        // environment is built on the spot and sets only the connection limit, since no other role
        // code runs here.
        auto conn = helper::connect_to_acceptor([] {
          helper::Environment e;
          e.limits.connect = std::chrono::milliseconds(2000);
          return e;
        }(), static_cast<std::uint16_t>(std::stoi(args[1])), args[2]);
        // The first message is read before the reply is sent, so the answer follows the editor's
        // request. If no connection is made the thread just ends, and the error comparison below
        // then fails.
        if (!conn) return;
        (void)helper::read_message(*conn);
        (void)helper::write_message(*conn, reply);
      });
    });
    // The same package and request serve every round, so a failed handover must not use up or
    // remove the verified package.
    EXPECT_EQ((*u)->hand_over(*package, request).error(), c.error);
    EXPECT_TRUE(last_helper_ended()) << c.error;
  }
}

}  // namespace
