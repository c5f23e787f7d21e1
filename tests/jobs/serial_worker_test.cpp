/*
 * Exercises the worker with jobs that record what they see: their order and thread, whether
 * captures were released, and what survives a stop, a destruction or an exception. Jobs refer to
 * locals of the test, so each test waits for them, with a last marker job or by destroying the
 * worker, before it reads the results. Latches hold a job at a known point, which keeps the
 * shutdown cases independent of thread timing.
 */
#include "engine/jobs/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/log.h"

namespace kestrava::jobs {
namespace {

// Returns once every job posted before has run.
void wait_for(SerialWorker& worker) {
  std::promise<void> done;
  // Relies on jobs running in the order posted. Use it only while the worker still accepts and
  // runs jobs: if this one were dropped, the promise would never be set and the wait would not
  // end.
  worker.post([&] { done.set_value(); });
  done.get_future().wait();
}

TEST(SerialWorker, RunsJobsInOrderOnOneThreadOfItsOwn) {
  SerialWorker worker("Test worker", PendingJobs::Drain);
  std::vector<int> order;
  std::vector<std::thread::id> threads;  // written by the worker only, read after wait_for
  for (int i = 0; i < 64; ++i)
    worker.post([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  wait_for(worker);
  ASSERT_EQ(order.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(order[i], i);
  for (const std::thread::id id : threads) EXPECT_EQ(id, threads.front()) << "one thread runs every job";
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialWorker, EachJobLetsGoOfWhatItHeldBeforeTheNextRuns) {
  SerialWorker worker("Test worker", PendingJobs::Drain);
  auto held = std::make_shared<int>(1);
  const std::weak_ptr<int> watch = held;
  worker.post([held] {});
  // From here the posted job holds the only reference, so the next job sees it expired only if the
  // worker destroyed the first job beforehand.
  held.reset();
  bool released = false;
  worker.post([&] { released = watch.expired(); });
  wait_for(worker);
  EXPECT_TRUE(released);
}

TEST(SerialWorker, ShutdownDrainsOrDropsWhatIsPending) {
  struct Case {
    PendingJobs mode;
    int runs;  // the job in hand, then four pending, then one posted while shutting down
  };
  for (const Case c : {Case{PendingJobs::Drain, 6}, Case{PendingJobs::Drop, 1}}) {
    SCOPED_TRACE(c.mode == PendingJobs::Drain ? "drain" : "drop");
    auto worker = std::make_unique<SerialWorker>("Test worker", c.mode);
    std::latch started(1), gate(1);
    std::atomic<int> runs{0};
    worker->post([&] {
      started.count_down();
      gate.wait();
      ++runs;
    });
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    for (int i = 0; i < 4; ++i) worker->post([&runs, held] { ++runs; });
    held.reset();
    // The first job must have begun before the stop, or Drop could discard it too and the count
    // would be 0 instead of 1.
    started.wait();
    // The first job is still blocked on the gate, so the four others are surely pending. stop()
    // has to return without waiting for it, because the gate opens only further down.
    worker->stop();
    worker->post([&runs] { ++runs; });
    gate.count_down();
    worker.reset();
    EXPECT_EQ(runs.load(), c.runs);
    EXPECT_TRUE(watch.expired()) << "jobs run or dropped let go of what they held";
  }
}

TEST(SerialWorker, AThrowingJobIsLoggedAndTheWorkerGoesOn) {
  LogCapture log;
  SerialWorker worker("Test worker", PendingJobs::Drain);
  worker.post([] { throw std::runtime_error("the package is damaged"); });
  worker.post([] { throw 42; });
  bool ran = false;
  worker.post([&] { ran = true; });
  wait_for(worker);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.contains("Test worker job failed: the package is damaged"));
  int failures = 0;
  // Each match adds 1. The prefix has no colon, so it also counts the thrown 42, which carries no
  // message text.
  for (const std::string& line : log.lines()) failures += line.starts_with("Test worker job failed");
  EXPECT_EQ(failures, 2);
}

TEST(SerialWorker, DestructionWaitsForTheJobInHand) {
  auto worker = std::make_unique<SerialWorker>("Test worker", PendingJobs::Drop);
  std::latch started(1), gate(1);
  std::atomic<bool> destroyed{false}, finished{false}, destroyed_while_running{false};
  worker->post([&] {
    started.count_down();
    gate.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Sampled after the sleep: a destructor that returned without waiting would have let the other
    // thread set the flag by now.
    destroyed_while_running = destroyed.load();
    finished = true;
  });
  started.wait();
  std::thread destroyer([&] {
    worker.reset();
    destroyed = true;
  });
  // Time for the destructor to begin, so that it is waiting when the job ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  gate.count_down();
  destroyer.join();
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(destroyed_while_running.load());
}

}  // namespace
}  // namespace kestrava::jobs
