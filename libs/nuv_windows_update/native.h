// Checks that decide whether an installer package, an executable or an
// installation may be trusted, and the protected staging folder, folder-chain
// hold, machine-wide updater lock and process queries of the update chain.
// Every operation runs on the operating-system services it is given and
// returns its result or the text to show.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/update_os/update_os.h"

namespace native {

using platform::update_os::File;
using platform::update_os::Held;
using platform::update_os::Process;
using platform::update_os::Services;

// The values that prove a package or an executable to be the product's own.
struct TrustAnchors {
    std::string upgrade_code;            // UPGRADE_CODE
    std::string editor_component_code;   // EDITOR_COMPONENT_CODE
    std::string publisher_key_sha256;    // PUBLISHER_KEY_SHA256
    std::string maker_company_name;      // MAKER_COMPANY_NAME
};

// The anchors this program was built with.
TrustAnchors built_in_anchors();

inline constexpr std::string_view kProductName = "NUV";
inline constexpr std::string_view kHelperFileName = "nuv-update-helper.exe";
inline constexpr std::string_view kStagingSddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)";
inline constexpr std::string_view kMutexSddl = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
inline constexpr std::string_view kStagingPrefix = "nuv-update-";

// The services and anchors the operations run on.
struct System {
    Services* os = nullptr;
    TrustAnchors anchors;
};

struct InstalledProduct {
    std::string executable;  // canonical path of the installed editor
    std::string version;     // VersionString as the installer reports it
    bool operator==(const InstalledProduct&) const = default;
};

struct StagingFolder {
    std::string path;
    std::unique_ptr<Held> handle;
};

using DirectoryChain = std::vector<std::unique_ptr<Held>>;

enum class Folder { Windows, System };

// A plain absolute local-drive path without a stream name ("\\?\" allowed).
bool is_local_drive_path(std::string_view path);

std::expected<std::unique_ptr<File>, std::string> open_update_file(const System& sys, const std::string& path);
std::expected<std::string, std::string> file_sha256(File& file);
std::expected<void, std::string> verify_publisher_signature(const System& sys, const std::string& path);
std::expected<void, std::string> verify_msi_identity(const System& sys, const std::string& path,
                                                     const std::string& version, const std::string& target);
std::expected<std::string, std::string> msi_property(const System& sys, platform::update_os::PackageDatabase& db,
                                                     const std::string& name);
std::expected<void, std::string> msi_status(std::uint32_t status);
std::expected<InstalledProduct, std::string> find_installed_product(const System& sys);
std::expected<std::string, std::string> product_info(const System& sys, const std::string& product,
                                                     const std::string& attribute);
std::expected<void, std::string> verify_installed_exe_version(const System& sys, const std::string& path,
                                                              const std::string& version);

std::expected<StagingFolder, std::string> create_protected_staging_dir(const System& sys, const std::string& parent);
// The name of a staging folder: "nuv-update-" + 32 lower-case hexadecimal digits.
bool is_staging_folder_name(std::string_view name);
std::expected<DirectoryChain, std::string> hold_parent_chain(const System& sys, const std::string& path);
std::expected<std::string, std::string> installed_helper_path(const std::string& editor_executable);
std::expected<std::string, std::string> system_folder(const System& sys, Folder which);
// "Global\NUV-" + the upgrade code without braces, upper case, + "-update".
std::string updater_mutex_name(std::string_view upgrade_code);
std::expected<std::unique_ptr<Held>, std::string> acquire_updater_mutex(const System& sys);
std::expected<std::unique_ptr<Process>, std::string> open_process(const System& sys, std::uint32_t pid);
std::expected<std::string, std::string> process_image_path(const System& sys, Process& process);
std::expected<bool, std::string> is_process_elevated(const System& sys, Process& process);
// "--elevate <port> <transaction> <pid>".
std::string elevate_parameters(std::uint16_t port, std::string_view transaction, std::uint32_t pid);
std::expected<std::unique_ptr<Process>, std::string> start_elevated_helper(const System& sys,
                                                                          const std::string& helper,
                                                                          std::uint16_t port,
                                                                          const std::string& transaction,
                                                                          std::uint32_t pid);

}  // namespace native
