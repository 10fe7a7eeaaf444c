// Reading ahead on worker threads.
// Assumes a POSIX host with threads (sched_getaffinity for the cores this
// process may use): the workers block every signal, so a break is the
// program's own thread's, and they write nothing; all output is the
// program's own, at each line's turn.
#include "readahead.h"

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../chkdsk/check.h"
#include "builtins.h"
#include "lineparse.h"
#include "platform/posix/host.h"
#include "redirection.h"

namespace cmdproc {

namespace {

constexpr unsigned kMostWorkers = 4;       // a few cores already halve a run of checks
constexpr size_t kWindowChecks = 32;       // checks carried out ahead at most
constexpr auto kOldest = std::chrono::milliseconds(50);   // a check ahead is good this long
constexpr const char* kSwitchOff = "VELDIN_SEQUENTIAL";   // set: nothing is read ahead

using Clock = std::chrono::steady_clock;

// One check carried out ahead of its line.
struct Job {
  unsigned long line = 0;            // number of its line in the batch file
  std::string tail;                  // the check's command tail
  chkdsk::CapturedCheck captured;    // what the check gave
  Clock::time_point started;         // when the check began
  bool sawListingFolder = false;     // it opened the listing's own directory
  bool taken = false;                // a worker has begun it (under the lock)
  bool done = false;                 // a worker has finished it (under the lock)
};

// The workers and the checks waiting for them or for their lines.
struct Pool {
  std::mutex lock;                                 // guards the fields below and every Job's done
  std::condition_variable work;                    // a job was queued
  std::condition_variable finished;                // a job is done
  std::deque<std::shared_ptr<Job>> queued;         // for the workers, oldest first
  std::deque<std::shared_ptr<Job>> ahead;          // every job not yet replayed, in line order
  std::vector<std::string> peeked;                 // lines read from the file, not yet given out
  size_t firstPeeked = 0;                          // peeked[firstPeeked..] are still to be given out
  unsigned long linesGiven = 0;                    // number of the line given out last
  unsigned long linesRead = 0;                     // number of the line read from the file last
  bool barrierRead = false;                        // a barrier is among the peeked lines
  unsigned workers = 0;                            // started so far
  bool screenIsTerminal = false;                   // standard output is a terminal, no file
};

Pool& pool() {
  // Never destroyed: workers may wait on it while the process ends.
  static Pool* shared = new Pool;
  return *shared;
}

unsigned coresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// How many workers read ahead: none on one core, or when switched off.
unsigned workersWanted() {
  const char* off = getenv(kSwitchOff);
  if (off != nullptr && off[0] != '\0') return 0;
  const unsigned cores = coresAvailable();
  if (cores < 2) return 0;
  return cores < kMostWorkers ? cores : kMostWorkers;
}

void workerLoop() {
  Pool& p = pool();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.work.wait(guard, [&] { return !p.queued.empty(); });
      job = p.queued.front();
      p.queued.pop_front();
      job->taken = true;
    }
    bool saw = false;
    host::markExaminationsAhead(&saw);
    job->started = Clock::now();
    chkdsk::checkAhead(job->tail, &job->captured);
    host::markExaminationsAhead(nullptr);
    std::lock_guard<std::mutex> guard(p.lock);
    job->sawListingFolder = saw;
    job->done = true;
    p.finished.notify_all();
  }
}

void startWorkers(unsigned count) {
  Pool& p = pool();
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (; p.workers < count; ++p.workers) std::thread(workerLoop).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

enum class LineKind {
  kCheck,         // a check into the kept listing: carried out ahead
  kPassive,       // an echo to the screen or the listing, a remark: changes no file a check reads
  kBarrier,       // anything else
};

LineKind kindOf(const std::string& line, bool screenIsTerminal, std::string* tail) {
  const LineStart start = splitQuietPrefix(line);
  if (start.text.empty()) return LineKind::kPassive;
  std::string rest;
  const Builtin* builtin = findBuiltin(start.text, &rest);
  if (builtin != nullptr && builtin->wholeLine) return LineKind::kPassive;
  const ParsedLine parsed = parseRedirections(start.text);
  if (!parsed.problem.empty()) return LineKind::kBarrier;
  builtin = findBuiltin(withoutLeadingBlanks(parsed.command), &rest);
  if (builtin == nullptr || parsed.hasInput) return LineKind::kBarrier;
  const bool toListing = appendsToKeptOutput(parsed);
  if (std::strcmp(builtin->name, "chkdsk") == 0) {
    if (!toListing) return LineKind::kBarrier;
    *tail = rest;
    return LineKind::kCheck;
  }
  // An echo to a standard output that is a file would change that file.
  const bool toScreen = parsed.output == RedirectKind::kNone && screenIsTerminal;
  return std::strcmp(builtin->name, "echo") == 0 && (toListing || toScreen) ? LineKind::kPassive
                                                                            : LineKind::kBarrier;
}

// Reads lines on from the file and queues the checks among them, up to a
// barrier or a full window, but at least one line when `oneAtLeast`. The
// lock is not held.
void readOn(LineReader& reader, bool oneAtLeast) {
  Pool& p = pool();
  std::vector<std::shared_ptr<Job>> found;
  while ((oneAtLeast && p.peeked.empty()) || (!p.barrierRead && p.ahead.size() + found.size() < kWindowChecks)) {
    std::string line;
    if (!reader.next(&line)) break;
    ++p.linesRead;
    std::string tail;
    const LineKind kind = kindOf(line, p.screenIsTerminal, &tail);
    p.peeked.push_back(std::move(line));
    if (kind == LineKind::kBarrier) p.barrierRead = true;
    if (kind != LineKind::kCheck) continue;
    auto job = std::make_shared<Job>();
    job->line = p.linesRead;
    job->tail = std::move(tail);
    found.push_back(std::move(job));
  }
  if (found.empty()) return;
  std::lock_guard<std::mutex> guard(p.lock);
  for (auto& job : found) {
    p.ahead.push_back(job);
    p.queued.push_back(std::move(job));
  }
  p.work.notify_all();
}

// The lines of the outermost batch file are read ahead at most once at a
// time: only one such source exists.
bool sourceActive = false;

}  // namespace

LineSource::LineSource(LineReader& reader, bool outermost) : reader_(reader), active_(false) {
  if (!outermost || sourceActive) return;
  const unsigned workers = workersWanted();
  if (workers == 0) return;
  startWorkers(workers);
  pool().screenIsTerminal = isatty(1);
  active_ = sourceActive = true;
}

LineSource::~LineSource() {
  if (!active_) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  p.queued.clear();
  p.ahead.clear();
  p.peeked.clear();
  p.firstPeeked = 0;
  p.barrierRead = false;
  sourceActive = false;
}

bool LineSource::next(std::string* line) {
  if (!active_) return reader_.next(line);
  Pool& p = pool();
  // The line given out now is the barrier, if it was one: reading on past
  // it waits until it has run, that is until the next line is asked for.
  if (p.firstPeeked == p.peeked.size()) {
    p.peeked.clear();
    p.firstPeeked = 0;
    p.barrierRead = false;
    readOn(reader_, true);
    if (p.peeked.empty()) return false;
  }
  *line = std::move(p.peeked[p.firstPeeked++]);
  ++p.linesGiven;
  if (p.firstPeeked == p.peeked.size() && !p.barrierRead) {
    // Every line read is given out and none was a barrier: read on, so the
    // workers have the next checks while this line runs.
    p.peeked.clear();
    p.firstPeeked = 0;
    readOn(reader_, false);
  }
  return true;
}

bool replayCheckAhead(const std::string& tail, int out, int* status) {
  if (!sourceActive) return false;
  Pool& p = pool();
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> guard(p.lock);
    // Jobs of lines that ran without checking (a listing that could not be
    // opened) are dropped.
    while (!p.ahead.empty() && p.ahead.front()->line < p.linesGiven) p.ahead.pop_front();
    if (p.ahead.empty() || p.ahead.front()->line != p.linesGiven) return false;
    job = p.ahead.front();
    p.ahead.pop_front();
    if (!job->taken) {
      // The workers are behind: the line's own check is quicker than a wait.
      for (auto queued = p.queued.begin(); queued != p.queued.end(); ++queued)
        if (*queued == job) {
          p.queued.erase(queued);
          break;
        }
      return false;
    }
    p.finished.wait(guard, [&] { return job->done; });
  }
  if (job->tail != tail || job->sawListingFolder || Clock::now() - job->started > kOldest) return false;
  *status = chkdsk::replayCheck(job->captured, out);
  return true;
}

}  // namespace cmdproc
