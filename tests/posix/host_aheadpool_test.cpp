// The one pool of worker threads: every job queued is run at most once and
// either taken with its result or left to the caller; no job runs once a
// drain or an end has returned, not even one a worker had claimed; and a
// result begun before a drain does not stand after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/aheadpool.h"

namespace {

using host::AheadJob;
namespace ahead = host::ahead;

std::atomic<int> running{0};   // jobs in their run now

void spin(std::chrono::microseconds work) {
  const auto until = std::chrono::steady_clock::now() + work;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// A job that spins for `work` and counts its runs.
struct CountedJob : AheadJob {
  std::chrono::microseconds work{0};
  std::atomic<int> runs{0};
  ahead::LookedAt looked;
  bool run(std::vector<std::shared_ptr<AheadJob>>*) override {
    ++running;
    ++runs;
    ahead::recordLookingAt(&looked);
    spin(work);
    ahead::recordLookingAt(nullptr);
    --running;
    return true;
  }
};

// Its place in the pool's order, which sorts as its number does.
std::string orderOf(size_t n) {
  std::string order;
  for (int shift = 24; shift >= 0; shift -= 8) order += static_cast<char>((n >> shift) & 0xFF);
  return order;
}

std::vector<std::shared_ptr<CountedJob>> makeJobs(size_t count, std::chrono::microseconds work) {
  std::vector<std::shared_ptr<CountedJob>> jobs;
  for (size_t n = 0; n < count; ++n) {
    jobs.push_back(std::make_shared<CountedJob>());
    jobs.back()->work = work;
    jobs.back()->order = orderOf(n);
  }
  return jobs;
}

// Queues them and waits, up to two seconds, until a worker has begun one:
// a loaded machine may start the workers late, and a job the caller comes
// to first is its own.
bool queueAll(const std::vector<std::shared_ptr<CountedJob>>& jobs) {
  if (!ahead::queue(std::vector<std::shared_ptr<AheadJob>>(jobs.begin(), jobs.end()))) return false;
  for (int waited = 0; waited < 20000; ++waited) {
    for (const auto& job : jobs)
      if (job->runs.load() > 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

class AheadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ahead::mayRun()) GTEST_SKIP() << "one core, or VELDIN_SEQUENTIAL set: no worker runs";
  }
  void TearDown() override { ahead::end(); }
};

// Comes to each job in turn as the interpreter does: a job not taken is
// the caller's to do, which takes as long as the job; true where any was
// taken.
// `stood` gets, for each, whether it was taken and its result stood then.
bool comeToAll(const std::vector<std::shared_ptr<CountedJob>>& jobs, std::vector<bool>* kept,
               std::vector<bool>* stood = nullptr) {
  bool any = false;
  for (const auto& job : jobs) {
    const bool taken = ahead::take(*job);
    if (stood != nullptr) stood->push_back(taken && ahead::stands(job->looked));
    if (!taken) spin(job->work);
    any = any || taken;
    kept->push_back(taken);
  }
  return any;
}

bool anyOf(const std::vector<bool>& flags) {
  for (const bool flag : flags)
    if (flag) return true;
  return false;
}

TEST_F(AheadPool, EveryJobIsTakenWithItsResultOrLeftToTheCallerOnce) {
  for (const auto work : {std::chrono::microseconds(5), std::chrono::microseconds(40)}) {
    const auto jobs = makeJobs(3000, work);
    ASSERT_TRUE(queueAll(jobs));
    std::vector<bool> kept;
    const bool anyTaken = comeToAll(jobs, &kept);
    size_t taken = 0;
    for (size_t n = 0; n < jobs.size(); ++n) {
      const auto& job = jobs[n];
      if (kept[n]) ++taken;
      // A job taken ran once on a worker; one left to the caller may have
      // begun nowhere, or been closed before a worker began it.
      EXPECT_EQ(job->runs.load(), kept[n] ? 1 : 0) << "work " << work.count() << " us";
    }
    EXPECT_TRUE(anyTaken) << "no worker ran any job";
    EXPECT_GT(taken, 0u);
  }
}

TEST_F(AheadPool, NoJobRunsOnceADrainOrAnEndHasReturned) {
  for (const bool byEnd : {false, true}) {
    for (int round = 0; round < 20; ++round) {
      const auto jobs = makeJobs(400, std::chrono::microseconds(30));
      ASSERT_TRUE(queueAll(jobs));
      // Let the workers claim and begin some, then stop them mid-queue.
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
      byEnd ? ahead::end() : ahead::drain();
      EXPECT_EQ(running.load(), 0) << (byEnd ? "end" : "drain");
      int runsThen = 0;
      for (const auto& job : jobs) runsThen += job->runs.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      int runsNow = 0;
      for (const auto& job : jobs) {
        runsNow += job->runs.load();
        EXPECT_LE(job->runs.load(), 1);
        ahead::drop(*job);
      }
      EXPECT_EQ(runsNow, runsThen) << (byEnd ? "end" : "drain") << ": a job ran after it returned";
    }
  }
}

TEST_F(AheadPool, AResultBegunBeforeADrainDoesNotStandAfterIt) {
  const auto before = makeJobs(400, std::chrono::microseconds(40));
  ASSERT_TRUE(queueAll(before));
  std::vector<bool> kept, stood;
  comeToAll(before, &kept, &stood);
  EXPECT_TRUE(anyOf(stood)) << "no result read ahead stood at all";
  ahead::drain();
  for (size_t n = 0; n < before.size(); ++n) {
    if (kept[n]) {
      EXPECT_FALSE(ahead::stands(before[n]->looked));
    }
  }
  // What begins after the drain stands again.
  const auto after = makeJobs(400, std::chrono::microseconds(40));
  ASSERT_TRUE(queueAll(after));
  std::vector<bool> keptAfter, stoodAfter;
  comeToAll(after, &keptAfter, &stoodAfter);
  EXPECT_TRUE(anyOf(stoodAfter));
}

}  // namespace
