/*
 * Decides whether an update may go ahead by comparing packages, files and installed products with
 * the anchors carried in System, and prepares the folders and locks an update runs under. Nothing
 * is kept between calls: each check takes its facts from the services in System and hands back
 * either a value or an error text, and the first failing step ends it. A package passes through
 * the signature check before its database is opened, so MSI properties are read only from a file
 * signed with the expected key. The folder and mutex functions return handles that the caller owns
 * and has to keep for as long as the protection is needed.
 */
#include "nuv_windows_update/native.h"

#include <array>
#include <cctype>
#include <functional>
#include <optional>

#include "nuv_windows_update/update_config.h"
#include "platform/crypto/crypto.h"
#include "platform/os/paths.h"

namespace native {

namespace {

using platform::os::PathFlavor;
namespace uos = platform::update_os;

std::string error(std::string_view text) { return std::string(text); }

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char above 127 can be.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Pairs the build target named by the caller with the platform word that an MSI template for it
// must start with. A target without a row here is refused by verify_msi_identity.
struct PlatformRow {
    std::string_view target;
    std::string_view template_platform;
};
constexpr std::array<PlatformRow, 2> kPlatforms = {{{"x86_64-pc-windows-msvc", "x64"},
                                                    {"aarch64-pc-windows-msvc", "Arm64"}}};

}  // namespace

// The values are assigned by position, and all four fields are strings, so a swapped pair would
// still compile. Keep this order equal to the field order of TrustAnchors.
TrustAnchors built_in_anchors() {
    namespace config = nuv_windows_update::config;
    return {config::kUpgradeCode, config::kEditorComponentCode, config::kPublisherKeySha256,
            config::kMakerCompanyName};
}

bool is_local_drive_path(std::string_view path) {
    // Drops the four characters of the "\\?\" prefix so that both spellings meet the same test.
    // "\\?\C:\a.msi" is then judged as "C:\a.msi", while "\\?\UNC\host\x" leaves "UNC\host\x" and
    // fails because its second character is no colon.
    if (path.size() > 3 && path.starts_with("\\\\?\\")) path.remove_prefix(4);
    if (path.size() < 3) return false;
    if (!std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\') return false;
    // The drive's own colon is at index 1, so a colon from index 3 on can only introduce a stream
    // name: "C:\a.msi:x" is refused.
    return path.find(':', 3) == std::string_view::npos;
}

// The path is tested as text before anything is opened. The attributes judged afterwards come from
// the same open call that yields the returned file, so the path is not looked up a second time
// between check and use.
std::expected<std::unique_ptr<File>, std::string> open_update_file(const System& sys, const std::string& path) {
    if (!is_local_drive_path(path))
        return std::unexpected(error("Update inputs must be local drive files without streams or device paths"));
    auto opened = sys.os->open_shared_read_no_follow(path);
    if (!opened) return std::unexpected(opened.error());
    // A directory is refused here too, with the same text as a reparse point. The opened file is
    // released on this return.
    if (opened->attributes.reparse_point || opened->attributes.directory)
        return std::unexpected(error("Update file is a reparse point"));
    return std::move(opened->file);
}

// Hashes the file in blocks of 64 KiB, so a large package never has to fit in memory. It rewinds
// before reading, because the caller may have moved the position, and again afterwards, so that
// the next reader starts at the first byte.
std::expected<std::string, std::string> file_sha256(File& file) {
    if (auto r = file.seek_to_start(); !r) return std::unexpected(r.error());
    platform::crypto::Sha256 hash;
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        auto n = file.read(buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        // Only the first *n bytes count: the last block is usually shorter than the buffer, whose
        // rest still holds bytes of the block before.
        hash.update(std::span<const std::uint8_t>(buffer.data(), *n));
    }
    if (auto r = file.seek_to_start(); !r) return std::unexpected(r.error());
    auto digest = hash.finish();
    return platform::crypto::to_hex(digest);
}

// The two digests are compared as plain text, so the anchor has to be written in the very form the
// service returns, letter case included.
std::expected<void, std::string> verify_publisher_signature(const System& sys, const std::string& path) {
    auto key = sys.os->signer_public_key_sha256(path);
    if (!key) return std::unexpected(key.error());
    if (*key != sys.anchors.publisher_key_sha256)
        return std::unexpected(error("Package publisher key is not trusted for NUV"));
    return {};
}

std::expected<void, std::string> msi_status(std::uint32_t status) {
    if (status == 0) return {};
    return std::unexpected(uos::installer_status_text(status));
}

std::expected<std::string, std::string> msi_property(const System& sys, uos::PackageDatabase& db,
                                                     const std::string& name) {
    auto value = sys.os->package_property(db, name);
    if (!value) return std::unexpected(value.error().text);
    return *value;
}

std::expected<void, std::string> verify_msi_identity(const System& sys, const std::string& path,
                                                     const std::string& version, const std::string& target) {
    if (auto r = verify_publisher_signature(sys, path); !r) return r;
    auto db = sys.os->open_package(path);
    if (!db) return std::unexpected(db.error().text);
    static const std::string kMismatch = "MSI identity, version or installation scope differs from NUV";
    struct Check {
        const char* name;
        std::function<bool(const std::string&)> accepts;
    };
    // The table is walked in order and the first difference ends the check with one shared text.
    // An upgrade code is 38 characters with its braces, and its hexadecimal letters may differ in
    // case. ALLUSERS must be "1", which is a per-machine installation.
    const Check checks[] = {
        {"UpgradeCode",
         [&](const std::string& v) { return v.size() == 38 && equal_ignoring_ascii_case(v, sys.anchors.upgrade_code); }},
        {"ProductVersion", [&](const std::string& v) { return v == version; }},
        {"ALLUSERS", [](const std::string& v) { return v == "1"; }},
        {"Manufacturer", [&](const std::string& v) { return v == sys.anchors.maker_company_name; }},
        {"ProductName", [](const std::string& v) { return v == kProductName; }},
    };
    for (const auto& check : checks) {
        auto value = msi_property(sys, **db, check.name);
        if (!value) return std::unexpected(value.error());
        if (!check.accepts(*value)) return std::unexpected(kMismatch);
    }
    auto template_text = sys.os->package_template(**db);
    if (!template_text) return std::unexpected(template_text.error().text);
    const PlatformRow* row = nullptr;
    for (const auto& r : kPlatforms)
        if (r.target == target) row = &r;
    // An unknown target is an error of its own, so a new architecture needs a row in kPlatforms
    // before its packages can pass.
    if (!row) return std::unexpected(error("Unsupported MSI target"));
    std::string_view first = *template_text;
    // The template lists the platform, then languages after a semicolon: "x64;1033" is cut to
    // "x64". Without a semicolon, find returns npos and the whole text is compared.
    first = first.substr(0, first.find(';'));
    if (!equal_ignoring_ascii_case(first, row->template_platform))
        return std::unexpected(error("MSI architecture differs from signed metadata"));
    return {};
}

std::expected<std::string, std::string> product_info(const System& sys, const std::string& product,
                                                     const std::string& attribute) {
    auto value = sys.os->product_info(product, attribute);
    if (!value) return std::unexpected(value.error().text);
    return *value;
}

// Walks the products that share the upgrade code and keeps those that are installed per machine,
// carry the expected name and publisher, and have the editor component on the local disk. A
// product that merely does not match is skipped, but a property that cannot be read ends the
// search with an error.
std::expected<InstalledProduct, std::string> find_installed_product(const System& sys) {
    constexpr std::uint32_t kMaxRelatedProducts = 32;
    std::vector<InstalledProduct> found;
    for (std::uint32_t index = 0; index < kMaxRelatedProducts; ++index) {
        auto product = sys.os->related_product(sys.anchors.upgrade_code, index);
        if (!product) {
            // The list can end in two ways, with this status or with an empty value below. Any
            // other status is a real failure and must not pass for the end of the list.
            if (product.error().status == uos::kInstallerNoMoreItems) break;
            return std::unexpected(product.error().text);
        }
        if (!*product) break;
        const std::string& code = **product;
        auto assignment = product_info(sys, code, "AssignmentType");
        if (!assignment) return std::unexpected(assignment.error());
        // Assignment type "1" marks a per-machine installation; per-user ones are passed over.
        if (*assignment != "1") continue;
        auto name = product_info(sys, code, "ProductName");
        if (!name) return std::unexpected(name.error());
        if (*name != kProductName) continue;
        auto publisher = product_info(sys, code, "Publisher");
        if (!publisher) return std::unexpected(publisher.error());
        if (*publisher != sys.anchors.maker_company_name) continue;
        auto component = sys.os->component_path(code, sys.anchors.editor_component_code);
        // Unlike the property reads above, a failed component lookup only skips the product.
        if (!component || component->install_state != uos::kInstallStateLocal) continue;
        auto canonical = sys.os->canonical_path(component->path);
        if (!canonical) return std::unexpected(canonical.error());
        auto version = product_info(sys, code, "VersionString");
        if (!version) return std::unexpected(version.error());
        found.push_back({std::move(*canonical), std::move(*version)});
    }
    // Zero and several matches are both refused: with two there would be no telling which
    // installation to update.
    if (found.size() != 1)
        return std::unexpected(error(
            "Install the direct NUV MSI before using automatic installation (portable/Store builds are separate)"));
    return std::move(found.front());
}

std::expected<void, std::string> verify_installed_exe_version(const System& sys, const std::string& path,
                                                              const std::string& version) {
    auto file_version = sys.os->file_version(path);
    if (!file_version) return std::unexpected(file_version.error().text);
    if (*file_version != version + ".0")
        return std::unexpected(error("Installed executable version differs from the confirmed MSI version"));
    return {};
}

// The prefix has 11 characters, so only names of 43 pass. Upper-case digits are refused.
bool is_staging_folder_name(std::string_view name) {
    if (name.size() != kStagingPrefix.size() + 32 || !name.starts_with(kStagingPrefix)) return false;
    for (char c : name.substr(kStagingPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The access rules are given at creation, so the folder never exists with rights inherited from
// its parent. The name has to keep the form is_staging_folder_name accepts, or the folder would
// not be recognised as a staging folder later.
std::expected<StagingFolder, std::string> create_protected_staging_dir(const System& sys, const std::string& parent) {
    std::string name = std::string(kStagingPrefix) + platform::crypto::random_hex(16);
    std::string path = platform::os::join_path(parent, name, PathFlavor::Windows);
    if (auto r = sys.os->create_folder_with_sddl(path, std::string(kStagingSddl)); !r)
        return std::unexpected(r.error());
    // Opened without following links and then checked, so the handle returned belongs to a real
    // folder and not to a link's target.
    auto folder = sys.os->open_folder_no_follow(path);
    if (!folder) return std::unexpected(folder.error());
    if (folder->attributes.reparse_point) return std::unexpected(error("Staging directory is a reparse point"));
    return StagingFolder{std::move(path), std::move(folder->handle)};
}

// Opens each folder above the path, innermost first: for "C:\A\B\x.exe" that is "C:\A\B", then
// "C:\A", and on upwards until parent_path yields nothing. One reparse point anywhere fails the
// whole call, and the handles gathered so far are released.
std::expected<DirectoryChain, std::string> hold_parent_chain(const System& sys, const std::string& path) {
    auto parent = platform::os::parent_path(path, PathFlavor::Windows);
    if (!parent || parent->empty()) return std::unexpected(error("Missing local parent"));
    DirectoryChain chain;
    std::optional<std::string> folder = std::move(parent);
    while (folder && !folder->empty()) {
        auto held = sys.os->open_folder_no_follow(*folder);
        if (!held) return std::unexpected(held.error());
        if (held->attributes.reparse_point)
            return std::unexpected(error("Update installation path contains a reparse point"));
        chain.push_back(std::move(held->handle));
        folder = platform::os::parent_path(*folder, PathFlavor::Windows);
    }
    return chain;
}

std::expected<std::string, std::string> installed_helper_path(const std::string& editor_executable) {
    auto parent = platform::os::parent_path(editor_executable, PathFlavor::Windows);
    if (!parent || parent->empty()) return std::unexpected(error("Missing installation directory"));
    return platform::os::join_path(*parent, kHelperFileName, PathFlavor::Windows);
}

// A missing, empty or overlong answer gives the same error. 32767 is the longest path length
// Windows supports.
std::expected<std::string, std::string> system_folder(const System& sys, Folder which) {
    auto folder = which == Folder::Windows ? sys.os->windows_folder() : sys.os->system_folder();
    if (!folder || folder->empty() || folder->size() > 32767)
        return std::unexpected(error("System directory is unavailable"));
    return *folder;
}

// "{ab-12}" becomes "Global\NUV-AB-12-update". Upper-casing makes differently written codes meet
// in one lock, and the "Global\" prefix makes the name visible across login sessions.
std::string updater_mutex_name(std::string_view upgrade_code) {
    std::string name = "Global\\NUV-";
    for (char c : upgrade_code)
        if (c != '{' && c != '}') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + "-update";
}

std::expected<std::unique_ptr<Held>, std::string> acquire_updater_mutex(const System& sys) {
    auto result = sys.os->create_machine_mutex(updater_mutex_name(sys.anchors.upgrade_code), std::string(kMutexSddl));
    if (!result) return std::unexpected(result.error());
    // There is no waiting: when the mutex exists already, the handle just obtained is dropped on
    // return and the caller gets the error.
    if (result->already_existed) return std::unexpected(error("Another NUV updater is already running"));
    return std::move(result->handle);
}

std::expected<std::unique_ptr<Process>, std::string> open_process(const System& sys, std::uint32_t pid) {
    return sys.os->open_process(pid);
}

std::expected<std::string, std::string> process_image_path(const System& sys, Process& process) {
    return sys.os->process_image_path(process);
}

std::expected<bool, std::string> is_process_elevated(const System& sys, Process& process) {
    return sys.os->is_process_elevated(process);
}

// The parts are joined by single spaces without quoting, so the transaction must not contain
// spaces or quotes.
std::string elevate_parameters(std::uint16_t port, std::string_view transaction, std::uint32_t pid) {
    return "--elevate " + std::to_string(port) + " " + std::string(transaction) + " " + std::to_string(pid);
}

std::expected<std::unique_ptr<Process>, std::string> start_elevated_helper(const System& sys,
                                                                          const std::string& helper,
                                                                          std::uint16_t port,
                                                                          const std::string& transaction,
                                                                          std::uint32_t pid) {
    return sys.os->start_elevated(helper, elevate_parameters(port, transaction, pid));
}

}  // namespace native
