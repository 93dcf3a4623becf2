/*
 * Finds, downloads and checks a signed update for the installed editor, then passes it to a
 * separate helper process that installs it. make_backend returns a NativeUpdater if create accepts
 * the running copy, else an UnavailableBackend that refuses each request. A release from check
 * goes to download, and the resulting package goes to verify and hand_over. hand_over starts a
 * staged copy of the helper and returns a handoff that must be committed, or the helper is told to
 * cancel. Staging folders are kept in a list under a mutex until the updater is destroyed.
 */
#include "nuv_windows_update/editor_backend.h"

#include <algorithm>
#include <vector>

#include "platform/http/http.h"
#include "platform/os/paths.h"

namespace nuv_windows_update {

namespace uos = platform::update_os;
using platform::os::PathFlavor;

namespace {

std::string text(std::string_view s) { return std::string(s); }

// Windows rules are named explicitly, so the paths come out the same when the code runs on another
// system over a substitute for the system layer.
std::string join(const std::string& base, std::string_view name) {
  return platform::os::join_path(base, name, PathFlavor::Windows);
}

// The four UnavailableBackend methods all answer through this, so none of them touches the network
// or the disk. They give the fixed text, not the reason passed to the constructor.
template <class T>
std::expected<T, std::string> not_configured() {
  return std::unexpected(text(kNotConfigured));
}

// One prepared installation, good for a single commit. It owns the connection to the waiting
// helper and an open handle on the staged helper file, and it ends either by commit or by the
// Cancel its destructor sends.
class BrokerHandoff final : public UpdateHandoff {
 public:
  BrokerHandoff(helper::Connection connection, std::unique_ptr<uos::File> staged_helper,
                std::chrono::milliseconds commit_answer)
      : connection_(std::move(connection)), staged_helper_(std::move(staged_helper)), commit_answer_(commit_answer) {}
  ~BrokerHandoff() override {
    // After a commit, successful or not, the connection is already closed and no Cancel may
    // follow. Otherwise the helper is told to stop; a failure to send is ignored, as a destructor
    // has nobody to report it to.
    if (used_) return;
    (void)helper::write_message(connection_, helper::Message::of(helper::State::Cancel));
    connection_.close();
  }
  bool keeps_running(int) override { return false; }
  std::expected<void, std::string> commit() override {
    // Set before the first step that can fail, so that a commit whose answer was lost is not
    // followed by a Cancel from the destructor.
    used_ = true;
    // The steps sit in a lambda so that each early return still passes through the closing of the
    // connection and the release of the file below.
    auto outcome = [&]() -> std::expected<void, std::string> {
      // The time limit has to be in place before the answer is awaited, or a silent helper could
      // hold the editor for as long as the previous limit allows.
      if (auto r = connection_.set_receive_timeout(commit_answer_); !r) return r;
      if (auto r = helper::write_message(connection_, helper::Message::of(helper::State::Commit)); !r) return r;
      auto reply = helper::read_message(connection_);
      if (!reply) return std::unexpected(reply.error());
      if (reply->state == helper::State::Accepted) return {};
      if (reply->state == helper::State::Error) return std::unexpected(reply->text);
      return std::unexpected(text("Unexpected installer acknowledgement"));
    }();
    connection_.close();
    staged_helper_.reset();
    return outcome;
  }

 private:
  helper::Connection connection_;
  std::unique_ptr<uos::File> staged_helper_;
  std::chrono::milliseconds commit_answer_;
  bool used_ = false;
};

}  // namespace

// ---- UnavailableBackend ----

std::expected<std::optional<VerifiedUpdate>, std::string> UnavailableBackend::check() {
  return not_configured<std::optional<VerifiedUpdate>>();
}
std::expected<DownloadedPackage, std::string> UnavailableBackend::download(const VerifiedUpdate&, CancelFlag, Progress) {
  return not_configured<DownloadedPackage>();
}
std::expected<void, std::string> UnavailableBackend::verify(const DownloadedPackage&) { return not_configured<void>(); }
std::expected<std::unique_ptr<UpdateHandoff>, std::string> UnavailableBackend::hand_over(const DownloadedPackage&,
                                                                                        const HandoverRequest&) {
  return not_configured<std::unique_ptr<UpdateHandoff>>();
}

// ---- NativeUpdater ----

std::optional<std::string> download_piece_refusal(std::uint64_t written, std::uint64_t piece, std::uint64_t signed_size,
                                                  bool canceled) {
  // Cancellation is looked at first, so it wins over a size error. With a signed size of 100 and
  // 90 bytes written, a piece of 10 is accepted and a piece of 11 is refused.
  if (canceled) return text("Update download canceled");
  if (written + piece > signed_size) return text("Update download exceeded signed size");
  return std::nullopt;
}

NativeUpdater::NativeUpdater(helper::Environment env, signed_manifest::UpdateContext context, EditorLimits limits,
                             std::string extra_ca_file)
    : env_(std::move(env)), context_(std::move(context)), limits_(limits), extra_ca_file_(std::move(extra_ca_file)) {}

NativeUpdater::~NativeUpdater() {
  // Our own staging folders go with the back end: first let go of them,
  // then remove them (a folder still in use stays).
  std::vector<std::string> paths;
  for (auto& folder : staging_) {
    paths.push_back(folder.path);
    folder.handle.reset();
  }
  for (const auto& path : paths) (void)env_.os->remove_tree(path);
}

// Each check that fails returns its reason, and no updater exists until all have passed: the
// running program is the registered installation, editor and helper carry the publisher's
// signature, and the process is not elevated.
std::expected<std::shared_ptr<NativeUpdater>, std::string> NativeUpdater::create(std::string current_version,
                                                                                helper::Environment env,
                                                                                EditorLimits limits,
                                                                                std::string extra_ca_file) {
  const native::System sys = env.system();
  auto product = native::find_installed_product(sys);
  if (!product) return std::unexpected(product.error());
  auto running = env.os->current_executable_path();
  if (!running) return std::unexpected(running.error());
  // The canonical form lets two spellings of the same file compare as equal to the registered
  // path.
  auto canonical = env.os->canonical_path(*running);
  if (!canonical) return std::unexpected(canonical.error());
  // Both parts must match: a copy started from another folder is refused, and so is a program
  // whose version differs from the registered one.
  if (!helper::paths_equal(*canonical, product->executable) || current_version != product->version)
    return std::unexpected(text("Automatic installation requires the registered direct MSI version"));
  {
    // The file stays open while its signature is checked; the block ends that hold before the
    // helper gets the same treatment.
    auto editor = native::open_update_file(sys, product->executable);
    if (!editor) return std::unexpected(editor.error());
    if (auto r = native::verify_publisher_signature(sys, product->executable); !r) return std::unexpected(r.error());
  }
  auto helper_path = native::installed_helper_path(product->executable);
  if (!helper_path) return std::unexpected(helper_path.error());
  {
    auto chain = native::hold_parent_chain(sys, *helper_path);
    if (!chain) return std::unexpected(chain.error());
    auto installed_helper = native::open_update_file(sys, *helper_path);
    if (!installed_helper) return std::unexpected(installed_helper.error());
    if (auto r = native::verify_publisher_signature(sys, *helper_path); !r) return std::unexpected(r.error());
  }
  {
    auto self = native::open_process(sys, env.os->current_process_id());
    if (!self) return std::unexpected(self.error());
    auto elevated = native::is_process_elevated(sys, **self);
    if (!elevated) return std::unexpected(elevated.error());
    if (*elevated) return std::unexpected(text("Run NUV without administrator rights to enable updates"));
  }
  // The context is worked out before env is moved into the updater. After the move, code has to
  // use updater->env_, as the cleanup below does.
  auto context = helper::update_context_for(env, current_version);
  if (!context) return std::unexpected(context.error());
  auto updater = std::shared_ptr<NativeUpdater>(
      new NativeUpdater(std::move(env), std::move(*context), limits, std::move(extra_ca_file)));
  // Staging folders an earlier run left behind (nobody holds them any more).
  if (auto temp = updater->temporary_folder()) helper::remove_stale_staging_folders(updater->env_, *temp);
  return updater;
}

std::expected<std::optional<VerifiedUpdate>, std::string> NativeUpdater::check() {
  return helper::refetch_release(env_, context_);
}

// Tells three failures apart: the release could not be fetched, nothing is offered any more, or
// something other than the selected release is offered. It asks again on each call, so download
// and verify both need the network.
std::expected<void, std::string> NativeUpdater::still_offered(const VerifiedUpdate& release) {
  auto offered = helper::refetch_release(env_, context_);
  if (!offered) return std::unexpected(offered.error());
  if (!*offered) return std::unexpected(text("Update was withdrawn; check again"));
  if (!helper::same_release(**offered, release))
    return std::unexpected(text("Selected update was replaced or withdrawn; check again"));
  return {};
}

std::expected<std::string, std::string> NativeUpdater::temporary_folder() const {
  // TEMP is preferred to TMP, and a variable that is set but empty counts as missing.
  for (const char* name : {"TEMP", "TMP"})
    if (auto value = env_.os->environment_variable(name); value && !value->empty()) return *value;
  return std::unexpected(text("The temporary folder is unknown"));
}

// Takes over the folder together with its handle, which stays held until the destructor releases
// it. The lock lets staging_folder_count be called from another thread meanwhile.
std::expected<void, std::string> NativeUpdater::register_folder(native::StagingFolder folder) {
  std::lock_guard lock(mutex_);
  staging_.push_back(std::move(folder));
  return {};
}

std::size_t NativeUpdater::staging_folder_count() const {
  std::lock_guard lock(mutex_);
  return staging_.size();
}

std::expected<DownloadedPackage, std::string> NativeUpdater::download(const VerifiedUpdate& release, CancelFlag cancel,
                                                                      Progress progress) {
  // Time may have passed since the user chose the release, so the offer is confirmed before any
  // folder is made or byte fetched.
  if (auto r = still_offered(release); !r) return std::unexpected(r.error());
  // A size of at least 1 is relied on further down, where an empty answer has to count as
  // incomplete.
  if (release.size_bytes < 1 || release.size_bytes > kLargestSignedSize)
    return std::unexpected(text("Invalid signed update size"));
  const native::System sys = env_.system();
  auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  auto staging = native::create_protected_staging_dir(sys, *temp);
  if (!staging) return std::unexpected(staging.error());
  // The package path is taken now because the next line moves the folder away. Once registered,
  // the folder is removed by the destructor even if the download fails.
  const std::string package = join(staging->path, kPackageFileName);
  if (auto r = register_folder(std::move(*staging)); !r) return std::unexpected(r.error());

  // From here on every failure takes the package file with it.
  auto fail = [&](std::string why) -> std::expected<DownloadedPackage, std::string> {
    (void)env_.os->remove_file(package);
    return std::unexpected(std::move(why));
  };

  platform::http::ClientOptions options;
  options.https_only = true;
  options.connect_timeout = limits_.download_connect;
  // The day-long limit leaves room for a slow connection, while the stall limit below ends a
  // transfer that has stopped moving.
  options.timeout = std::chrono::hours(24);
  options.stall_timeout = limits_.download_stall;
  options.extra_ca_file = extra_ca_file_;
  options.redirects = platform::http::Redirects::Policy;
  const std::string trusted_origin = context_.trusted_origin.origin();
  const int max_requests = limits_.max_download_redirects;
  // The policy captures copies and so does not depend on this object. With a limit of 5, five
  // visited addresses still pass and a sixth is refused; a change of origin or a scheme other than
  // https is refused at any count.
  options.policy = [trusted_origin, max_requests](const platform::url::Url& target,
                                                  std::span<const std::string> visited) -> std::optional<std::string> {
    if (target.origin() != trusted_origin || target.scheme != "https" || visited.size() > std::size_t(max_requests))
      return text("Update download left its trusted origin");
    return std::nullopt;
  };
  platform::http::Client client(std::move(options));

  std::unique_ptr<uos::NewFile> file;
  std::uint64_t written = 0;
  const std::uint64_t size = release.size_bytes;
  // Receives the body piece by piece; a returned text ends the transfer as an error and nullopt
  // asks for more. The file is created at the first piece, after the announced length has been
  // compared, so a wrong length leaves nothing on disk.
  platform::http::BodySink sink = [&](std::string_view piece,
                                      const platform::http::Response& head) -> std::optional<std::string> {
    if (!file) {
      if (head.content_length && *head.content_length != size)
        return text("Update response size differs from signed metadata");
      auto created = env_.os->create_new_file(package);
      if (!created) return created.error();
      file = std::move(*created);
    }
    // Asked before writing, so the file never grows past the signed size, even when the server
    // announced no length.
    if (auto refused = download_piece_refusal(written, piece.size(), size, cancel && cancel->load())) return refused;
    auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    if (auto r = file->write_all(bytes); !r) return r.error();
    written += piece.size();
    // Reports the running total, not the size of this piece.
    if (progress) progress(written);
    return std::nullopt;
  };
  platform::http::Request request;
  request.url = release.artifact_url.serialize();
  platform::http::BodyLimit limit;
  // The client's own limits are lifted because the sink already stops the body at the signed size.
  limit.max_announced = UINT64_MAX;
  limit.max_read = UINT64_MAX;
  auto response = client.send(request, limit, {}, nullptr, sink);
  if (!response) {
    // The handle is let go before fail removes the file, as Windows may refuse to delete a file
    // that is still open. The later failures keep the same order.
    file.reset();
    return fail(response.error().message);
  }
  if (response->status >= 300) {
    file.reset();
    return fail("Update download failed: HTTP " + std::to_string(response->status));
  }
  // An empty body never reaches the sink, so no file exists yet. It is made here to let the common
  // checks run: 0 bytes written differs from a size of at least 1, and the download ends as
  // incomplete.
  if (!file) {
    if (response->content_length && *response->content_length != size)
      return fail(text("Update response size differs from signed metadata"));
    auto created = env_.os->create_new_file(package);
    if (!created) return fail(created.error());
    file = std::move(*created);
  }
  // Catches a cancellation that arrived after the last piece, when the sink is no longer asked.
  if (cancel && cancel->load()) {
    file.reset();
    return fail(text("Update download canceled"));
  }
  if (written != size) {
    file.reset();
    return fail(text("Update download was incomplete"));
  }
  if (auto r = file->finish(); !r) {
    file.reset();
    return fail(r.error());
  }
  file.reset();
  // The check works on the stored file and not on the bytes as they arrived, so finish must have
  // succeeded first.
  auto checked = helper::reverify_package(env_, context_, release.envelope, package);
  if (!checked) return fail(checked.error());
  // Releases the package opened by the check, so that fail can remove the file if the releases
  // differ.
  checked->package.reset();
  if (!helper::same_release(checked->update, release)) return fail(text("Downloaded release differs"));
  return DownloadedPackage{std::move(checked->update), package};
}

// Repeats the offer check and the package check for a download made earlier. Unlike download, a
// failure here leaves the package file where it is.
std::expected<void, std::string> NativeUpdater::verify(const DownloadedPackage& staged) {
  if (auto r = still_offered(staged.release); !r) return r;
  auto checked = helper::reverify_package(env_, context_, staged.release.envelope, staged.package);
  if (!checked) return std::unexpected(checked.error());
  checked->package.reset();
  if (!helper::same_release(checked->update, staged.release)) return std::unexpected(text("Prepared update changed"));
  return {};
}

std::expected<std::unique_ptr<UpdateHandoff>, std::string> NativeUpdater::hand_over(const DownloadedPackage& staged,
                                                                                   const HandoverRequest& request) {
  const native::System sys = env_.system();
  // The request must name this very process as owner, since its id is passed on to the helper.
  if (!helper::is_valid_transaction(request.transaction) || request.owner_pid != env_.os->current_process_id())
    return std::unexpected(text("Invalid update owner"));
  auto product = native::find_installed_product(sys);
  if (!product) return std::unexpected(product.error());
  auto owner = env_.os->canonical_path(request.executable);
  if (!owner) return std::unexpected(owner.error());
  if (!helper::paths_equal(*owner, product->executable))
    return std::unexpected(text("Update owner differs from registered installation"));
  auto installed_helper = native::installed_helper_path(product->executable);
  if (!installed_helper) return std::unexpected(installed_helper.error());
  // This handle stays open until the function returns: the signature is checked while it is held,
  // and the copy below is read through it instead of opening the path again.
  auto source = native::open_update_file(sys, *installed_helper);
  if (!source) return std::unexpected(source.error());
  auto chain = native::hold_parent_chain(sys, *installed_helper);
  if (!chain) return std::unexpected(chain.error());
  if (auto r = native::verify_publisher_signature(sys, *installed_helper); !r) return std::unexpected(r.error());
  auto temp = temporary_folder();
  if (!temp) return std::unexpected(temp.error());
  auto staging = native::create_protected_staging_dir(sys, *temp);
  if (!staging) return std::unexpected(staging.error());
  const std::string staged_helper = join(staging->path, native::kHelperFileName);
  {
    auto out = env_.os->create_new_file(staged_helper);
    if (!out) return std::unexpected(out.error());
    // Rewinds so that the copy begins at the first byte, wherever earlier reads left the position.
    // A read of 0 bytes marks the end.
    if (auto r = (*source)->seek_to_start(); !r) return std::unexpected(r.error());
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
      auto n = (*source)->read(buffer);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      if (auto w = (*out)->write_all(std::span<const std::uint8_t>(buffer.data(), *n)); !w)
        return std::unexpected(w.error());
    }
    if (auto r = (*out)->finish(); !r) return std::unexpected(r.error());
  }
  // The copy is checked in its own right, since it is the file that will run. The handle passes to
  // the BrokerHandoff and is held until the commit or the cancel.
  auto staged_file = native::open_update_file(sys, staged_helper);
  if (!staged_file) return std::unexpected(staged_file.error());
  if (auto r = native::verify_publisher_signature(sys, staged_helper); !r) return std::unexpected(r.error());
  if (auto r = register_folder(std::move(*staging)); !r) return std::unexpected(r.error());
  // Listening starts before the helper does, because the port is one of its arguments and it may
  // connect at once. The token lets accept_peer match the caller to the process started here.
  auto listener = helper::Listener::bind_loopback();
  if (!listener) return std::unexpected(listener.error());
  const std::string token = helper::random_token();
  uos::StartRequest start;
  start.program = staged_helper;
  start.arguments = {{"--broker"}, {std::to_string(listener->port())}, {token}, {std::to_string(request.owner_pid)}};
  auto process = env_.os->start_process(start);
  if (!process) return std::unexpected(process.error());
  // The helper was started: when it does not become ready it is ended and
  // waited for, so that no half-prepared helper stays behind.
  auto prepared = [&]() -> std::expected<helper::Connection, std::string> {
    // A copy of the environment takes the longer or shorter wait for preparation, so env_ keeps
    // its own receive limit. The first contact has a separate limit, helper_hello.
    helper::Environment waits = env_;
    waits.limits.receive = limits_.helper_ready;
    auto connection = helper::accept_peer(waits, *listener, token, limits_.helper_hello);
    if (!connection) return std::unexpected(connection.error());
    helper::Request prepare{request.transaction, request.owner_pid, staged.package, staged.release.envelope};
    if (auto r = helper::write_message(*connection, helper::Message::prepare(std::move(prepare))); !r)
      return std::unexpected(r.error());
    auto reply = helper::read_message(*connection);
    if (!reply) return std::unexpected(reply.error());
    if (reply->state == helper::State::Error) return std::unexpected(reply->text);
    // Nothing but Ready counts as prepared; an Error keeps the helper's own text and any other
    // state gets a fixed one.
    if (reply->state != helper::State::Ready) return std::unexpected(text("Update broker did not prepare installation"));
    return connection;
  }();
  if (!prepared) {
    (void)env_.os->terminate_process(**process, 1);
    (void)env_.os->wait_process(**process, std::nullopt);
    return std::unexpected(prepared.error());
  }
  // The helper keeps running and waits on the connection: commit tells it to go ahead, and
  // destroying the handoff uncommitted tells it to cancel.
  return std::unique_ptr<UpdateHandoff>(
      new BrokerHandoff(std::move(*prepared), std::move(*staged_file), limits_.commit_answer));
}

// The result is never null. A refusal by create becomes a back end holding the reason, so the
// caller needs no separate error path.
std::shared_ptr<UpdateBackend> make_backend(const std::string& current_version, helper::Environment env,
                                            EditorLimits limits, std::string extra_ca_file) {
  auto native = NativeUpdater::create(current_version, std::move(env), limits, std::move(extra_ca_file));
  if (!native) return std::make_shared<UnavailableBackend>(native.error());
  return *native;
}

}  // namespace nuv_windows_update
