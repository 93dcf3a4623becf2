/*
 * Checks the Windows-facing layer of the updater against a simulated machine: opening update
 * files, hashing them, checking signatures and package identity, finding the installed product,
 * and preparing folders, locks and elevated starts. A fixture puts files, signatures, packages and
 * products on the fake disk, and the tests compare the exact error text that comes back.
 * Signatures and packages are registered under the digest of a file's bytes, so content, not path,
 * links a file to them. The last test uses the real system services instead and expects them to
 * report that they are unavailable.
 */
#include "nuv_windows_update/native.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_machine.h"

using namespace native;
using namespace test_machine;
namespace fake = platform::update_os::fake;

namespace {

// Member order matters, since members are initialised from top to bottom: the process needs the
// disk, the services need the pid, and sys keeps a pointer to the services.
struct NativeChecks : ::testing::Test {
    Disk disk;
    std::uint32_t pid = disk.machine.add_process("C:\\Windows\\System32\\tool.exe", true);
    std::unique_ptr<platform::update_os::Services> os = disk.machine.services_for(pid);
    System sys{os.get(), kAnchors};

    // Builds a record that the product search accepts. Tests then alter one field, so a rejected
    // record can be put down to that field alone.
    fake::ProductRecord product(std::string code, std::string exe) {
        return {kAnchors.upgrade_code, std::move(code), "1", "NUV", kAnchors.maker_company_name,
                kAnchors.editor_component_code, 3, std::move(exe), "1.17.127"};
    }
};

}  // namespace

TEST(UpdateInputPaths, OnlyPlainLocalDrivePaths) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"C:\\Updates\\package.msi", true},       {"\\\\?\\C:\\Updates\\package.msi", true},
        {"z:\\p.msi", true},                      {"Updates\\package.msi", false},
        {"C:package.msi", false},                 {"C:/Updates/package.msi", false},
        {"\\\\server\\share\\p.msi", false},      {"\\\\?\\UNC\\server\\share\\p.msi", false},
        {"\\\\.\\PhysicalDrive0", false},         {"C:\\Updates\\package.msi:stream", false},
        {"", false},                              {"C:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_drive_path(c.path), c.accepted) << c.path;
}

TEST_F(NativeChecks, OpenUpdateFileRefusesLinksDirectoriesAndOtherPaths) {
    disk.put("C:\\u\\p.msi", "package");
    disk.folder("C:\\u\\dir.msi");
    // The link is made on the host file system, under the folder that stands in for the simulated
    // drive. Its target is the same regular file that opens without trouble by its own name.
    std::filesystem::create_symlink(disk.machine.host_path("C:\\u\\p.msi"), disk.machine.host_path("C:\\u\\link.msi"));
    EXPECT_TRUE(open_update_file(sys, "C:\\u\\p.msi"));
    EXPECT_TRUE(open_update_file(sys, "\\\\?\\C:\\u\\p.msi"));
    EXPECT_EQ(open_update_file(sys, "C:\\u\\link.msi").error(), "Update file is a reparse point");
    // A directory shares the error text of a link, so that message doesn't prove that a link was
    // found.
    EXPECT_EQ(open_update_file(sys, "C:\\u\\dir.msi").error(), "Update file is a reparse point");
    EXPECT_EQ(open_update_file(sys, "\\\\server\\share\\p.msi").error(),
              "Update inputs must be local drive files without streams or device paths");
    EXPECT_NE(open_update_file(sys, "C:\\u\\missing.msi").error().find("(os error 2)"), std::string::npos);
}

// The digest must not depend on where the file was last read, and must leave it at the start for
// the next reader.
TEST_F(NativeChecks, FileDigestReadsFromTheStartAndRewinds) {
    disk.put("C:\\empty", "");
    disk.put("C:\\big", std::string(200000, 'z'));
    auto empty = open_update_file(sys, "C:\\empty").value();
    EXPECT_EQ(file_sha256(*empty).value(), sha_hex(""));
    auto big = open_update_file(sys, "C:\\big").value();
    std::uint8_t skip[10];
    // Moves the position 10 bytes in. A digest that began there would cover 199990 bytes and
    // differ from the expected one.
    ASSERT_TRUE(big->read(skip));
    EXPECT_EQ(file_sha256(*big).value(), sha_hex(std::string(200000, 'z')));
    // Hashing a second time gives the same value only if the position goes back to the start.
    EXPECT_EQ(file_sha256(*big).value(), sha_hex(std::string(200000, 'z')));
    EXPECT_EQ(big->read(skip).value(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(skip), 10), std::string(10, 'z'));
}

// A valid signature is not enough: its key must equal the pinned publisher key. Here one file is
// signed with that key, one with a different key, and one has no signature registered, which gives
// a separate error.
TEST_F(NativeChecks, PublisherSignatureFollowsThePinnedKey) {
    disk.put("C:\\good.exe", "good");
    disk.put("C:\\other.exe", "other");
    disk.put("C:\\unsigned.exe", "unsigned");
    disk.machine.sign(sha_hex("good"), kAnchors.publisher_key_sha256);
    disk.machine.sign(sha_hex("other"), std::string(64, 'd'));
    EXPECT_TRUE(verify_publisher_signature(sys, "C:\\good.exe"));
    EXPECT_EQ(verify_publisher_signature(sys, "C:\\other.exe").error(), "Package publisher key is not trusted for NUV");
    EXPECT_EQ(verify_publisher_signature(sys, "C:\\unsigned.exe").error(),
              "Authenticode verification failed (0x800b0100)");
}

TEST_F(NativeChecks, PackageIdentity) {
    const std::string identity = "MSI identity, version or installation scope differs from NUV";
    const std::map<std::string, std::string> good = {{"UpgradeCode", kAnchors.upgrade_code},
                                                     {"ProductVersion", "1.18.0"},
                                                     {"ALLUSERS", "1"},
                                                     {"Manufacturer", kAnchors.maker_company_name},
                                                     {"ProductName", "NUV"}};
    // Passing no value removes the property, which is not the same as setting it to empty: without
    // ALLUSERS the installer call itself fails with 259, while an empty ALLUSERS is read and then
    // rejected as a wrong identity.
    auto with = [&](std::string key, std::optional<std::string> value) {
        auto p = good;
        if (value)
            p[key] = *value;
        else
            p.erase(key);
        return p;
    };
    std::string lower_code = kAnchors.upgrade_code;
    for (auto& c : lower_code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        std::map<std::string, std::string> properties;
        std::string template_text;
        std::string target;
        std::string error;  // empty: accepted
    } cases[] = {
        {good, "x64;1033", "x86_64-pc-windows-msvc", ""},
        {good, "X64", "x86_64-pc-windows-msvc", ""},
        {with("UpgradeCode", lower_code), "x64", "x86_64-pc-windows-msvc", ""},
        {good, "arm64;1033", "aarch64-pc-windows-msvc", ""},
        {good, "Intel;1033", "x86_64-pc-windows-msvc", "MSI architecture differs from signed metadata"},
        {good, "Arm64", "x86_64-pc-windows-msvc", "MSI architecture differs from signed metadata"},
        {good, "x64", "aarch64-apple-darwin", "Unsupported MSI target"},
        {with("ProductVersion", "1.18.0.0"), "x64", "x86_64-pc-windows-msvc", identity},
        {with("ALLUSERS", "2"), "x64", "x86_64-pc-windows-msvc", identity},
        {with("ALLUSERS", ""), "x64", "x86_64-pc-windows-msvc", identity},
        {with("Manufacturer", "NUVWORKS LLC"), "x64", "x86_64-pc-windows-msvc", identity},
        {with("ProductName", "nuv"), "x64", "x86_64-pc-windows-msvc", identity},
        {with("UpgradeCode", kAnchors.upgrade_code + " "), "x64", "x86_64-pc-windows-msvc", identity},
        {with("ALLUSERS", std::nullopt), "x64", "x86_64-pc-windows-msvc", "Windows Installer API failed (259)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Bytes must be unique because the signature and package are looked up by their digest;
        // equal bytes would make the rows share one package. The counter goes up here, so the
        // first row writes "package 0" to C:\p1.msi.
        std::string bytes = "package " + std::to_string(n++);
        std::string path = "C:\\p" + std::to_string(n) + ".msi";
        disk.put(path, bytes);
        disk.machine.sign(sha_hex(bytes), kAnchors.publisher_key_sha256);
        disk.machine.add_package(sha_hex(bytes), {c.properties, c.template_text});
        auto r = verify_msi_identity(sys, path, "1.18.0", c.target);
        EXPECT_EQ(r ? "" : r.error(), c.error) << path;
    }
    // Neither a signature nor a package is registered for this file. The signature error therefore
    // shows that the signature is checked before the package's properties are read.
    disk.put("C:\\unsigned.msi", "unsigned");
    EXPECT_EQ(verify_msi_identity(sys, "C:\\unsigned.msi", "1.18.0", "x86_64-pc-windows-msvc").error(),
              "Authenticode verification failed (0x800b0100)");
}

// Exactly one record may remain after filtering. None and two or more both end in the same
// message, so the caller is never given an arbitrary choice between installations.
TEST_F(NativeChecks, InstalledProductIsTheOnePerMachineInstallation) {
    disk.put("C:\\Program Files\\NUV\\nuv.exe", "editor");
    disk.put("C:\\Other\\nuv.exe", "editor");
    const std::string none =
        "Install the direct NUV MSI before using automatic installation (portable/Store builds are separate)";
    // These three records fail for one reason each: the assignment type, the component state and
    // the publisher. All of them point to an existing file, so a missing file can't be the cause.
    auto per_user = product("{B}", "C:\\Other\\nuv.exe");
    per_user.assignment_type = "0";
    auto absent = product("{C}", "C:\\Other\\nuv.exe");
    absent.component_state = 2;
    auto foreign = product("{D}", "C:\\Other\\nuv.exe");
    foreign.publisher = "Someone Else LLC";

    disk.machine.set_products({per_user, product("{A}", "C:\\Program Files\\NUV\\.\\nuv.exe"), absent, foreign});
    auto found = find_installed_product(sys);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (InstalledProduct{"\\\\?\\C:\\Program Files\\NUV\\nuv.exe", "1.17.127"}));

    disk.machine.set_products({product("{A}", "C:\\Program Files\\NUV\\nuv.exe"), product("{B}", "C:\\Other\\nuv.exe")});
    EXPECT_EQ(find_installed_product(sys).error(), none);
    disk.machine.set_products({per_user});
    EXPECT_EQ(find_installed_product(sys).error(), none);

    disk.machine.set_file_version("C:\\Program Files\\NUV\\nuv.exe", "1.17.127.0");
    EXPECT_TRUE(verify_installed_exe_version(sys, "\\\\?\\C:\\Program Files\\NUV\\nuv.exe", "1.17.127"));
    disk.machine.set_file_version("C:\\Program Files\\NUV\\nuv.exe", "1.17.127.1");
    EXPECT_EQ(verify_installed_exe_version(sys, "C:\\Program Files\\NUV\\nuv.exe", "1.17.127").error(),
              "Installed executable version differs from the confirmed MSI version");
}

// Walks from the given path up to the drive root and holds the parents, leaving out the path
// itself. A drive root has no parent, which is an error and not an empty chain.
TEST_F(NativeChecks, ParentChainStopsAtLinks) {
    disk.folder("C:\\a\\b\\c");
    auto chain = hold_parent_chain(sys, "C:\\a\\b\\c");
    ASSERT_TRUE(chain) << chain.error();
    EXPECT_EQ(chain->size(), 3u);  // C:\a\b, C:\a, C:\ .
    EXPECT_EQ(hold_parent_chain(sys, "C:\\").error(), "Missing local parent");
    // C:\j leads to C:\a, so C:\j\b exists when followed through the link. The helper file was
    // never created there, yet the error names the link.
    std::filesystem::create_symlink(disk.machine.host_path("C:\\a"), disk.machine.host_path("C:\\j"));
    EXPECT_EQ(hold_parent_chain(sys, "C:\\j\\b\\nuv-update-helper.exe").error(),
              "Update installation path contains a reparse point");

    // Replaces only the file name, and works on the text alone: no such file was put on the disk.
    EXPECT_EQ(installed_helper_path("C:\\Program Files\\NUV\\nuv.exe").value(),
              "C:\\Program Files\\NUV\\nuv-update-helper.exe");
    EXPECT_EQ(installed_helper_path("nuv.exe").error(), "Missing installation directory");
}

// Two folders made in the same parent must get different names, and both must carry the strict
// access list.
TEST_F(NativeChecks, StagingFoldersAndTheUpdaterLock) {
    disk.folder("C:\\Windows\\Temp");
    auto a = create_protected_staging_dir(sys, "C:\\Windows\\Temp");
    auto b = create_protected_staging_dir(sys, "C:\\Windows\\Temp");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path, b->path);
    for (const auto& path : {a->path, b->path}) {
        std::string name = path.substr(std::string("C:\\Windows\\Temp\\").size());
        EXPECT_TRUE(is_staging_folder_name(name)) << name;
        // P blocks entries inherited from the parent folder. The three entries give full access to
        // the system account, administrators and the owner, and to no one else.
        EXPECT_EQ(disk.machine.folder_sddl(path).value(), "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)");
    }
    // Staging names use lower-case digits only, unlike transactions, where both cases are valid.
    EXPECT_FALSE(is_staging_folder_name("nuv-update-0123456789ABCDEF0123456789abcdef"));

    // The braces of the upgrade code are dropped: 7 characters for Global\, 4 for NUV-, 36 for the
    // code and 7 for -update make 54. The Global prefix makes the lock visible across all login
    // sessions.
    std::string name = updater_mutex_name(kAnchors.upgrade_code);
    EXPECT_EQ(name, "Global\\NUV-0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9-update");
    EXPECT_EQ(name.size(), 54u);
    {
        // The lock lives as long as the returned object, so the second attempt fails inside this
        // block and the one after it succeeds.
        auto first = acquire_updater_mutex(sys);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(acquire_updater_mutex(sys).error(), "Another NUV updater is already running");
    }
    EXPECT_TRUE(acquire_updater_mutex(sys));

    EXPECT_EQ(elevate_parameters(50123, "00ff", 77), "--elevate 50123 00ff 77");
    EXPECT_EQ(open_process(sys, 999999).error(), "The parameter is incorrect. (0x80070057)");
    // Refusing the elevation prompt must leave no process behind, hence the check of the started
    // list.
    disk.machine.set_elevation_granted(false);
    EXPECT_EQ(start_elevated_helper(sys, "C:\\h.exe", 1, "00", 2).error(), "Windows administrator permission was canceled");
    EXPECT_TRUE(disk.machine.started().empty());
}

// Calls from different areas must return the same fixed text instead of crashing or inventing a
// result. The size of 38 is a 36-character identifier plus its two braces.
TEST(UnavailableSystem, EveryServiceSaysSo) {
    auto& os = platform::update_os::system_services();
    System sys{&os, built_in_anchors()};
    const std::string text(platform::update_os::kNotAvailable);
    EXPECT_EQ(find_installed_product(sys).error(), text);
    EXPECT_EQ(open_process(sys, 1).error(), text);
    EXPECT_EQ(open_update_file(sys, "C:\\p.msi").error(), text);
    EXPECT_EQ(acquire_updater_mutex(sys).error(), text);
    EXPECT_EQ(built_in_anchors().maker_company_name.size(), 12u);
    EXPECT_EQ(built_in_anchors().upgrade_code.size(), 38u);
}
