/*
 * Exercises the application core in the headless backend: entities with their events and release
 * hooks, coroutine tasks on a fake clock, globals, actions built by name, and the opening of
 * links. Observers and subscribers are called once an update's callable has returned, so a test
 * can check their effects right after update. Tasks, timers and dialogs move only when a test
 * calls run_until_parked or advance_clock, or steps the dispatcher by hand. Many tests collect
 * what happened in a log captured by reference and compare it whole, which pins the order and also
 * rules out extra calls.
 */
#include <gtest/gtest.h>

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;
using test::TestApp;

// Emitted by both Counter and Other. A Counter sends its count after the increment, while Other
// sends -1, which would stand out in a log that should not hold it.
struct Saved {
  int revision;
};

struct Counter {
  int count = 0;
  // Borrowed, so the vector must outlive the counter; null turns logging off.
  std::vector<std::string>* log = nullptr;
  // Takes a context it does not use so that its address can be passed straight to update, which
  // hands back the result.
  int snapshot(Context<Counter>&) const { return count; }
  void increment(Context<Counter>& cx) {
    ++count;
    cx.notify();
    cx.emit(Saved{count});
    // Written during the update itself, so its place in the log shows which other lines were put
    // off until later.
    if (log) log->push_back("increment " + std::to_string(count));
  }
};

struct Watcher {
  std::vector<std::string> seen;
  // A callback lasts as long as its subscription is held here; clearing the vector ends them all.
  std::vector<Subscription> subs;
};

TEST(Entities, ObserversAndSubscribersRunAfterTheUpdateInOrder) {
  TestApp t;
  std::vector<std::string> log;
  auto counter = t.app().new_entity<Counter>([&](Context<Counter>&) { return Counter{0, &log}; });
  auto watcher = t.app().new_entity<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(cx.observe(counter, [&](Watcher&, const Entity<Counter>& c, Context<Watcher>&) {
      log.push_back("observed " + std::to_string(c.read(t.app()).count));
    }));
    w.subs.push_back(cx.subscribe<Saved>(counter, [&](Watcher&, const Entity<Counter>&, const Saved& e, Context<Watcher>&) {
      log.push_back("saved " + std::to_string(e.revision));
    }));
    return w;
  });
  counter.update(t.app(), [&](Counter& c, Context<Counter>& cx) {
    c.increment(cx);
    c.increment(cx);
    log.push_back("update returns");
  });
  // The two notifies merge into one observer call, which reads the final count 2. The two events
  // are not merged: each arrives with the revision it was emitted with, 1 and then 2, although
  // count is already 2 by then.
  EXPECT_EQ(log, (std::vector<std::string>{"increment 1", "increment 2", "update returns", "observed 2", "saved 1",
                                           "saved 2"}));
  // Dropping the subscriptions ends them.
  log.clear();
  watcher.update(t.app(), [](Watcher& w, Context<Watcher>&) { w.subs.clear(); });
  counter.update(t.app(), [](Counter& c, Context<Counter>& cx) { c.increment(cx); });
  EXPECT_EQ(log, (std::vector<std::string>{"increment 3"}));
}

struct Released {
  // Written from the destructor, so the bool must outlive the entity.
  bool* flag;
  ~Released() { *flag = true; }
};

TEST(Entities, ReleasedWhenTheLastStrongHandleDrops) {
  TestApp t;
  bool destroyed = false, on_release = false;
  WeakEntity<Released> weak;
  {
    auto e = t.app().new_entity<Released>([&](Context<Released>& cx) {
      cx.on_release([&](Released&, App&) { on_release = true; });
      return Released{&destroyed};
    });
    weak = e.downgrade();
    // A second strong handle: the release may come only when both have gone at the end of the
    // scope.
    auto copy = e;
    EXPECT_TRUE(weak.is_alive());
  }
  EXPECT_TRUE(on_release);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(weak.is_alive());
  // Updating through a weak handle gives an expected: the callable's result, or Gone when the
  // entity no longer exists.
  auto r = weak.update(t.app(), [](Released&, Context<Released>&) { return 1; });
  EXPECT_EQ(r, std::unexpected(Gone{}));
}

// The 100 bytes are padded to a size of 128, since a type's size is a multiple of its alignment. A
// cell that allowed only for ordinary alignment could put the value at a wrong address.
struct alignas(64) Wide {
  char bytes[100];
};

TEST(Entities, EachValueLivesInItsOwnCellWhateverItsSizeAndAlignment) {
  TestApp t;
  auto tiny = t.app().insert_entity('a');
  auto wide = t.app().new_entity<Wide>([](Context<Wide>&) {
    Wide w;
    for (int i = 0; i < 100; ++i) w.bytes[i] = static_cast<char>(i);
    return w;
  });
  auto text = t.app().insert_entity(std::string(200, 'x'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&wide.read(t.app())) % 64, 0u);
  tiny.update(t.app(), [](char& c, Context<char>&) { c = 'b'; });
  wide.update(t.app(), [](Wide& w, Context<Wide>&) { w.bytes[99] = 'z'; });
  text.update(t.app(), [](std::string& s, Context<std::string>&) { s.back() = 'y'; });
  EXPECT_EQ(tiny.read(t.app()), 'b');
  // Bytes 0 and 98 still hold what the loop stored, so neither the write to byte 99 nor those to
  // the entities made before and after have spilled into them.
  EXPECT_EQ(wide.read(t.app()).bytes[0], 0);
  EXPECT_EQ(wide.read(t.app()).bytes[98], 98);
  EXPECT_EQ(wide.read(t.app()).bytes[99], 'z');
  EXPECT_EQ(text.read(t.app()), std::string(199, 'x') + "y");
  // The cell's value is the very object that read returns, not a copy of it.
  EXPECT_EQ(wide.cell()->value(), &wide.read(t.app()));
}

struct Named {
  std::string name;
  std::vector<std::string>* log;
  ~Named() { log->push_back("destroyed " + name); }
};

TEST(Entities, ReleaseHooksRunInOrderWhileTheValueStillStandsAndNotWhenTheAppCloses) {
  // Declared before the app, because values destroyed when the app closes still write to it.
  std::vector<std::string> log;
  auto t = std::make_unique<TestApp>();
  auto make = [&](std::string name, int hooks) {
    return t->app().new_entity<Named>([&, name, hooks](Context<Named>& cx) {
      // The hooks are registered before the value exists; each is handed the finished value at
      // release, which is how it can log the name.
      for (int i = 0; i < hooks; ++i)
        cx.on_release([&log, i](Named& n, App&) { log.push_back("hook " + std::to_string(i) + " " + n.name); });
      return Named{name, &log};
    });
  };
  auto a = make("a", 2);
  auto b = make("b", 0);
  auto kept = make("kept", 1);
  auto c = make("c", 1);
  a = {};
  b = {};
  c = {};
  // The empty update makes sure that any release left waiting has been carried out before the log
  // is compared.
  t->app().update([](App&) {});
  // A value moved out of while it is built is destroyed too: ignore those.
  std::erase_if(log, [](const std::string& line) { return line == "destroyed "; });
  EXPECT_EQ(log, (std::vector<std::string>{"hook 0 a", "hook 1 a", "destroyed a", "destroyed b", "hook 0 c",
                                           "destroyed c"}));
  log.clear();
  t.reset();
  // kept had a hook, yet only its destructor shows: closing the app destroys the values that
  // remain without running their release hooks.
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed kept"}));
  // The strong handle is still held here, but it does not keep the value alive past the app.
  EXPECT_FALSE(kept.downgrade().is_alive());
}

TEST(EntitiesDeathTest, ReadingOrUpdatingAfterTheAppClosedAborts) {
  // Both calls need a live App as an argument, and the one that owned the entity is gone by then.
  TestApp other;
  auto t = std::make_unique<TestApp>();
  auto e = t->app().insert_entity(Counter{});
  t.reset();
  // The statement runs in a child process, so the abort does not end the test run. The second
  // argument is a pattern searched for in what the child wrote to stderr.
  EXPECT_DEATH((void)e.read(other.app()), "Counter.*read after release");
  EXPECT_DEATH(e.update(other.app(), [](Counter&, Context<Counter>&) {}), "Counter.*updated after release");
}

struct Other {
  void ping(Context<Other>& cx) { cx.emit(Saved{-1}); }
};

TEST(Entities, SubscribingToEveryEmitterOfATypeSeesEachByItsHandle) {
  TestApp t;
  std::vector<std::string> log;
  // Starting at 0 and 10 makes the first revisions 1 and 11, so the log shows by number as well as
  // by handle which counter emitted.
  auto a = t.app().new_entity<Counter>([&](Context<Counter>&) { return Counter{0, nullptr}; });
  auto b = t.app().new_entity<Counter>([&](Context<Counter>&) { return Counter{10, nullptr}; });
  auto other = t.app().insert_entity(Other{});
  auto watcher = t.app().new_entity<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(cx.subscribe_all<Saved, Counter>(
        [&](Watcher&, const Entity<Counter>& c, const Saved& e, Context<Watcher>&) {
          log.push_back("any " + std::to_string(c.entity_id() == a.entity_id() ? 0 : 1) + " " +
                        std::to_string(e.revision));
        }));
    w.subs.push_back(cx.subscribe<Saved>(b, [&](Watcher&, const Entity<Counter>&, const Saved& e, Context<Watcher>&) {
      log.push_back("b " + std::to_string(e.revision));
    }));
    return w;
  });
  a.update(t.app(), [](Counter& c, Context<Counter>& cx) { c.increment(cx); });
  b.update(t.app(), [](Counter& c, Context<Counter>& cx) { c.increment(cx); });
  // The same event type from another kind of entity is not handed on as a Counter.
  other.update(t.app(), &Other::ping);
  // The event from b reaches both subscriptions, and the one for that single entity runs before
  // the one for the whole type, although it was registered second.
  EXPECT_EQ(log, (std::vector<std::string>{"any 0 1", "b 11", "any 1 11"}));
  // Dropping the one subscription ends it for every emitter.
  log.clear();
  watcher.update(t.app(), [](Watcher& w, Context<Watcher>&) { w.subs.clear(); });
  a.update(t.app(), [](Counter& c, Context<Counter>& cx) { c.increment(cx); });
  EXPECT_TRUE(log.empty());
}

TEST(Entities, ManyEntitiesComeAndGoInAnyOrder) {
  TestApp t;
  // Compared as a difference, so the test does not depend on what the app itself has already
  // inserted.
  const size_t before = t.app().entity_count();
  std::vector<Entity<Counter>> live;
  t.app().reserve_entities(3000);  // less than is made: the table still grows when needed
  for (int i = 0; i < 5000; ++i) live.push_back(t.app().insert_entity(Counter{i, nullptr}));
  EXPECT_EQ(t.app().entity_count(), before + 5000);
  // Drop every third, then every other of the rest, interleaved with new ones.
  std::vector<Entity<Counter>> kept;
  for (size_t i = 0; i < live.size(); ++i)
    if (i % 3 != 0) kept.push_back(live[i]);
  // kept holds copies of the other handles, so this releases only the 1667 entities at indices
  // divisible by 3 and leaves 3333.
  live.clear();
  t.app().update([](App&) {});
  for (int i = 0; i < 1000; ++i) kept.push_back(t.app().insert_entity(Counter{100000 + i, nullptr}));
  std::vector<Entity<Counter>> rest;
  // Of the 3333 survivors and 1000 new ones, the odd indices are taken: 2166 entities, a mix of
  // old and new.
  for (size_t i = 0; i < kept.size(); ++i)
    if (i % 2 == 1) rest.push_back(kept[i]);
  kept.clear();
  t.app().update([](App&) {});
  EXPECT_EQ(t.app().entity_count(), before + rest.size());
  // Every survivor still reads its own state and its events still arrive.
  std::vector<int> seen;
  // The handle is not used again, but it must stay in scope: the watcher owns the subscription
  // that fills seen.
  auto watcher = t.app().new_entity<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(cx.subscribe_all<Saved, Counter>(
        [&](Watcher&, const Entity<Counter>&, const Saved& e, Context<Watcher>&) { seen.push_back(e.revision); }));
    return w;
  });
  std::vector<int> expected;
  for (auto& e : rest) {
    const int count = e.read(t.app()).count;
    // The event is delivered before update returns, so seen grows in step with expected and the
    // two can be compared in order.
    e.update(t.app(), [](Counter& c, Context<Counter>& cx) { c.increment(cx); });
    expected.push_back(count + 1);
  }
  EXPECT_EQ(seen, expected);
}

TEST(EntitiesDeathTest, TouchingABusyEntityAbortsNamingItsType) {
  TestApp t;
  auto e = t.app().insert_entity(Counter{});
  // The callable holds a mutable reference to the counter, so a read of the same entity in the
  // middle of it is refused. The pattern leaves room between the namespace and the type because
  // compilers spell the unnamed namespace differently.
  EXPECT_DEATH(e.update(t.app(), [&](Counter&, Context<Counter>&) { (void)e.read(t.app()); }),
               "platform::ui::.*Counter.*being updated");
}

// Placed as a local in a coroutine, it tells when the frame is destroyed, whether the flow ended
// or was dropped while suspended.
struct Flag {
  bool* set;
  ~Flag() { *set = true; }
};

TEST(Tasks, SpawnedFlowsStartNextTurnAndResumeAfterBackgroundWork) {
  TestApp t;
  std::vector<std::string> log;
  auto counter = t.app().insert_entity(Counter{});
  Task<int> task = counter.update(t.app(), [&](Counter&, Context<Counter>& cx) {
    // The flow gets a weak handle, so it does not keep the counter alive while it waits. The
    // entity may therefore be gone on resumption, and value_or(-1) below covers that case.
    return cx.spawn([&log](WeakEntity<Counter> self, AsyncApp cx) -> Task<int> {
      log.push_back("started");
      int doubled = co_await cx.background().spawn([] { return 21 * 2; });
      log.push_back("background " + std::to_string(doubled));
      auto r = self.update(cx, [&](Counter& c, Context<Counter>& cx) {
        c.count = doubled;
        cx.notify();
        return c.count;
      });
      co_return r.value_or(-1);
    });
  });
  // spawn only queues the flow; not even its first line has run yet.
  EXPECT_TRUE(log.empty());
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"started", "background 42"}));
  ASSERT_TRUE(task.is_ready());
  EXPECT_EQ(task.result(), 42);
  EXPECT_EQ(counter.read(t.app()).count, 42);
  EXPECT_EQ(counter.downgrade().update(t.app(), &Counter::snapshot), 42);
}

TEST(Tasks, DroppingATaskDestroysTheSuspendedFrame) {
  TestApp t;
  bool frame_gone = false, after_timer = false, job_ran = false;
  {
    Task<void> task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
      Flag guard{&frame_gone};
      co_await cx.timer(300ms);
      after_timer = true;
    });
    // Takes the flow as far as its timer, so that guard exists and the frame is suspended when the
    // task is dropped.
    t.run_until_parked();
    EXPECT_FALSE(frame_gone);
  }
  EXPECT_TRUE(frame_gone);
  // Moves well past the 300 ms, when a timer left over from the dropped flow would be due; it must
  // not resume the destroyed frame.
  t.advance_clock(1s);
  EXPECT_FALSE(after_timer);

  // A background job whose task is dropped gets a stop request; its result is dropped.
  auto job = t.app().background().spawn([&](std::stop_token stop) {
    job_ran = !stop.stop_requested();
    return 1;
  });
  // Replaces the task before the background queue has had a turn. job_ran stays false whether the
  // job is then skipped or runs and finds the stop already requested.
  job = Task<int>();
  t.run_until_parked();
  EXPECT_FALSE(job_ran);
}

TEST(Tasks, DetachedTasksRunToTheirEnd) {
  TestApp t;
  bool done = false;
  t.app().spawn([&](AsyncApp cx) -> Task<void> {
    co_await cx.timer(10ms);
    done = true;
  }).detach();
  // The flow has not started yet, so its timer can fall due in this call only because ready work
  // runs before the clock moves. A timer due exactly at the end of the advance fires too.
  t.advance_clock(10ms);
  EXPECT_TRUE(done);
}

TEST(Tasks, TimersFireInDueOrderOnAdvance) {
  TestApp t;
  std::vector<int> fired;
  std::vector<Task<void>> tasks;
  struct Row {
    int id;
    int ms;
  };
  // Two rows share 100 ms to show how a tie is settled.
  const Row rows[] = {{1, 300}, {2, 100}, {3, 200}, {4, 100}, {5, 900}};
  for (auto r : rows)
    tasks.push_back(t.app().spawn([&fired, r](AsyncApp cx) -> Task<void> {
      co_await cx.timer(std::chrono::milliseconds(r.ms));
      fired.push_back(r.id);
    }));
  t.advance_clock(99ms);
  EXPECT_TRUE(fired.empty());
  t.advance_clock(201ms);
  // The clock is now at 99 + 201 = 300 ms, so row 1 is just due. Rows 2 and 4 fire in the order
  // they were posted, because the dispatcher sorts timers by due time and then by sequence number.
  EXPECT_EQ(fired, (std::vector<int>{2, 4, 3, 1}));
  tasks.pop_back();  // cancels the 900 ms one
  t.advance_clock(1s);
  EXPECT_EQ(fired, (std::vector<int>{2, 4, 3, 1}));
}

// The parameters are by value because the frame outlives the call that made it; a reference to a
// temporary would dangle after the wait.
Task<int> add_later(AsyncApp cx, int a, int b) {
  co_await cx.timer(5ms);
  co_return a + b;
}

// A detached flow still waiting when the App goes ends with it: its frame,
// the entities it holds and the callable it was made from are freed.
TEST(Tasks, DetachedTasksStillWaitingEndWithTheApp) {
  enum class Waits { Timer, Answer, Job, NestedFlow };
  for (Waits waits : {Waits::Timer, Waits::Answer, Waits::Job, Waits::NestedFlow}) {
    SCOPED_TRACE(static_cast<int>(waits));
    bool frame_gone = false, resumed = false;
    std::weak_ptr<int> captured;
    // Watches the entity's cell without keeping it alive, as captured does for the token.
    std::weak_ptr<detail::EntityCell> held_entity;
    {
      TestApp t;
      auto counter = t.app().insert_entity(Counter{});
      held_entity = counter.cell();
      auto token = std::make_shared<int>(1);
      captured = token;
      // completer is never called, so the flow in the Answer case has nothing to wake it.
      auto [answer, completer] = make_task_completer<int>();
      // A lambda's captures live in the lambda object, not in the coroutine frame, so that object
      // has to last as long as the flow. counter and token are captured by copy to show when it is
      // let go, and mutable allows answer to be moved out.
      t.app().spawn([&, waits, counter, token, answer = std::move(answer)](AsyncApp cx) mutable -> Task<void> {
        Flag guard{&frame_gone};
        switch (waits) {
          case Waits::Timer: co_await cx.timer(1h); break;
          case Waits::Answer: co_await std::move(answer); break;
          case Waits::Job: {
            auto job = cx.background().spawn([] { return 1; });
            co_await std::move(job);
            break;
          }
          case Waits::NestedFlow: co_await add_later(cx, 1, 2); break;
        }
        resumed = true;
      }).detach();
      // From here on the flow's captures are the only owners of the entity and the token, so the
      // weak pointers report on the callable alone.
      counter = Entity<Counter>();
      token.reset();
      // Starts the flow and nothing else: a job stays queued.
      auto& dispatcher = static_cast<test::TestDispatcher&>(t.app().platform().dispatcher());
      EXPECT_EQ(dispatcher.run_one_item(), test::TestDispatcher::Ran::Ui);
      EXPECT_FALSE(frame_gone);
      EXPECT_FALSE(captured.expired());
    }
    EXPECT_TRUE(frame_gone);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(captured.expired());
    EXPECT_TRUE(held_entity.expired());
  }
}

TEST(Tasks, AwaitingNestedCoroutinesAndCompleters) {
  TestApp t;
  auto [answer, completer] = make_task_completer<std::string>();
  std::optional<std::string> got;
  auto flow = t.app().spawn([&, answer = std::move(answer)](AsyncApp cx) mutable -> Task<void> {
    int sum = co_await add_later(cx, 2, 3);
    std::string text = co_await std::move(answer);
    got = text + std::to_string(sum);
  });
  t.advance_clock(5ms);
  // The nested flow has finished with 2 + 3 = 5, but the outer one now waits for the answer, so
  // nothing is stored yet.
  EXPECT_FALSE(got);
  completer.complete("sum=");
  t.run_until_parked();
  EXPECT_EQ(got, "sum=5");
}

TEST(Tasks, EntitiesOwnTheirTasks) {
  TestApp t;
  bool frame_gone = false;
  struct Owner {
    Task<void> task;
  };
  {
    auto owner = t.app().new_entity<Owner>([&](Context<Owner>& cx) {
      // The task is stored in the entity it was spawned from. A strong handle in the flow would
      // make a cycle in which each keeps the other alive; the weak one lets the entity go and take
      // the frame with it.
      return Owner{cx.spawn([&](WeakEntity<Owner>, AsyncApp cx) -> Task<void> {
        Flag guard{&frame_gone};
        co_await cx.timer(1s);
      })};
    });
    // The flow has to start first: guard is made only when the body runs, so a frame dropped
    // earlier would leave frame_gone false.
    t.run_until_parked();
  }
  t.run_until_parked();
  EXPECT_TRUE(frame_gone);
}

struct Theme {
  int version = 0;
};

TEST(Globals, ObserversSeeUpdates) {
  TestApp t;
  int seen = 0;
  t.app().set_global(Theme{1});
  // sub keeps the observer registered until the end of the test.
  auto sub = t.app().observe_global<Theme>([&](App& app) { seen = app.global<Theme>().version; });
  t.app().update_global<Theme>([](Theme& th, App&) { th.version = 7; });
  EXPECT_EQ(seen, 7);
}

NUV_ACTION(test, Noop);

struct MoveTo {
  static constexpr std::string_view kName = "test::MoveTo";
  int row = 0;
  static std::expected<MoveTo, std::string> from_json(std::string_view json) {
    // Looks for the key as plain text, with the colon directly after the closing quote, and reads
    // the number after those 6 characters. In {"row":12} the match is at 1, the rest from 7 is
    // "12}", and atoi stops at the brace. The copy into a string gives atoi the terminating null
    // that a string_view lacks.
    auto p = json.find("\"row\":");
    if (p == std::string_view::npos) return std::unexpected("missing field `row`");
    return MoveTo{std::atoi(std::string(json.substr(p + 6)).c_str())};
  }
};

TEST(Actions, BuiltByNameWithOptionalData) {
  TestApp t;
  t.app().register_action<Noop>();
  t.app().register_action<MoveTo>();
  // The names come back sorted, not in the order of registration.
  EXPECT_EQ(t.app().action_names(), (std::vector<std::string_view>{"test::MoveTo", "test::Noop"}));
  auto a = t.app().build_action("test::MoveTo", R"({"row":12})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->as<MoveTo>()->row, 12);
  // The text returned by from_json comes through unchanged.
  EXPECT_EQ(t.app().build_action("test::MoveTo", "{}").error(), "missing field `row`");
  EXPECT_TRUE(t.app().build_action("test::Noop")->is<Noop>());
  EXPECT_EQ(t.app().build_action("test::Noop", R"({"x":1})").error(), "action \"test::Noop\" takes no data");
  EXPECT_EQ(t.app().build_action("test::Nope").error(), "unknown action \"test::Nope\"");
  EXPECT_EQ(t.app().bind_keys({{"ctrl-q", Noop{}}, {"ctrl-Q", Noop{}}}).error(), "invalid keystroke \"ctrl-Q\"");
  // One bad keystroke rejects the whole call: the valid ctrl-q listed before it is not bound
  // either.
  EXPECT_TRUE(t.app().key_bindings().empty());
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

TEST(Services, OpenUriHandsOnlySafeTargetsToThePlatform) {
  test::TestApp t;
  t.app().open_uri("notes/a b.md");
  t.app().open_uri("-rf");
  t.app().open_uri(" https://example.com ");
  // The relative path is resolved against the platform's current folder, /home/user, and its space
  // becomes %20. The target that starts with a dash is dropped without a trace, and the blanks
  // around the last one are trimmed.
  EXPECT_EQ(t.opened_uris(), (std::vector<std::string>{"file:///home/user/notes/a%20b.md", "https://example.com"}));
}

TEST(Services, OpenUriRefusesOrAsksFirst) {
  // No means the target opens at once, Open that the user is asked with Open and Cancel, and
  // Blocked that a message with a lone OK is shown.
  enum class Asks { No, Open, Blocked };
  struct Case {
    std::string target;
    Asks asks;
    std::optional<size_t> answer;  // the pressed button when asked; 0 is "Open"
    std::vector<std::string> opened;
  };
  // The blocked rows are answered with 0, the index that means "Open" in the other dialog, and
  // still open nothing. The file target appears three times to cover Cancel, a dialog closed
  // without a button, and Open.
  const std::vector<Case> cases = {
      {"mailto:someone@example.com", Asks::No, {}, {"mailto:someone@example.com"}},
      {"javascript:alert(1)", Asks::Blocked, 0, {}},
      {"JavaScript:alert(1)", Asks::Blocked, 0, {}},
      {"data:text/html,<script>x</script>", Asks::Blocked, 0, {}},
      {"vbscript:msgbox", Asks::Blocked, 0, {}},
      {"file:///etc/passwd", Asks::Open, 1, {}},
      {"file:///etc/passwd", Asks::Open, std::nullopt, {}},
      {"file:///etc/passwd", Asks::Open, 0, {"file:///etc/passwd"}},
      {"smb://host/x.desktop", Asks::Open, 1, {}},
      {"ms-settings:", Asks::Open, 0, {"ms-settings:"}},
      {"tools/run.sh", Asks::Open, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    test::TestApp t;
    auto window = t.open_window<test::Host>();
    // Scripted before the link is opened, because a request takes its answer from those already
    // queued for its kind.
    if (c.asks != Asks::No) t.dialogs().answer_message(c.answer);
    t.app().open_uri(c.target);
    t.run_until_parked();
    const auto& requests = t.dialogs().requests();
    // An assertion and not an expectation, since requests[0] is read below.
    ASSERT_EQ(requests.size(), c.asks == Asks::No ? 0u : 1u);
    if (c.asks != Asks::No) {
      const bool open = c.asks == Asks::Open;
      EXPECT_EQ(requests[0].title, open ? "Open this link?" : "Link blocked");
      EXPECT_EQ(requests[0].buttons, open ? (std::vector<std::string>{"Open", "Cancel"}) : std::vector<std::string>{"OK"});
      EXPECT_TRUE(requests[0].text.starts_with(c.target));
      if (!open) {
        EXPECT_NE(requests[0].text.find("This link was blocked"), std::string::npos);
      }
      // open_uri was given no window here, yet the dialog belongs to the one that is open.
      EXPECT_EQ(requests[0].window, window.id());
    }
    EXPECT_EQ(t.opened_uris(), c.opened);
  }
}

TEST(Services, LinkDialogsDoNotStackOverTheirWindow) {
  test::TestApp t;
  auto first = t.open_window<test::Host>();
  auto second = t.open_window<test::Host>();
  for (const char* target : {"file:///etc/passwd", "tools/run.sh", "javascript:x", "file:///etc/hosts"})
    t.app().open_uri(target, first.id());
  t.app().open_uri("tools/run.sh", second.id());
  t.run_until_parked();
  // No answer is scripted, so both dialogs stay open. The three later links for the first window
  // are dropped, not queued behind its dialog.
  ASSERT_EQ(t.dialogs().requests().size(), 2u);  // one per window
  EXPECT_EQ(t.dialogs().requests()[0].text.substr(0, 18), "file:///etc/passwd");
  // Once answered, the next link asks again.
  ASSERT_TRUE(t.dialogs().press_button(1));
  t.run_until_parked();
  // The button pressed was Cancel on the oldest request, the first window's, which frees that
  // window while the second still has its dialog up. Answered requests stay in the list, so the
  // new one is the third.
  t.app().open_uri("javascript:x", first.id());
  t.run_until_parked();
  ASSERT_EQ(t.dialogs().requests().size(), 3u);
  EXPECT_EQ(t.dialogs().requests()[2].title, "Link blocked");
  EXPECT_TRUE(t.opened_uris().empty());
}

}  // namespace
}  // namespace platform::ui
