// The one pool of worker threads.
// Assumes a POSIX host with threads: the workers (host::startWorkers) block
// every signal, so a break is the program's own thread's. Only the
// program's thread takes, drops, drains and ends, and starts workers; a
// worker queues the jobs its own job asks for, and a job's run may queue
// parts of its own work and come to them (claim, await) on any thread.
//
// Jobs are handed out in batches: one lock and at most one wake per batch
// queued, a worker woken waking the next while jobs are left, and a worker
// claims a few jobs at a time under one lock, so that the lock is not
// fought over where each job takes a few microseconds. A job claimed and
// not yet begun is still queued: the program's thread may take it to do
// itself, and a drain closes it. The program's thread never waits for a
// job no worker has begun (it does that work itself); while one begun
// runs, it does the next jobs queued, and with none left it waits asleep,
// woken by its worker alone.
#include "platform/posix/aheadpool.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/posix/host.h"

namespace host::ahead {

namespace {

using State = AheadJob::State;

constexpr unsigned kMostWorkers = 8;                  // a few cores already keep ahead of the program
constexpr size_t kMostQueued = 4096;                  // jobs queued at most: the farthest give way
constexpr size_t kMostHeld = 256;                     // results kept and not yet taken, at most
constexpr size_t kMostHeldBytes = 2 * 1024 * 1024;    // and their bytes
constexpr size_t kJobsPerWake = 4;                    // another worker is woken while each running has more queued
constexpr size_t kMostPerClaim = 4;                   // jobs a worker claims in one go, at most

// The jobs a worker has claimed, in order; those not yet begun are still
// queued. Its slots change under the pool's lock alone.
struct Claimed {
  std::shared_ptr<AheadJob> jobs[kMostPerClaim];
  size_t count = 0;
};

struct Pool {
  std::mutex lock;                                   // guards the fields up to `ending`
  std::condition_variable work;                      // a job was queued, room was made, or the end
  std::condition_variable finished;                  // an awaited job is done, or no job runs
  std::multimap<std::string, std::shared_ptr<AheadJob>> queued;   // by order: the next first
  unsigned idle = 0;                                 // workers waiting for a job
  unsigned running = 0;                              // workers and the program's thread doing jobs now
  Claimed* claimed[kMostWorkers] = {};               // each worker's claimed jobs, null for none
  bool ending = false;                               // the workers are to return
  std::atomic<unsigned> heldForRoom{0};              // workers waiting for room among the results held
  std::atomic<size_t> held{0};                       // results kept and not yet taken or dropped
  std::atomic<size_t> heldBytes{0};                  // their bytes
  // Written by the program's thread alone; `decided` before any worker starts:
  bool decided = false;                              // `wanted` has been worked out
  std::atomic<unsigned> wanted{0};                   // workers to start: 0 runs nothing ahead
  // The program's thread alone:
  unsigned workers = 0;                              // running: started and not yet joined
  host::JoinableWorker threads[kMostWorkers];        // the first `workers` of them are theirs
};

Pool& pool() {
  // Never destroyed: workers may wait on it while the process ends.
  static Pool* shared = new Pool;
  return *shared;
}

bool hasRoom(const Pool& p) { return p.held.load() < kMostHeld && p.heldBytes.load() < kMostHeldBytes; }

bool closeIf(AheadJob& job, State from) { return job.state.compare_exchange_strong(from, State::kClosed); }

// A job queued is begun; false where it was closed meanwhile.
bool begin(AheadJob& job) {
  State queued = State::kQueued;
  return job.state.compare_exchange_strong(queued, State::kRunning);
}

// Its result no longer counts against the room; workers held back go on
// once half of it is free.
void release(Pool& p, const AheadJob& job) {
  p.heldBytes.fetch_sub(job.heldBytes);
  const size_t left = p.held.fetch_sub(1) - 1;
  if (p.heldForRoom.load() == 0 || left > kMostHeld / 2) return;
  std::lock_guard<std::mutex> guard(p.lock);
  p.work.notify_all();
}

// The lock is held: every job no one has begun is closed, claimed or not.
void closeQueued(Pool& p) {
  for (auto& [order, job] : p.queued) closeIf(*job, State::kQueued);
  p.queued.clear();
  for (Claimed* claimed : p.claimed)
    if (claimed != nullptr)
      for (size_t i = 0; i < claimed->count; ++i) closeIf(*claimed->jobs[i], State::kQueued);
}

// The lock is held; the caller wakes a worker where this says so.
bool addQueued(Pool& p, const std::vector<std::shared_ptr<AheadJob>>& jobs) {
  for (const auto& job : jobs) p.queued.emplace(job->order, job);
  while (p.queued.size() > kMostQueued) {
    const auto farthest = std::prev(p.queued.end());
    closeIf(*farthest->second, State::kQueued);
    p.queued.erase(farthest);
  }
  return !jobs.empty() && p.idle > 0;
}

// Runs the job and keeps its result unless the program's thread dropped it
// meanwhile; `next` gets what it asks for where its result is kept.
void runJob(Pool& p, AheadJob& job, std::vector<std::shared_ptr<AheadJob>>* next) {
  const bool kept = job.run(next);
  if (kept) {
    // Counted before it can be taken, so the counts never run below 0.
    p.held.fetch_add(1);
    p.heldBytes.fetch_add(job.heldBytes);
  }
  State running = State::kRunning;
  if (!job.state.compare_exchange_strong(running, kept ? State::kDone : State::kFailed)) {
    if (kept) {
      p.held.fetch_sub(1);
      p.heldBytes.fetch_sub(job.heldBytes);
    }
    next->clear();
  }
  // Either the thread that came to the job sees it done before it sleeps, or this
  // thread sees it asleep, or going to, and wakes it.
  if (job.awaited.load()) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.finished.notify_all();
  }
}

// The lock is held and a job is queued: the next one is taken off the
// queue and counted as running; null where it was closed meanwhile.
std::shared_ptr<AheadJob> claimNext(Pool& p) {
  std::shared_ptr<AheadJob> job = std::move(p.queued.begin()->second);
  p.queued.erase(p.queued.begin());
  if (!begin(*job)) return nullptr;
  ++p.running;
  return job;
}

// The lock is held and a job is queued: the next ones, a worker's share
// of what is queued, become its claimed jobs, and it counts as running.
void claimShare(Pool& p, Claimed* into) {
  const size_t share = p.queued.size() / (p.idle + p.running + 1);
  const size_t count = share < 1 ? 1 : share < kMostPerClaim ? share : kMostPerClaim;
  for (into->count = 0; into->count < count && !p.queued.empty(); ++into->count) {
    into->jobs[into->count] = std::move(p.queued.begin()->second);
    p.queued.erase(p.queued.begin());
  }
  ++p.running;
}

// The lock is held: a job run has ended and what it asked for is queued;
// true where a worker is to be woken for it.
bool endRun(Pool& p, const std::vector<std::shared_ptr<AheadJob>>& next) {
  if (--p.running == 0) p.finished.notify_all();
  return addQueued(p, next);
}

// The lock is held: the worker's place for the jobs it claims.
void enrol(Pool& p, Claimed* mine) {
  for (Claimed*& slot : p.claimed)
    if (slot == nullptr) {
      slot = mine;
      return;
    }
}

void leave(Pool& p, const Claimed* mine) {
  for (Claimed*& slot : p.claimed)
    if (slot == mine) slot = nullptr;
}

// Set on the pool's workers: their jobs queue without starting workers.
thread_local bool onWorker = false;

void workerLoop() {
  onWorker = true;
  Pool& p = pool();
  std::vector<std::shared_ptr<AheadJob>> next;
  std::vector<std::shared_ptr<AheadJob>> asked;
  Claimed mine;
  std::unique_lock<std::mutex> guard(p.lock);
  enrol(p, &mine);
  for (;;) {
    if (p.ending) {
      leave(p, &mine);
      return;
    }
    if (p.queued.empty()) {
      ++p.idle;
      p.work.wait(guard);
      --p.idle;
      continue;
    }
    // Counted before room is looked at, so that a release either sees this
    // worker held back or makes the room this one sees.
    ++p.heldForRoom;
    if (!hasRoom(p)) {
      p.work.wait(guard);
      --p.heldForRoom;
      continue;
    }
    --p.heldForRoom;
    claimShare(p, &mine);
    const bool wakeAnother = p.queued.size() > kJobsPerWake * p.running && p.idle > 0;
    guard.unlock();
    if (wakeAnother) p.work.notify_one();
    asked.clear();
    size_t done = 0;
    // Room is looked at again before each job after the first, so that the
    // results held stay within their bound but for one job a worker.
    for (; done < mine.count && (done == 0 || hasRoom(p)); ++done) {
      if (!begin(*mine.jobs[done])) continue;
      next.clear();
      runJob(p, *mine.jobs[done], &next);
      asked.insert(asked.end(), next.begin(), next.end());
    }
    guard.lock();
    // What it did not come to is queued again, unless taken meanwhile.
    for (size_t i = done; i < mine.count; ++i)
      if (mine.jobs[i]->state.load() == State::kQueued) asked.push_back(mine.jobs[i]);
    for (size_t i = 0; i < mine.count; ++i) mine.jobs[i].reset();
    mine.count = 0;
    if (endRun(p, asked)) p.work.notify_one();
  }
}

// While the job it came to runs, the program's thread does the next one
// queued itself, as a worker would, instead of sleeping at once: most jobs
// take less time than a sleep and a wake. False where none is queued, or
// none may be held.
bool runNextQueued(Pool& p) {
  std::shared_ptr<AheadJob> job;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.queued.empty() || !hasRoom(p)) return false;
    job = claimNext(p);
    if (job == nullptr) return true;
  }
  std::vector<std::shared_ptr<AheadJob>> next;
  runJob(p, *job, &next);
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    wake = endRun(p, next);
  }
  if (wake) p.work.notify_one();
  return true;
}

// Starts the workers where they are wanted and not running; false where
// none run. Where the host gives fewer than wanted, the pool does with
// those, and with none the program's thread does every job itself.
bool workersReady(Pool& p) {
  // A worker is one: what it queues is for the others, or its own to do.
  if (onWorker) return true;
  mayRun();
  if (p.workers < p.wanted) {
    p.workers += host::startWorkers(p.wanted - p.workers, workerLoop, p.threads + p.workers);
    p.wanted = p.workers;
  }
  return p.workers > 0;
}

// The calling thread comes to the job: true where its result is kept, a
// worker's running of it awaited first (meanwhile the program's thread does
// other jobs queued when `helping`); false where the caller is to do the
// work itself (no worker had begun it, or it gave no result).
bool comeTo(Pool& p, AheadJob& job, bool helping) {
  for (;;) {
    State state = job.state.load();
    if (state == State::kQueued && closeIf(job, State::kQueued)) return false;
    if (state == State::kRunning) {
      if (helping && runNextQueued(p)) continue;
      job.awaited.store(true);
      std::unique_lock<std::mutex> guard(p.lock);
      p.finished.wait(guard, [&] { return job.state.load() != State::kRunning; });
      continue;
    }
    if (state == State::kDone && closeIf(job, State::kDone)) {
      release(p, job);
      return true;
    }
    if (state == State::kFailed || state == State::kClosed) {
      job.state.store(State::kClosed);
      return false;
    }
  }
}

}  // namespace

bool mayRun() {
  Pool& p = pool();
  if (!p.decided) {
    p.decided = true;
    p.wanted = host::workersForReadingAhead(kMostWorkers);
  }
  return p.wanted > 0;
}

bool queue(const std::vector<std::shared_ptr<AheadJob>>& jobs) {
  Pool& p = pool();
  if (!workersReady(p)) return false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    wake = addQueued(p, jobs);
  }
  if (wake) p.work.notify_one();
  return true;
}

bool take(AheadJob& job) { return comeTo(pool(), job, true); }

bool claim(AheadJob& job) { return closeIf(job, State::kQueued); }

bool await(AheadJob& job) { return comeTo(pool(), job, false); }

bool drop(AheadJob& job) {
  Pool& p = pool();
  for (;;) {
    State state = job.state.load();
    if ((state == State::kQueued || state == State::kRunning) && closeIf(job, state)) return false;
    if (state == State::kDone && closeIf(job, State::kDone)) {
      release(p, job);
      return true;
    }
    if (state == State::kFailed || state == State::kClosed) return false;
  }
}

// Both stamp once no job runs, so that no result of a job that began
// before, even one begun while they wait, stands after them.
void drain() {
  Pool& p = pool();
  if (p.workers > 0) {
    std::unique_lock<std::mutex> guard(p.lock);
    closeQueued(p);
    p.finished.wait(guard, [&] { return p.running == 0; });
    // What the last jobs asked for.
    closeQueued(p);
  }
  stampEverything();
}

void end() {
  Pool& p = pool();
  if (p.workers > 0) {
    {
      std::lock_guard<std::mutex> guard(p.lock);
      closeQueued(p);
      p.ending = true;
      p.work.notify_all();
    }
    host::joinWorkers(p.threads, p.workers);
    p.workers = 0;
    std::lock_guard<std::mutex> guard(p.lock);
    p.ending = false;
    closeQueued(p);
  }
  stampEverything();
}

namespace {

// A directory held as changing now.
struct HeldChanging {
  bool held = false;     // the slot holds one
  bool known = false;    // false: every directory
  uint64_t device = 0;   // its file system
  uint64_t inode = 0;    // and number there
};

struct Stamps {
  std::atomic<uint64_t> count{0};                                // the change count, one up at each stamp; read by workers
  uint64_t everything = 0;                                       // the count at which every directory changed last
  HeldChanging changing[static_cast<size_t>(Changing::kCount)];  // held as changing now
};

Stamps stamps;   // changed by the program's thread alone

thread_local LookedAt* recording = nullptr;

}  // namespace

void recordLookingAt(LookedAt* into) {
  if (into != nullptr) {
    into->since = stamps.count.load();
    into->began = std::chrono::steady_clock::now();
  }
  recording = into;
}

bool noteLookedAt(uint64_t device, uint64_t inode, bool known) {
  if (recording == nullptr) return false;
  if (!known) recording->unknown = true;
  else recording->folders.emplace_back(device, inode);
  return true;
}

bool onProgramsOwnWork() { return !onWorker && recording == nullptr; }

void stampEverything() { stamps.everything = ++stamps.count; }

uint64_t changeCount() { return stamps.count.load(); }

void holdChanging(Changing slot, uint64_t device, uint64_t inode, bool known) {
  stamps.changing[static_cast<size_t>(slot)] = {true, known, device, inode};
}

void clearChanging(Changing slot) { stamps.changing[static_cast<size_t>(slot)] = {}; }

bool stands(const LookedAt& looked) {
  if (looked.unknown || stamps.everything > looked.since) return false;
  if (std::chrono::steady_clock::now() - looked.began > kFreshFor) return false;
  for (const HeldChanging& held : stamps.changing) {
    if (!held.held) continue;
    if (!held.known && !looked.folders.empty()) return false;
    for (const auto& folder : looked.folders)
      if (folder.first == held.device && folder.second == held.inode) return false;
  }
  return true;
}

}  // namespace host::ahead
