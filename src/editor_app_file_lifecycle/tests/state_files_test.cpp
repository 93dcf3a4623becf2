// The queue of the per-user state files: writes land in the order they were
// queued however the jobs that do them are started, and finishing the queue
// leaves nothing undone; the records of opening, saving and the file panel
// end in the files as the window asked for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/recent_files.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "platform/ui/test/test_app.h"

namespace nuv::file_lifecycle {
namespace {

namespace fs = std::filesystem;

// What the writes of a test did, in the order they did it.
struct Log {
  std::mutex mutex;
  std::vector<std::string> done;
  void add(const std::string& what) {
    std::lock_guard lock(mutex);
    done.push_back(what);
  }
  std::vector<std::string> list() {
    std::lock_guard lock(mutex);
    return done;
  }
};

// The jobs a queue asked to start, started when the test says.
struct HeldJobs {
  std::vector<std::function<void()>> jobs;
  StateFileQueue::Post post() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
};

TEST(StateFileQueue, WritesLandInTheOrderQueuedHoweverTheirJobsStart) {
  enum class Start { AsQueued, Reversed, OnlyFinish, FinishThenJobs };
  struct Case {
    const char* name;
    Start start;
  };
  const std::vector<Case> cases = {
      {"each job as soon as it is asked for", Start::AsQueued},
      {"the jobs last asked for first", Start::Reversed},
      {"no job, the queue finished", Start::OnlyFinish},
      {"the queue finished, then the jobs", Start::FinishThenJobs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    HeldJobs held;
    StateFileQueue queue(held.post());
    for (const char* name : {"a", "b", "c"}) {
      queue.queue([&log, name] { log.add(name); });
      if (c.start == Start::AsQueued) {
        for (auto& job : held.jobs) job();
        held.jobs.clear();
      }
    }
    // Jobs that each did the write they were asked for with would write c
    // first here.
    if (c.start == Start::Reversed)
      for (auto it = held.jobs.rbegin(); it != held.jobs.rend(); ++it) (*it)();
    if (c.start == Start::OnlyFinish || c.start == Start::FinishThenJobs) queue.finish();
    if (c.start == Start::FinishThenJobs)
      for (auto& job : held.jobs) job();
    EXPECT_EQ(log.list(), (std::vector<std::string>{"a", "b", "c"}));
    // A write queued afterwards is done too, by a job or by finishing.
    held.jobs.clear();
    queue.queue([&log] { log.add("d"); });
    for (auto& job : held.jobs) job();
    queue.finish();
    EXPECT_EQ(log.list(), (std::vector<std::string>{"a", "b", "c", "d"}));
  }
}

TEST(StateFileQueue, FinishingWaitsForTheWriteUnderWayAndDoesTheRestAfterIt) {
  Log log;
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> threads;
  // Each job on a thread of its own, as the background pool runs them.
  StateFileQueue queue([&threads](std::function<void()> job) { threads.emplace_back(std::move(job)); });
  queue.queue([&] {
    started.set_value();
    released.wait();
    log.add("a");
  });
  started.get_future().wait();
  queue.queue([&log] { log.add("b"); });
  queue.queue([&log] { log.add("c"); });
  std::vector<std::string> when_finished;
  std::atomic<bool> finishing = false;
  std::thread finisher([&] {
    finishing = true;
    queue.finish();
    when_finished = log.list();
  });
  while (!finishing) std::this_thread::yield();
  release.set_value();
  finisher.join();
  for (auto& t : threads) t.join();
  EXPECT_EQ(when_finished, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(log.list(), (std::vector<std::string>{"a", "b", "c"}));
}

class StateFileRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("nuv-state-files-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name) {
    std::ofstream(dir / name) << "# " << name << "\n";
    return app_state::canonical_path((dir / name).string());
  }
  std::vector<std::string> recent() { return app_state::read_recent_files(*app_state::recent_files_path()); }

  platform::ui::test::TestApp t;
  fs::path dir;
};

TEST_F(StateFileRecords, RecordsLandInTheFilesInTheOrderAsked) {
  const std::string a = file("a.md"), b = file("b.md");
  ui::App& app = t.app();
  record_opened_document(app, a);
  record_last_opened_path(app, dir.string());  // the file panel took the document's folder
  record_saved_document(app, b);
  // Nothing is written until the queue's job has run (the window's turn
  // does not write them).
  EXPECT_FALSE(fs::exists(*app_state::last_opened_path_file()));
  EXPECT_FALSE(fs::exists(*app_state::recent_files_path()));
  t.run_until_parked();
  EXPECT_EQ(app_state::read_last_opened_path(), b);
  EXPECT_EQ(recent(), (std::vector<std::string>{b, a}));

  // The same file written twice: the later one holds.
  record_last_opened_path(app, dir.string());
  record_opened_document(app, a);
  finish_state_file_writes(app);
  EXPECT_EQ(app_state::read_last_opened_path(), a);
  EXPECT_EQ(recent(), (std::vector<std::string>{a, b}));
  record_opened_document(app, b);
  record_last_opened_path(app, dir.string());
  finish_state_file_writes(app);
  EXPECT_EQ(app_state::read_last_opened_path(), app_state::canonical_path(dir.string()));
  EXPECT_EQ(recent(), (std::vector<std::string>{b, a}));
}

TEST_F(StateFileRecords, ASaveThatTheFilesAlreadyNameRewritesNeither) {
  const std::string a = file("a.md");
  ui::App& app = t.app();
  record_opened_document(app, a);
  finish_state_file_writes(app);
  auto identity = [](const std::optional<std::string>& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path->c_str(), &st), 0);
    return std::pair(st.st_ino, st.st_mtim.tv_nsec);
  };
  const auto last = identity(app_state::last_opened_path_file());
  const auto list = identity(app_state::recent_files_path());
  record_saved_document(app, a);
  finish_state_file_writes(app);
  // Each write replaces its file by a new one.
  EXPECT_EQ(identity(app_state::last_opened_path_file()), last);
  EXPECT_EQ(identity(app_state::recent_files_path()), list);
  EXPECT_EQ(app_state::read_last_opened_path(), a);
}

}  // namespace
}  // namespace nuv::file_lifecycle
