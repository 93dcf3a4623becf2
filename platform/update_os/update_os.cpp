/*
 * Builds the error texts and the command line of the update chain, and supplies the services
 * object of a build that can't install. windows_command_line passes the program and each argument
 * that isn't raw through append_quoted, so that a program splitting the line by the usual rules
 * gets the same arguments back. The services object has no state: its calls fail with
 * kNotAvailable, apart from a few that have no error to return or nothing to do. system_services
 * hands out one shared instance of it.
 */
#include "platform/update_os/update_os.h"

#include <cerrno>
#include <cstring>

namespace platform::update_os {

std::string installer_status_text(std::uint32_t status) {
    return "Windows Installer API failed (" + std::to_string(status) + ")";
}

// Takes errno values, as strerror does. Trailing blanks and line breaks are cut so that the suffix
// follows directly: 2 gives "No such file or directory (os error 2)" on Linux.
std::string system_error_text(int code) {
    std::string message = std::strerror(code);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

namespace {

// An argument without blanks or quotes goes in unchanged, backslashes included, as a backslash is
// special only in front of a quote. An empty argument must still be written as a pair of quotes,
// or it would vanish from the line.
void append_quoted(std::string& out, std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        out += arg;
        return;
    }
    out += '"';
    // Counts the backslashes read but not yet written, because how many to write depends on the
    // character after them.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped;
        // elsewhere they stand for themselves.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
}

}  // namespace

std::string windows_command_line(const StartRequest& request) {
    std::string out;
    append_quoted(out, request.program);
    for (const auto& arg : request.arguments) {
        out += ' ';
        // Raw text must bring its own quotes, as in INSTALLFOLDER="C:\Program Files\NUV", where
        // they start after the equals sign.
        if (arg.raw)
            out += arg.text;
        else
            append_quoted(out, arg.text);
    }
    return out;
}

namespace {

// This build has no Windows Installer, Authenticode or elevation: every
// service says so, and the update chain stops at its first step.
class UnavailableServices final : public Services {
    template <class T>
    static std::expected<T, std::string> no() {
        return std::unexpected(std::string(kNotAvailable));
    }
    template <class T>
    static std::expected<T, InstallerError> no_installer() {
        // The status 1 differs from kInstallerNoMoreItems, so a caller can't take it for the end
        // of a list.
        return std::unexpected(InstallerError{1, std::string(kNotAvailable)});
    }

public:
    // The return type has no room for an error, so the answer is 0; likewise environment_variable
    // reports an unset variable and file_exists a missing file.
    std::uint32_t current_process_id() override { return 0; }
    std::expected<std::string, std::string> current_executable_path() override { return no<std::string>(); }
    std::optional<std::string> environment_variable(const std::string&) override { return std::nullopt; }
    // No shell here keeps a cache of file associations: nothing to tell.
    std::expected<void, std::string> notify_file_associations_changed() override { return {}; }
    std::expected<std::unique_ptr<Process>, std::string> open_process(std::uint32_t) override {
        return no<std::unique_ptr<Process>>();
    }
    std::expected<std::string, std::string> process_image_path(Process&) override { return no<std::string>(); }
    std::expected<bool, std::string> is_process_elevated(Process&) override { return no<bool>(); }
    std::expected<bool, std::string> wait_process(Process&, std::optional<std::uint32_t>) override {
        return no<bool>();
    }
    std::expected<std::uint32_t, std::string> exit_code(Process&) override { return no<std::uint32_t>(); }
    std::expected<void, std::string> terminate_process(Process&, std::uint32_t) override { return no<void>(); }
    std::expected<std::unique_ptr<Process>, std::string> start_elevated(const std::string&,
                                                                       const std::string&) override {
        return no<std::unique_ptr<Process>>();
    }
    std::expected<std::unique_ptr<Process>, std::string> start_process(const StartRequest&) override {
        return no<std::unique_ptr<Process>>();
    }
    std::expected<OpenedFile, std::string> open_shared_read_no_follow(const std::string&) override {
        return no<OpenedFile>();
    }
    std::expected<std::string, std::string> canonical_path(const std::string&) override { return no<std::string>(); }
    std::expected<OpenedFolder, std::string> open_folder_no_follow(const std::string&) override {
        return no<OpenedFolder>();
    }
    std::expected<void, std::string> create_folder_with_sddl(const std::string&, const std::string&) override {
        return no<void>();
    }
    std::expected<void, std::string> create_folders(const std::string&) override { return no<void>(); }
    std::expected<std::unique_ptr<NewFile>, std::string> create_new_file(const std::string&) override {
        return no<std::unique_ptr<NewFile>>();
    }
    std::expected<void, std::string> write_file(const std::string&, std::string_view) override { return no<void>(); }
    bool file_exists(const std::string&) override { return false; }
    std::expected<void, std::string> remove_file(const std::string&) override { return no<void>(); }
    std::expected<void, std::string> rename_replacing(const std::string&, const std::string&) override {
        return no<void>();
    }
    std::expected<std::vector<std::string>, std::string> list_folder(const std::string&) override {
        return no<std::vector<std::string>>();
    }
    std::expected<void, std::string> remove_tree(const std::string&) override { return no<void>(); }
    std::expected<std::string, std::string> windows_folder() override { return no<std::string>(); }
    std::expected<std::string, std::string> system_folder() override { return no<std::string>(); }
    std::expected<std::string, std::string> os_version() override { return no<std::string>(); }
    std::expected<MutexResult, std::string> create_machine_mutex(const std::string&, const std::string&) override {
        return no<MutexResult>();
    }
    std::expected<std::string, std::string> signer_public_key_sha256(const std::string&) override {
        return no<std::string>();
    }
    std::expected<std::unique_ptr<PackageDatabase>, InstallerError> open_package(const std::string&) override {
        return no_installer<std::unique_ptr<PackageDatabase>>();
    }
    std::expected<std::string, InstallerError> package_property(PackageDatabase&, const std::string&) override {
        return no_installer<std::string>();
    }
    std::expected<std::string, InstallerError> package_template(PackageDatabase&) override {
        return no_installer<std::string>();
    }
    std::expected<std::optional<std::string>, InstallerError> related_product(const std::string&,
                                                                              std::uint32_t) override {
        // An error and not nullopt, which would tell the caller that there are no more related
        // products.
        return no_installer<std::optional<std::string>>();
    }
    std::expected<std::string, InstallerError> product_info(const std::string&, const std::string&) override {
        return no_installer<std::string>();
    }
    std::expected<ComponentPath, InstallerError> component_path(const std::string&, const std::string&) override {
        return no_installer<ComponentPath>();
    }
    std::expected<std::string, InstallerError> file_version(const std::string&) override {
        return no_installer<std::string>();
    }
};

}  // namespace

Services& system_services() {
    // Built on the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so callers may hold the reference and must not delete it.
    static UnavailableServices services;
    return services;
}

}  // namespace platform::update_os
