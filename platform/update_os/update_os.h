// The operating-system services of the direct update chain: elevation, the
// installer's package and product database, code signatures, protected
// folders, the machine-wide updater lock, process queries and the files the
// chain checks and copies. Paths are Windows paths ("C:\...").
//
// Only a Windows build has a real implementation. Elsewhere `system_services`
// answers every call with `kNotAvailable`, and tests use the scripted machine
// of fake_update_os.h.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::update_os {

inline constexpr std::string_view kNotAvailable =
    "Automatic installation is not available in this build of NUV; download the installer instead";
inline constexpr std::string_view kElevationCanceled = "Windows administrator permission was canceled";
inline constexpr std::string_view kProcessNotCreated = "Windows updater process was not created";

// Windows Installer status codes the callers tell apart.
inline constexpr std::uint32_t kInstallerNoMoreItems = 259;
inline constexpr int kInstallStateLocal = 3;

// "Windows Installer API failed (" + status + ")".
std::string installer_status_text(std::uint32_t status);

// The system's message for an error number + " (os error " + number + ")".
std::string system_error_text(int code);

// A failed installer call: its status, and the text to show.
struct InstallerError {
    std::uint32_t status = 0;
    std::string text;
};

// An open file: read access, others may only read; a link is not followed.
class File {
public:
    virtual ~File() = default;
    // Reads up to out.size() bytes at the current position; 0 at the end.
    virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) = 0;
    virtual std::expected<void, std::string> seek_to_start() = 0;
    virtual std::expected<std::uint64_t, std::string> size() = 0;
};

// A new file opened for writing.
class NewFile {
public:
    virtual ~NewFile() = default;
    virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
    // Flushes to the disk and closes.
    virtual std::expected<void, std::string> finish() = 0;
};

// Something held open until the object goes away (a folder, the mutex).
class Held {
public:
    virtual ~Held() = default;
};

class Process {
public:
    virtual ~Process() = default;
    virtual std::uint32_t id() const = 0;
};

struct FileAttributes {
    bool directory = false;
    bool reparse_point = false;
};

struct OpenedFile {
    std::unique_ptr<File> file;
    FileAttributes attributes;
};

struct OpenedFolder {
    std::unique_ptr<Held> handle;
    FileAttributes attributes;
};

struct ComponentPath {
    int install_state = 0;
    std::string path;
};

struct MutexResult {
    std::unique_ptr<Held> handle;
    bool already_existed = false;
};

// One argument of a started program: quoted by the usual Windows rules, or
// (raw) inserted into the command line exactly as given.
struct Argument {
    std::string text;
    bool raw = false;
};

// The command line of a started program: the program and each argument
// quoted by the usual Windows rules when needed (blanks, tabs, line breaks,
// quotes or an empty text), raw arguments inserted exactly as given.
struct StartRequest;
std::string windows_command_line(const StartRequest& request);

struct StartRequest {
    std::string program;
    std::vector<Argument> arguments;
    std::optional<std::string> working_directory;
    // Standard streams connected to nothing (else inherited).
    bool detach_streams = true;
    // Created without a console window.
    bool no_window = true;
};

// An open package database of the Windows Installer.
class PackageDatabase {
public:
    virtual ~PackageDatabase() = default;
};

class Services {
public:
    virtual ~Services() = default;

    // This process.
    virtual std::uint32_t current_process_id() = 0;
    virtual std::expected<std::string, std::string> current_executable_path() = 0;
    virtual std::optional<std::string> environment_variable(const std::string& name) = 0;
    virtual std::expected<void, std::string> notify_file_associations_changed() = 0;

    // Processes.
    virtual std::expected<std::unique_ptr<Process>, std::string> open_process(std::uint32_t pid) = 0;
    virtual std::expected<std::string, std::string> process_image_path(Process& process) = 0;  // canonical
    virtual std::expected<bool, std::string> is_process_elevated(Process& process) = 0;
    // True when the process ended within `timeout_ms` (no limit when absent).
    virtual std::expected<bool, std::string> wait_process(Process& process,
                                                          std::optional<std::uint32_t> timeout_ms) = 0;
    virtual std::expected<std::uint32_t, std::string> exit_code(Process& process) = 0;
    // Ends the process at once with `exit_code`; wait_process tells when it is gone.
    virtual std::expected<void, std::string> terminate_process(Process& process, std::uint32_t exit_code) = 0;
    // The elevation prompt ("runas"); texts kElevationCanceled, kProcessNotCreated.
    virtual std::expected<std::unique_ptr<Process>, std::string> start_elevated(const std::string& program,
                                                                               const std::string& parameters) = 0;
    virtual std::expected<std::unique_ptr<Process>, std::string> start_process(const StartRequest& request) = 0;

    // Files and folders.
    virtual std::expected<OpenedFile, std::string> open_shared_read_no_follow(const std::string& path) = 0;
    virtual std::expected<std::string, std::string> canonical_path(const std::string& path) = 0;
    // Opened without delete sharing: the folder can be neither deleted nor moved meanwhile.
    virtual std::expected<OpenedFolder, std::string> open_folder_no_follow(const std::string& path) = 0;
    virtual std::expected<void, std::string> create_folder_with_sddl(const std::string& path,
                                                                     const std::string& sddl) = 0;
    virtual std::expected<void, std::string> create_folders(const std::string& path) = 0;
    virtual std::expected<std::unique_ptr<NewFile>, std::string> create_new_file(const std::string& path) = 0;
    virtual std::expected<void, std::string> write_file(const std::string& path, std::string_view bytes) = 0;
    virtual bool file_exists(const std::string& path) = 0;
    virtual std::expected<void, std::string> remove_file(const std::string& path) = 0;
    virtual std::expected<void, std::string> rename_replacing(const std::string& from, const std::string& to) = 0;
    virtual std::expected<std::vector<std::string>, std::string> list_folder(const std::string& path) = 0;
    virtual std::expected<void, std::string> remove_tree(const std::string& path) = 0;

    // The system.
    virtual std::expected<std::string, std::string> windows_folder() = 0;
    virtual std::expected<std::string, std::string> system_folder() = 0;
    // "major.minor.build".
    virtual std::expected<std::string, std::string> os_version() = 0;
    virtual std::expected<MutexResult, std::string> create_machine_mutex(const std::string& name,
                                                                         const std::string& sddl) = 0;

    // Code signatures: the SHA-256 of the first signer's public key (64
    // lower-case hexadecimal digits) once the signature itself is accepted.
    virtual std::expected<std::string, std::string> signer_public_key_sha256(const std::string& path) = 0;

    // The Windows Installer.
    virtual std::expected<std::unique_ptr<PackageDatabase>, InstallerError> open_package(const std::string& path) = 0;
    virtual std::expected<std::string, InstallerError> package_property(PackageDatabase& db,
                                                                       const std::string& name) = 0;
    virtual std::expected<std::string, InstallerError> package_template(PackageDatabase& db) = 0;
    // Product code at `index`, or nullopt when there are no more.
    virtual std::expected<std::optional<std::string>, InstallerError> related_product(
        const std::string& upgrade_code, std::uint32_t index) = 0;
    virtual std::expected<std::string, InstallerError> product_info(const std::string& product,
                                                                   const std::string& attribute) = 0;
    virtual std::expected<ComponentPath, InstallerError> component_path(const std::string& product,
                                                                       const std::string& component) = 0;
    virtual std::expected<std::string, InstallerError> file_version(const std::string& path) = 0;
};

// The services of the running system: on Linux every call fails with kNotAvailable.
Services& system_services();

}  // namespace platform::update_os
