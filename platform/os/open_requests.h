// Open requests between instances of the program of one user in one
// graphical session: the running program listens on a socket in the user's
// runtime folder; a second start that finds it hands its document paths
// over and ends.
//
// Contract:
// - The socket is `$XDG_RUNTIME_DIR/<name>`, the name carrying the display
//   the program shows on (open_request_socket_name), so that a start on
//   another display opens its own window there; without XDG_RUNTIME_DIR it
//   lives in a folder `nuv-<uid>` of the temporary folder that this user
//   owns with mode 0700 (a folder that is not ours, or open to others, is
//   refused: then there is no hand-over and every start opens its own window).
// - The socket has mode 0600. A connection from another user (the peer's
//   user id from the kernel) is refused and logged. A request is the header
//   "NUV-OPEN/1" and each path, every one ended by a NUL byte, at most 64 KiB,
//   read within 2 seconds; anything else is refused and logged.
// - Each path must be absolute and name a regular file that `accept` takes
//   (the caller's document rule); others are refused and logged, one by one,
//   and the refusals go back to the start that asked and to `deliver`.
// - The answer waits for what the program did with the paths it took: it
//   says whether any path was opened, then why each refused path was
//   refused, by this check or by the program's own open. The program has
//   kAnswerWait to settle them (then they count as taken), except while it
//   asks its user first (about unsaved changes): that wait has no limit, and
//   kAnswerWait starts again once the question is answered. The start that
//   hands paths over therefore reads the answer for as long as the
//   connection is open.
// - A socket file of our name that no program answers is stale: it is
//   removed and replaced. Anything else at that name is left alone.
// - Paths handed over are absolute: a relative path is taken from the
//   current folder of the process that hands it over.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// Where this user's instances on this display meet, or why there is no
// such place.
std::expected<std::string, std::string> open_request_socket_path();

// The socket's file name for a display: "nuv-open-" and the Wayland display
// when there is one, else the X display, then ".sock"; every byte other
// than an ASCII letter, digit, '.' or '-' is written as '_' and two hex
// digits, so that distinct displays get distinct names and none reaches
// outside the folder. "nuv-open.sock" when both are absent or empty.
std::string open_request_socket_name(const char* wayland_display, const char* x_display);

// What the running instance answered.
struct HandOver {
  bool received = false;               // an instance listens and answered
  bool opened = false;                 // it took at least one path
  std::vector<std::string> refusals;   // "<path>: <reason>" for each path it refused
};

// Hands the paths to a running instance; `received` is false when none is
// running (no socket, or a stale one); an error text when the hand-over
// failed part way.
std::expected<HandOver, std::string> hand_over_open_request(const std::string& socket_path,
                                                             const std::vector<std::string>& paths);

// One request as the listener took it: the paths to open and, for each
// refused path, "<path>: <reason>".
struct OpenRequest {
  std::vector<std::string> paths;
  std::vector<std::string> refusals;
  // Called once, from any thread, when the program has tried to open the
  // paths: "<path>: <reason>" for each it could not open. Dropping it
  // uncalled answers that all were opened.
  std::function<void(std::vector<std::string> refusals)> answer;
  // Called, from any thread, with true when the program asks its user
  // before it opens the paths and with false once the question is
  // answered; meanwhile the answer waits without a time limit.
  std::function<void(bool asking)> asking;
};

// How long the listener waits for what the program did with the paths,
// when it asks its user nothing.
inline constexpr std::chrono::seconds kAnswerWait{30};

class OpenRequestListener {
 public:
  using Accept = std::function<bool(std::string_view path)>;
  using Deliver = std::function<void(OpenRequest request)>;
  using Log = std::function<void(std::string_view line)>;

  // Listens on the socket from a thread of its own; `deliver` receives each
  // request that named paths (taken or refused) on a thread serving that
  // start (so two requests may arrive at the same time). Errors: the socket cannot
  // be made, or another instance already listens ("another instance is
  // running").
  static std::expected<std::unique_ptr<OpenRequestListener>, std::string> start(std::string socket_path,
                                                                                Accept accept, Deliver deliver,
                                                                                Log log);
  // Stops listening and removes the socket.
  ~OpenRequestListener();

  struct State;

 private:
  explicit OpenRequestListener(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::os
