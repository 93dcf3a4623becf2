// A scripted machine for tests of the update chain: Windows paths map to a
// folder on the local disk ("C:\x" -> <root>/C/x), processes are entries in a
// table (the test runs their programs on threads), and the installer's
// package and product database, code signatures and elevation follow the
// script. Package identities and signatures follow a file's content (its
// SHA-256), so a byte copy keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/update_os/update_os.h"

namespace platform::update_os::fake {

struct ProductRecord {
    std::string upgrade_code;
    std::string product_code;
    std::string assignment_type = "1";
    std::string product_name = "NUV";
    std::string publisher;
    std::string component_code;
    int component_state = kInstallStateLocal;
    std::string executable;  // as the installer reports the component path
    std::string version;
};

struct PackageRecord {
    std::map<std::string, std::string> properties;
    std::string template_text;
};

struct StartedProgram {
    std::uint32_t pid = 0;
    StartRequest request;
    bool elevated = false;
};

class Machine {
public:
    // `root` is an existing folder on the local disk.
    explicit Machine(std::string root);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The local path behind a Windows path (with or without "\\?\").
    std::string host_path(const std::string& windows_path) const;

    // Processes.
    std::uint32_t add_process(const std::string& image, bool elevated);
    void end_process(std::uint32_t pid, std::uint32_t exit_code = 0);
    bool has_ended(std::uint32_t pid) const;
    // Ended by another process's terminate_process.
    bool was_terminated(std::uint32_t pid) const;
    std::unique_ptr<Services> services_for(std::uint32_t pid);

    // Script. Set these before the chain runs.
    void set_products(std::vector<ProductRecord> products);
    void add_package(const std::string& content_sha256, PackageRecord record);
    void sign(const std::string& content_sha256, const std::string& publisher_key_sha256);
    void set_file_version(const std::string& windows_path, const std::string& version);
    void set_environment(const std::string& name, const std::string& value);
    void set_elevation_granted(bool granted);
    void set_os_version(const std::string& version);
    // Runs for each program the chain starts (other than the installer):
    // the pid of its new process, its program and arguments.
    void on_start(std::function<void(const StartedProgram&)> hook);
    // Runs the installer: given its start request, returns the exit code.
    void on_installer(std::function<std::uint32_t(const StartRequest&)> hook);

    // What happened.
    std::vector<StartedProgram> started() const;
    std::optional<std::string> folder_sddl(const std::string& windows_path) const;
    bool mutex_held(const std::string& name) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::update_os::fake
