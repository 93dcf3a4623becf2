/*
 * Simulates the process, file, installer and signature services of a Windows machine in memory,
 * with a POSIX host folder standing in for its drives. Machine holds one mutex-guarded State and
 * hands out a Services object per simulated process; these objects share that State, so a change
 * made through one shows up in the others and in Machine's query methods. File calls turn a
 * Windows path into a host path and then use real file system calls, while processes, products,
 * signatures and versions are looked up in State. Register a process with add_process before
 * calling services_for with its id. Installed hooks run without the lock, so they can call back
 * into Machine.
 */
#include "platform/update_os/fake_update_os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/crypto/crypto.h"

namespace platform::update_os::fake {

namespace fs = std::filesystem;

// One simulated process. Entries stay in the table after the process ends, so an id that was
// handed out once keeps resolving to its image and exit code.
struct ProcessEntry {
    std::string image;
    bool elevated = false;
    bool ended = false;
    // Stays 0 until the process ends, so a reader has to look at ended to tell a running process
    // from one that finished with 0.
    std::uint32_t exit_code = 0;
    // Set just by terminate_process on a process that was still running; a process ended through
    // Machine::end_process keeps false.
    bool terminated = false;
};

// The data shared by Machine and its services through shared_ptr, so services and held mutexes
// remain usable after the Machine object is gone. The mutex is not recursive: code that holds it
// must not call a method that locks it again.
struct Machine::State {
    // Written once in the Machine constructor and constant from then on, which is why path mapping
    // reads it without the lock.
    std::string root;
    mutable std::mutex mutex;
    // Shared by waiters on different processes, so each state change uses notify_all and each
    // waiter checks its own process again.
    std::condition_variable ended;
    std::map<std::uint32_t, ProcessEntry> processes;
    std::uint32_t next_pid = 1000;
    std::vector<ProductRecord> products;
    // Keyed by the SHA-256 hex digest of the file content, as signatures is. A copied or renamed
    // file keeps its record, and a file with one changed byte has none.
    std::map<std::string, PackageRecord> packages;
    std::map<std::string, std::string> signatures;
    // Keyed by the result of normal_drive_path, as sddl is, so that c:/a/b and C:\a\b reach the
    // same entry.
    std::map<std::string, std::string> file_versions;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> sddl;
    std::set<std::string> mutexes;
    bool elevation_granted = true;
    std::string os_version = "10.0.26100";
    std::function<void(const StartedProgram&)> on_start;
    std::function<std::uint32_t(const StartRequest&)> on_installer;
    std::vector<StartedProgram> started;
};

namespace {

using StatePtr = std::shared_ptr<Machine::State>;

std::string errno_text(int code) { return system_error_text(code); }

std::string strip_verbatim(const std::string& path) {
    return path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
}

// "C:\a\.\b\\" -> "C:\a\b" (upper-case drive letter); empty when not a drive path.
std::string normal_drive_path(const std::string& windows_path) {
    std::string p = strip_verbatim(windows_path);
    // At least a drive letter, a colon and a separator are required, so relative paths, C: alone
    // and UNC paths give an empty result.
    if (p.size() < 3 || !std::isalpha(static_cast<unsigned char>(p[0])) || p[1] != ':' ||
        (p[2] != '\\' && p[2] != '/'))
        return {};
    std::string out(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
    out += ":";
    std::string name;
    auto flush = [&] {
        if (!name.empty() && name != ".") out += "\\" + name;
        name.clear();
    };
    for (size_t i = 3; i < p.size(); ++i) {
        if (p[i] == '\\' || p[i] == '/')
            flush();
        else
            name += p[i];
    }
    // The last component has no separator after it in the usual case, so it has to be flushed by
    // hand.
    flush();
    if (out.size() == 2) out += "\\";
    return out;
}

// Maps a Windows path to a file below the root, with one folder per drive letter: with root
// /tmp/m, C:\a\b becomes /tmp/m/C/a/b. Letter case is kept apart from the drive letter, so names
// match as the host file system matches them. Takes no lock, so it may be called with or without
// State's mutex held.
std::string to_host(const Machine::State& s, const std::string& windows_path) {
    std::string n = normal_drive_path(windows_path);
    // Paths that are not drive paths share this one host name instead of raising an error here;
    // the file system call that follows decides the outcome.
    if (n.empty()) return s.root + "/invalid-path";
    std::string out = s.root + "/" + n.substr(0, 1);
    for (size_t i = 2; i < n.size(); ++i) out += n[i] == '\\' ? '/' : n[i];
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Returns the lower-level key for signatures and packages: the content digest as hex. A file that
// cannot be opened gives an empty string, which differs from the digest of an empty file.
std::string sha256_of_file(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    platform::crypto::Sha256 h;
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        h.update(std::span<const std::uint8_t>(buf, static_cast<size_t>(n)));
    }
    ::close(fd);
    auto d = h.finish();
    return platform::crypto::to_hex(d);
}

// Owns the descriptor and closes it on destruction. It may hold an O_PATH descriptor for a folder
// or link, on which read fails while size still works.
class FdFile final : public File {
public:
    explicit FdFile(int fd) : fd_(fd) {}
    ~FdFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // May return fewer bytes than the span holds; 0 for a non-empty span means the end of the
    // file.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
        ssize_t n = ::read(fd_, out.data(), out.size());
        if (n < 0) return std::unexpected(errno_text(errno));
        return static_cast<std::size_t>(n);
    }
    std::expected<void, std::string> seek_to_start() override {
        if (::lseek(fd_, 0, SEEK_SET) < 0) return std::unexpected(errno_text(errno));
        return {};
    }
    std::expected<std::uint64_t, std::string> size() override {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) return std::unexpected(errno_text(errno));
        return static_cast<std::uint64_t>(st.st_size);
    }

private:
    int fd_;
};

// A file being written. The caller finishes it with finish to learn about flush and close errors;
// destroying it without finish just closes the descriptor and leaves what was written on disk.
class FdNewFile final : public NewFile {
public:
    explicit FdNewFile(int fd) : fd_(fd) {}
    ~FdNewFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        size_t done = 0;
        // write may accept part of the data, so the loop goes on from done: if 4 of 10 bytes are
        // taken, the next call offers the remaining 6.
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) return std::unexpected(errno_text(errno));
            done += static_cast<size_t>(n);
        }
        return {};
    }
    std::expected<void, std::string> finish() override {
        // If the flush fails, fd_ is left set and the destructor still closes the descriptor.
        if (::fsync(fd_) != 0) return std::unexpected(errno_text(errno));
        int fd = fd_;
        // Cleared before close so that the destructor does not close the same number again, even
        // when close reports an error. By then the number could belong to another file.
        fd_ = -1;
        if (::close(fd) != 0) return std::unexpected(errno_text(errno));
        return {};
    }

private:
    int fd_;
};

// Keeps a descriptor open for as long as the object lives. A value of -1 makes an empty holder
// whose destruction does nothing.
class HeldFd final : public Held {
public:
    explicit HeldFd(int fd) : fd_(fd) {}
    ~HeldFd() override {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
};

// Ownership of a machine-wide mutex name; destroying it frees the name. The destructor locks
// State's mutex, so it must not run while the same thread holds that lock.
class HeldMutex final : public Held {
public:
    HeldMutex(StatePtr s, std::string name) : s_(std::move(s)), name_(std::move(name)) {}
    ~HeldMutex() override {
        std::lock_guard lock(s_->mutex);
        s_->mutexes.erase(name_);
    }

private:
    StatePtr s_;
    std::string name_;
};

// A handle is just the id; image, elevation and end state are read from State at each call, so two
// handles to one process agree.
class FakeProcess final : public Process {
public:
    explicit FakeProcess(std::uint32_t pid) : pid_(pid) {}
    std::uint32_t id() const override { return pid_; }

private:
    std::uint32_t pid_;
};

// An opened package with its own copy of the record, so a later add_package for the same digest
// does not alter it.
class Database final : public PackageDatabase {
public:
    explicit Database(PackageRecord r) : record(std::move(r)) {}
    PackageRecord record;
};

// Accepts both separators: C:\Windows\System32\msiexec.exe gives msiexec.exe. A path without a
// separator is returned whole.
std::string file_name_of(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The services as seen by the process pid_. That id decides current_executable_path, whether
// started programs inherit elevation and whether a machine mutex may be created. The pid must be
// in the process table, since at throws std::out_of_range for an unknown one.
class FakeServices final : public Services {
public:
    FakeServices(StatePtr s, std::uint32_t pid) : s_(std::move(s)), pid_(pid) {}

    std::uint32_t current_process_id() override { return pid_; }
    std::expected<std::string, std::string> current_executable_path() override {
        std::lock_guard lock(s_->mutex);
        // Returns the image as it was registered, whereas process_image_path normalizes it and
        // requires the file to exist on the host.
        return s_->processes.at(pid_).image;
    }
    std::optional<std::string> environment_variable(const std::string& name) override {
        std::lock_guard lock(s_->mutex);
        auto it = s_->environment.find(name);
        if (it == s_->environment.end()) return std::nullopt;
        return it->second;
    }
    std::expected<void, std::string> notify_file_associations_changed() override { return {}; }

    std::expected<std::unique_ptr<Process>, std::string> open_process(std::uint32_t pid) override {
        std::lock_guard lock(s_->mutex);
        // Ended processes are still in the table and can be opened, so a caller may pick up an
        // exit code late.
        if (!s_->processes.contains(pid)) return std::unexpected("The parameter is incorrect. (0x80070057)");
        return std::make_unique<FakeProcess>(pid);
    }
    std::expected<std::string, std::string> process_image_path(Process& p) override {
        std::string image;
        {
            // The lock covers just the copy of the image, so the file system check in
            // canonical_path runs without it.
            std::lock_guard lock(s_->mutex);
            image = s_->processes.at(p.id()).image;
        }
        return canonical_path(image);
    }
    std::expected<bool, std::string> is_process_elevated(Process& p) override {
        std::lock_guard lock(s_->mutex);
        return s_->processes.at(p.id()).elevated;
    }
    // Returns true once the process has ended and false on timeout; without a timeout it waits as
    // long as needed.
    std::expected<bool, std::string> wait_process(Process& p, std::optional<std::uint32_t> timeout_ms) override {
        std::unique_lock lock(s_->mutex);
        // Tested under the lock before the first wait, so a process that already ended returns at
        // once and a notification sent earlier is not missed. It also filters wake-ups caused by
        // other processes.
        auto done = [&] { return s_->processes.at(p.id()).ended; };
        if (!timeout_ms) {
            s_->ended.wait(lock, done);
            return true;
        }
        return s_->ended.wait_for(lock, std::chrono::milliseconds(*timeout_ms), done);
    }
    std::expected<std::uint32_t, std::string> exit_code(Process& p) override {
        std::lock_guard lock(s_->mutex);
        return s_->processes.at(p.id()).exit_code;
    }
    std::expected<void, std::string> terminate_process(Process& p, std::uint32_t code) override {
        {
            std::lock_guard lock(s_->mutex);
            ProcessEntry& entry = s_->processes.at(p.id());
            // A process that already ended keeps its own exit code and does not count as
            // terminated; the call still succeeds.
            if (!entry.ended) {
                entry.ended = true;
                entry.exit_code = code;
                entry.terminated = true;
            }
        }
        s_->ended.notify_all();
        return {};
    }
    std::expected<std::unique_ptr<Process>, std::string> start_elevated(const std::string& program,
                                                                       const std::string& parameters) override {
        {
            std::lock_guard lock(s_->mutex);
            // A refused elevation returns before anything is launched, so no process appears and
            // on_start does not run.
            if (!s_->elevation_granted) return std::unexpected(std::string(kElevationCanceled));
        }
        StartRequest r;
        r.program = program;
        // The parameters are plain words separated by single blanks.
        size_t start = 0;
        // Splits at each blank: "a bc" gives a and bc. The comparison includes the end, so an
        // empty string yields one empty argument, and two blanks in a row yield an empty one
        // between them.
        while (start <= parameters.size()) {
            size_t blank = parameters.find(' ', start);
            if (blank == std::string::npos) blank = parameters.size();
            r.arguments.push_back({parameters.substr(start, blank - start)});
            start = blank + 1;
        }
        // Elevated whatever the calling process is. This route neither checks that the program
        // exists nor treats msiexec.exe specially, unlike start_process.
        return launch(r, true);
    }
    std::expected<std::unique_ptr<Process>, std::string> start_process(const StartRequest& request) override {
        if (!fs::exists(host(request.program))) return std::unexpected(errno_text(ENOENT));
        bool elevated;
        {
            std::lock_guard lock(s_->mutex);
            // A program started this way inherits the elevation of the process these services
            // belong to.
            elevated = s_->processes.at(pid_).elevated;
        }
        // The installer runs to completion inside this call, so the returned process has already
        // ended. Other programs go through launch and stay running until something ends them. The
        // name comparison is case-sensitive.
        if (file_name_of(request.program) == "msiexec.exe") {
            std::function<std::uint32_t(const StartRequest&)> hook;
            std::uint32_t pid;
            {
                std::lock_guard lock(s_->mutex);
                // Copied out so that the hook can run after the lock is released; a hook that
                // calls Machine methods would otherwise deadlock.
                hook = s_->on_installer;
                pid = s_->next_pid++;
                // Registered before the hook runs, so the hook already finds the installation in
                // started and its process still marked as running.
                s_->processes[pid] = {request.program, elevated, false, 0, false};
                s_->started.push_back({pid, request, elevated});
            }
            // The hook's return value becomes the exit code; without a hook the installation
            // reports 0.
            std::uint32_t code = hook ? hook(request) : 0;
            {
                std::lock_guard lock(s_->mutex);
                s_->processes[pid].ended = true;
                s_->processes[pid].exit_code = code;
            }
            s_->ended.notify_all();
            return std::make_unique<FakeProcess>(pid);
        }
        return launch(request, elevated);
    }

    // Opens the path itself, never the target of a link in its last component. The two flags
    // returned with the file tell whether it is a folder and whether it is a link, and both are
    // false for anything else.
    std::expected<OpenedFile, std::string> open_shared_read_no_follow(const std::string& path) override {
        std::string h = host(path);
        struct stat st{};
        if (::lstat(h.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
        if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) {
            // On Linux, O_PATH with O_NOFOLLOW gives a descriptor for the link itself, where a
            // plain open with O_NOFOLLOW fails with ELOOP.
            int fd = ::open(h.c_str(), O_RDONLY | O_CLOEXEC | O_PATH | O_NOFOLLOW);
            if (fd < 0) return std::unexpected(errno_text(errno));
            return OpenedFile{std::make_unique<FdFile>(fd), {S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)}};
        }
        // O_NOFOLLOW is still needed after lstat: if the name turns into a link between the two
        // calls, the open fails instead of following it.
        int fd = ::open(h.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return std::unexpected(errno_text(errno));
        return OpenedFile{std::make_unique<FdFile>(fd), {}};
    }
    // Checks that the path exists, following links, but returns its normalized spelling rather
    // than the link's target: c:/a/./b becomes \\?\C:\a\b.
    std::expected<std::string, std::string> canonical_path(const std::string& path) override {
        std::string n = normal_drive_path(path);
        if (n.empty()) return std::unexpected(errno_text(EINVAL));
        struct stat st{};
        if (::stat(host(n).c_str(), &st) != 0) return std::unexpected(errno_text(errno));
        return "\\\\?\\" + n;
    }
    // Succeeds for files and links too; the caller has to read the returned flags to find out what
    // was opened.
    std::expected<OpenedFolder, std::string> open_folder_no_follow(const std::string& path) override {
        std::string h = host(path);
        struct stat st{};
        if (::lstat(h.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
        int fd = ::open(h.c_str(), O_RDONLY | O_CLOEXEC | O_PATH | O_NOFOLLOW);
        if (fd < 0) return std::unexpected(errno_text(errno));
        return OpenedFolder{std::make_unique<HeldFd>(fd), {S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)}};
    }
    std::expected<void, std::string> create_folder_with_sddl(const std::string& path,
                                                             const std::string& sddl) override {
        // mkdir fails when the name exists or the parent is missing, so an SDDL string is recorded
        // just for a folder this call created. The host mode is 0700 whatever the string says;
        // folder_sddl reads the string back.
        if (::mkdir(host(path).c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
        std::lock_guard lock(s_->mutex);
        s_->sddl[normal_drive_path(path)] = sddl;
        return {};
    }
    std::expected<void, std::string> create_folders(const std::string& path) override {
        std::error_code ec;
        // Creates missing parents as well, and an existing folder is not an error, in contrast to
        // create_folder_with_sddl.
        fs::create_directories(host(path), ec);
        if (ec) return std::unexpected(errno_text(ec.value()));
        return {};
    }
    std::expected<std::unique_ptr<NewFile>, std::string> create_new_file(const std::string& path) override {
        // O_EXCL makes the call fail when the name exists, even as a dangling link, so an existing
        // file is not overwritten.
        int fd = ::open(host(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return std::unexpected(errno_text(errno));
        return std::make_unique<FdNewFile>(fd);
    }
    std::expected<void, std::string> write_file(const std::string& path, std::string_view bytes) override {
        int fd = ::open(host(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return std::unexpected(errno_text(errno));
        FdNewFile f(fd);
        auto w = f.write_all({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        // On a write error f closes the descriptor as it goes out of scope; the file stays behind,
        // already truncated and perhaps partly written.
        if (!w) return w;
        return f.finish();
    }
    bool file_exists(const std::string& path) override {
        struct stat st{};
        // lstat examines the name itself, so a folder or a dangling link counts as existing too.
        return ::lstat(host(path).c_str(), &st) == 0;
    }
    std::expected<void, std::string> remove_file(const std::string& path) override {
        if (::unlink(host(path).c_str()) != 0) return std::unexpected(errno_text(errno));
        return {};
    }
    std::expected<void, std::string> rename_replacing(const std::string& from, const std::string& to) override {
        // POSIX rename replaces an existing target file in one step, so the target name does not
        // disappear in between.
        if (::rename(host(from).c_str(), host(to).c_str()) != 0) return std::unexpected(errno_text(errno));
        return {};
    }
    std::expected<std::vector<std::string>, std::string> list_folder(const std::string& path) override {
        std::error_code ec;
        std::vector<std::string> names;
        for (auto it = fs::directory_iterator(host(path), ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) return std::unexpected(errno_text(ec.value()));
        // Directory iteration has no defined order; sorting gives callers the same list on each
        // run.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::expected<void, std::string> remove_tree(const std::string& path) override {
        std::error_code ec;
        // A path that does not exist is not an error here, unlike in remove_file.
        fs::remove_all(host(path), ec);
        if (ec) return std::unexpected(errno_text(ec.value()));
        return {};
    }

    std::expected<std::string, std::string> windows_folder() override { return std::string("C:\\Windows"); }
    std::expected<std::string, std::string> system_folder() override {
        return std::string("C:\\Windows\\System32");
    }
    std::expected<std::string, std::string> os_version() override {
        std::lock_guard lock(s_->mutex);
        return s_->os_version;
    }
    std::expected<MutexResult, std::string> create_machine_mutex(const std::string& name,
                                                                 const std::string&) override {
        std::lock_guard lock(s_->mutex);
        // Creating a machine mutex requires elevation, and this is checked before the name, so an
        // unelevated process gets the same error whether or not the name is taken.
        if (!s_->processes.at(pid_).elevated) return std::unexpected("Access is denied. (0x80070005)");
        // insert reports false when the name is already held. That caller gets an empty holder, so
        // dropping it does not free the name for the real owner; only the HeldMutex from the
        // successful call erases it.
        if (!s_->mutexes.insert(name).second) return MutexResult{std::make_unique<HeldFd>(-1), true};
        return MutexResult{std::make_unique<HeldMutex>(s_, name), false};
    }

    std::expected<std::string, std::string> signer_public_key_sha256(const std::string& path) override {
        // Hashed before locking, so reading a large file does not block the other services. The
        // signature belongs to the content, not the path.
        std::string digest = sha256_of_file(host(path));
        std::lock_guard lock(s_->mutex);
        auto it = s_->signatures.find(digest);
        // TRUST_E_NOSIGNATURE
        if (it == s_->signatures.end()) return std::unexpected("Authenticode verification failed (0x800b0100)");
        return it->second;
    }

    std::expected<std::unique_ptr<PackageDatabase>, InstallerError> open_package(const std::string& path) override {
        std::string digest = sha256_of_file(host(path));
        std::lock_guard lock(s_->mutex);
        auto it = s_->packages.find(digest);
        if (it == s_->packages.end()) return std::unexpected(InstallerError{1620, installer_status_text(1620)});
        // The record is copied into the handle while the lock is held, so the property and
        // template calls need no lock afterwards.
        return std::make_unique<Database>(it->second);
    }
    std::expected<std::string, InstallerError> package_property(PackageDatabase& db,
                                                               const std::string& name) override {
        // The cast is unchecked, so db must come from open_package of this implementation; the
        // same holds for package_template.
        auto& props = static_cast<Database&>(db).record.properties;
        auto it = props.find(name);
        if (it == props.end())
            return std::unexpected(InstallerError{kInstallerNoMoreItems, installer_status_text(kInstallerNoMoreItems)});
        return it->second;
    }
    std::expected<std::string, InstallerError> package_template(PackageDatabase& db) override {
        return static_cast<Database&>(db).record.template_text;
    }
    // Enumerates the products that share an upgrade code. The caller raises index from 0 until it
    // gets an empty optional, which marks the end and is not an error.
    std::expected<std::optional<std::string>, InstallerError> related_product(const std::string& upgrade_code,
                                                                              std::uint32_t index) override {
        std::lock_guard lock(s_->mutex);
        std::uint32_t seen = 0;
        for (const auto& p : s_->products) {
            if (p.upgrade_code != upgrade_code) continue;
            // seen counts matches, not list positions: with upgrade codes X, Y, X, index 1 for X
            // skips Y and returns the third product.
            if (seen++ == index) return std::optional<std::string>(p.product_code);
        }
        return std::optional<std::string>();
    }
    std::expected<std::string, InstallerError> product_info(const std::string& product,
                                                           const std::string& attribute) override {
        std::lock_guard lock(s_->mutex);
        for (const auto& p : s_->products) {
            if (p.product_code != product) continue;
            if (attribute == "AssignmentType") return p.assignment_type;
            if (attribute == "ProductName") return p.product_name;
            if (attribute == "Publisher") return p.publisher;
            if (attribute == "VersionString") return p.version;
            // An unknown attribute of a known product ends the search and gives the same error as
            // an unknown product.
            break;
        }
        return std::unexpected(InstallerError{1605, installer_status_text(1605)});
    }
    std::expected<ComponentPath, InstallerError> component_path(const std::string& product,
                                                               const std::string& component) override {
        std::lock_guard lock(s_->mutex);
        for (const auto& p : s_->products)
            if (p.product_code == product && p.component_code == component)
                return ComponentPath{p.component_state, p.executable};
        // An unknown pair is reported as state -1 with an empty path, not as an error.
        return ComponentPath{-1, {}};
    }
    std::expected<std::string, InstallerError> file_version(const std::string& path) override {
        std::lock_guard lock(s_->mutex);
        auto it = s_->file_versions.find(normal_drive_path(path));
        if (it == s_->file_versions.end()) return std::unexpected(InstallerError{1006, installer_status_text(1006)});
        return it->second;
    }

private:
    std::string host(const std::string& path) const { return to_host(*s_, path); }

    // Registers a running process, records the start and then calls the on_start hook. The process
    // stays running until the hook or the test calls end_process, or a service terminates it.
    std::expected<std::unique_ptr<Process>, std::string> launch(const StartRequest& request, bool elevated) {
        StartedProgram started;
        std::function<void(const StartedProgram&)> hook;
        {
            std::lock_guard lock(s_->mutex);
            // The record is a local copy, so the hook can use it without the lock while other
            // threads add to the started list.
            started = {s_->next_pid++, request, elevated};
            s_->processes[started.pid] = {request.program, elevated, false, 0, false};
            s_->started.push_back(started);
            hook = s_->on_start;
        }
        if (hook) hook(started);
        return std::make_unique<FakeProcess>(started.pid);
    }

    StatePtr s_;
    std::uint32_t pid_;
};

}  // namespace

Machine::Machine(std::string root) : state_(std::make_shared<State>()) { state_->root = std::move(root); }
Machine::~Machine() = default;

std::string Machine::host_path(const std::string& windows_path) const { return to_host(*state_, windows_path); }

// Ids rise from 1000 and come from the same counter as started programs, so they do not collide.
std::uint32_t Machine::add_process(const std::string& image, bool elevated) {
    std::lock_guard lock(state_->mutex);
    std::uint32_t pid = state_->next_pid++;
    state_->processes[pid] = {image, elevated, false, 0, false};
    return pid;
}

// Ends a process as if it had exited by itself and wakes the waiters. The pid must be known, since
// at throws otherwise. A second call overwrites the exit code.
void Machine::end_process(std::uint32_t pid, std::uint32_t exit_code) {
    {
        std::lock_guard lock(state_->mutex);
        auto& p = state_->processes.at(pid);
        p.ended = true;
        p.exit_code = exit_code;
    }
    state_->ended.notify_all();
}

bool Machine::has_ended(std::uint32_t pid) const {
    std::lock_guard lock(state_->mutex);
    return state_->processes.at(pid).ended;
}

bool Machine::was_terminated(std::uint32_t pid) const {
    std::lock_guard lock(state_->mutex);
    return state_->processes.at(pid).terminated;
}

// The pid is not checked here; an unknown one shows up later, when a call looks up its process
// entry.
std::unique_ptr<Services> Machine::services_for(std::uint32_t pid) {
    return std::make_unique<FakeServices>(state_, pid);
}

// Replaces the whole product list, whereas add_package, sign and the similar setters add or
// replace a single entry. List order matters, since related_product enumerates in it.
void Machine::set_products(std::vector<ProductRecord> products) {
    std::lock_guard lock(state_->mutex);
    state_->products = std::move(products);
}
// sha must be spelled exactly as the hex digest that sha256_of_file computes, because the lookup
// compares strings.
void Machine::add_package(const std::string& sha, PackageRecord record) {
    std::lock_guard lock(state_->mutex);
    state_->packages[sha] = std::move(record);
}
void Machine::sign(const std::string& sha, const std::string& key) {
    std::lock_guard lock(state_->mutex);
    state_->signatures[sha] = key;
}
void Machine::set_file_version(const std::string& path, const std::string& version) {
    std::lock_guard lock(state_->mutex);
    state_->file_versions[normal_drive_path(path)] = version;
}
void Machine::set_environment(const std::string& name, const std::string& value) {
    std::lock_guard lock(state_->mutex);
    state_->environment[name] = value;
}
void Machine::set_elevation_granted(bool granted) {
    std::lock_guard lock(state_->mutex);
    state_->elevation_granted = granted;
}
void Machine::set_os_version(const std::string& version) {
    std::lock_guard lock(state_->mutex);
    state_->os_version = version;
}
void Machine::on_start(std::function<void(const StartedProgram&)> hook) {
    std::lock_guard lock(state_->mutex);
    state_->on_start = std::move(hook);
}
// The hook runs on the thread that calls start_process, which does not return until the hook does.
// It takes effect for installations started afterwards.
void Machine::on_installer(std::function<std::uint32_t(const StartRequest&)> hook) {
    std::lock_guard lock(state_->mutex);
    state_->on_installer = std::move(hook);
}
// Returns a copy in start order, covering both installer runs and launched programs; processes
// from add_process are not in it.
std::vector<StartedProgram> Machine::started() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}
// Empty when the folder was not created through create_folder_with_sddl, for example when
// create_folders made it.
std::optional<std::string> Machine::folder_sddl(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->sddl.find(normal_drive_path(path));
    if (it == state_->sddl.end()) return std::nullopt;
    return it->second;
}
bool Machine::mutex_held(const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    return state_->mutexes.contains(name);
}

}  // namespace platform::update_os::fake
