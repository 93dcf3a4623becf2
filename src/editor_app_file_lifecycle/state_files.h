// The per-user state files that opening, saving and moving a document
// record: the last opened path and the recent documents.
//
// Contract:
// - The window never writes them itself: every write goes to one queue per
//   application, whose writes a job on the background pool does one after
//   another in the order they were queued, so a later write of a file never
//   lands before an earlier one. Each write still replaces its file
//   atomically through the state-file writer.
// - A write that fails changes nothing and says nothing.
// - What is still queued when the program ends is written before it exits.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui.h"

namespace nuv::file_lifecycle {

namespace ui = platform::ui;

// Writes done one at a time in the order they were queued, by jobs that
// `post` starts elsewhere (the background pool): one job takes every write
// queued until none is left, so jobs that start late or out of order keep
// the order all the same.
class StateFileQueue {
 public:
  using Post = std::function<void(std::function<void()> job)>;
  explicit StateFileQueue(Post post);

  void queue(std::function<void()> write);
  // Returns once every write queued so far is done: one being done
  // elsewhere is waited for, those not begun are done on the calling thread.
  void finish();

  struct Lane;

 private:
  std::shared_ptr<Lane> lane_;
  Post post_;
};

// Records `path` as the last opened document and at the front of the recent
// documents (after it was opened or moved).
void record_opened_document(ui::App& app, std::string path);
// The same after a save; files that already say so are not written again.
void record_saved_document(ui::App& app, std::string path);
// Records `path` (a document or the file panel's folder) as the last opened one.
void record_last_opened_path(ui::App& app, std::string path);
// Returns once every state file queued so far is written (see
// StateFileQueue::finish). The program calls it before it ends; tests that
// read the files call it or let the background pool run.
void finish_state_file_writes(ui::App& app);

}  // namespace nuv::file_lifecycle
