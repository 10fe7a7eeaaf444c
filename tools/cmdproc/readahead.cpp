// Reading ahead on worker threads.
// Assumes a POSIX host with threads: the workers (host::startWorkers) block
// every signal, so a break is the program's own thread's, and they write
// nothing; all output is the program's own, at each line's turn.
#include "readahead.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "../chkdsk/check.h"
#include "builtins.h"
#include "lineparse.h"
#include "platform/posix/host.h"
#include "redirection.h"

namespace cmdproc {

namespace {

constexpr unsigned kMostWorkers = 8;       // enough to keep ahead of the program's thread
constexpr size_t kWindowChecks = 32;       // checks carried out ahead at most
constexpr size_t kRefillBelow = kWindowChecks / 2;   // the window is refilled, in one go, below this
constexpr size_t kMostPeekedLines = 1024;  // lines read ahead at most, checks or not
constexpr auto kOldest = std::chrono::milliseconds(50);   // a check ahead is good this long
constexpr auto kAwakeWait = std::chrono::microseconds(50);  // a wait for a check begun is spent awake this long

using Clock = std::chrono::steady_clock;

// One check carried out ahead of its line.
struct Job {
  unsigned long line = 0;            // number of its line in the batch file
  std::string tail;                  // the check's command tail
  chkdsk::CapturedCheck captured;    // what the check gave; the worker's until done
  Clock::time_point started;         // when the check began; the worker's until done
  bool sawFolderLeftToProgram = false;   // it opened a directory left to the line's turn; set before done
  std::atomic<bool> claimed{false};  // a worker, or the program's thread, has taken it on
  std::atomic<bool> awaited{false};  // the program's thread is going to sleep until it is done
  std::atomic<bool> done{false};     // its worker has finished it
};

// What the workers share with the program's thread.
struct Pool {
  std::mutex lock;                                 // guards the fields below
  std::condition_variable work;                    // a job was queued for an idle worker
  std::condition_variable finished;                // an awaited job is done (notified under the lock)
  std::deque<std::shared_ptr<Job>> queued;         // for the workers, oldest first; claimed ones are passed over
  unsigned idle = 0;                               // workers waiting for a job
  unsigned workers = 0;                            // started so far
};

Pool& pool() {
  // Never destroyed: workers may wait on it while the process ends.
  static Pool* shared = new Pool;
  return *shared;
}

// The program's own thread's view of the lines ahead; no worker sees it.
struct Reading {
  std::deque<std::shared_ptr<Job>> ahead;          // every job not yet replayed, in line order
  std::deque<std::string> peeked;                  // lines read from the file, not yet given out
  unsigned long linesGiven = 0;                    // number of the line given out last
  unsigned long linesRead = 0;                     // number of the line read from the file last
  bool barrierRead = false;                        // a barrier is among the peeked lines, the last of them
  bool ended = false;                              // the file has no more lines
  unsigned workersWanted = 0;                      // workers to start once there is a job for them;
                                                   // 0 once the host gave none: no job is made
  bool screenIsPassive = false;                    // an echo to standard output changes no file a check reads
  struct stat batch {};                            // the batch file's status
};

Reading reading;

void workerLoop() {
  Pool& p = pool();
  for (;;) {
    std::shared_ptr<Job> job;
    bool wakeAnother = false;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      if (p.queued.empty()) {
        ++p.idle;
        p.work.wait(guard, [&] { return !p.queued.empty(); });
        --p.idle;
      }
      job = std::move(p.queued.front());
      p.queued.pop_front();
      wakeAnother = !p.queued.empty() && p.idle > 0;
    }
    if (wakeAnother) p.work.notify_one();
    if (job->claimed.exchange(true)) continue;
    bool saw = false;
    host::markExaminationsAhead(&saw);
    job->started = Clock::now();
    chkdsk::checkAhead(job->tail, &job->captured);
    host::markExaminationsAhead(nullptr);
    job->sawFolderLeftToProgram = saw;
    // Either the program's thread sees the job done before it sleeps, or
    // this thread sees it asleep, or going to sleep, and wakes it.
    job->done.store(true);
    if (job->awaited.load()) {
      std::lock_guard<std::mutex> guard(p.lock);
      p.finished.notify_one();
    }
  }
}

// Hands the jobs to the workers. One idle worker is woken, and each one
// woken wakes the next while jobs are left, so the program's own thread
// spends no more than one wake on them.
void queue(std::vector<std::shared_ptr<Job>>& jobs) {
  Pool& p = pool();
  if (p.workers < reading.workersWanted) {
    p.workers += host::startWorkers(reading.workersWanted - p.workers, workerLoop);
    // Where the host gives fewer, those do the work; where it gives none,
    // the jobs stay unclaimed and each line checks at its own turn.
    reading.workersWanted = p.workers;
  }
  if (p.workers == 0) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    for (auto& job : jobs) p.queued.push_back(std::move(job));
    wake = p.idle > 0;
  }
  if (wake) p.work.notify_one();
}

enum class LineKind {
  kCheck,         // a check into the kept listing: carried out ahead
  kPassive,       // an echo to the screen or the listing, a remark: changes no file a check reads
  kBarrier,       // anything else
};

// `keptIsBatch`: the kept file is the batch file itself, so that a line
// appending to it adds lines to read after it has run.
LineKind kindOf(const std::string& line, bool screenIsPassive, bool keptIsBatch, std::string* tail) {
  const LineStart start = splitQuietPrefix(line);
  if (start.text.empty()) return LineKind::kPassive;
  std::string rest;
  const Builtin* builtin = findBuiltin(start.text, &rest);
  if (builtin != nullptr && builtin->wholeLine) return LineKind::kPassive;
  const ParsedLine parsed = parseRedirections(start.text);
  if (!parsed.problem.empty()) return LineKind::kBarrier;
  builtin = findBuiltin(withoutLeadingBlanks(parsed.command), &rest);
  if (builtin == nullptr || parsed.hasInput) return LineKind::kBarrier;
  const bool toListing = appendsToKeptOutput(parsed) && !keptIsBatch;
  if (std::strcmp(builtin->name, "chkdsk") == 0) {
    if (!toListing) return LineKind::kBarrier;
    *tail = rest;
    return LineKind::kCheck;
  }
  const bool toScreen = parsed.output == RedirectKind::kNone && screenIsPassive;
  return std::strcmp(builtin->name, "echo") == 0 && (toListing || toScreen) ? LineKind::kPassive
                                                                            : LineKind::kBarrier;
}

bool isFile(const struct stat& st, const struct stat& other) {
  return st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

// Whether a standard handle is the batch file itself: what the program
// writes to it (an echo, a line's prompt, a complaint) adds lines that a
// line-by-line run reads once they are written, so nothing is read ahead.
bool writesToBatch(const struct stat& batch) {
  struct stat st;
  for (const int fd : {1, 2})
    if (fstat(fd, &st) == 0 && isFile(st, batch)) return true;
  return false;
}

// Whether the kept file is the batch file itself.
bool keptIsBatch() {
  struct stat st;
  const int fd = keptOutputHandle();
  return fd >= 0 && fstat(fd, &st) == 0 && isFile(st, reading.batch);
}

// What the program writes to its standard output and error (an echo, a
// line's prompt, a complaint) changes the regular files they may be, and
// only the checks of those files' directories would see it: those checks
// are left to their lines. False where such a directory cannot be told (a
// file of more names than one): nothing is then read ahead. A file that no
// directory holds any more changes nothing a check reads.
bool leaveFoldersOfOwnOutputs() {
  std::vector<int> files;
  struct stat st;
  for (const int fd : {1, 2})
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0) files.push_back(fd);
  return host::leaveFoldersOfFilesToProgram(files);
}

// Whether an echo to standard output leaves every file that a check ahead
// reads as it was: a terminal, a pipe, a socket or any other character
// device does, and so does a file, its directory left to its line.
bool echoToScreenIsPassive() {
  struct stat out;
  if (fstat(1, &out) != 0) return false;
  return S_ISCHR(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || S_ISREG(out.st_mode);
}

// Jobs of lines that ran without checking (a listing that could not be
// opened) are dropped.
void dropPassedJobs() {
  Reading& r = reading;
  while (!r.ahead.empty() && r.ahead.front()->line < r.linesGiven) r.ahead.pop_front();
}

// Reads lines on from the file and queues the checks among them, up to a
// barrier, a full window or the end, but at least one line when
// `oneAtLeast`. The first check of a window that holds no job is left to
// the program's own thread, which comes to it before a worker could hand
// it back: where barriers stand all around the checks, none is handed out.
void readOn(LineReader& reader, bool oneAtLeast) {
  Reading& r = reading;
  dropPassedJobs();
  std::vector<std::shared_ptr<Job>> found;
  bool leaveFirst = r.ahead.empty();
  // The kept file changes only at a barrier, which no reading passes.
  const bool toBatch = keptIsBatch();
  while (!r.ended && ((oneAtLeast && r.peeked.empty()) ||
                      (!r.barrierRead && r.ahead.size() < kWindowChecks &&
                       r.peeked.size() < kMostPeekedLines))) {
    std::string line;
    if (!reader.next(&line)) {
      r.ended = true;
      break;
    }
    ++r.linesRead;
    std::string tail;
    const LineKind kind = kindOf(line, r.screenIsPassive, toBatch, &tail);
    r.peeked.push_back(std::move(line));
    if (kind == LineKind::kBarrier) r.barrierRead = true;
    if (kind != LineKind::kCheck || r.workersWanted == 0) continue;
    if (leaveFirst) {
      leaveFirst = false;
      continue;
    }
    auto job = std::make_shared<Job>();
    job->line = r.linesRead;
    job->tail = std::move(tail);
    r.ahead.push_back(job);
    found.push_back(std::move(job));
  }
  if (!found.empty()) queue(found);
}

// The lines of the outermost batch file are read ahead at most once at a
// time: only one such source exists.
bool sourceActive = false;

// Waits until a worker has finished the job it has begun: awake for as
// long as a small check takes, since being woken costs more than that, and
// then asleep, woken for this job alone.
void awaitDone(Job& job) {
  const Clock::time_point until = Clock::now() + kAwakeWait;
  while (!job.done.load())
    if (Clock::now() >= until) break;
  if (job.done.load()) return;
  job.awaited.store(true);
  Pool& p = pool();
  std::unique_lock<std::mutex> guard(p.lock);
  p.finished.wait(guard, [&] { return job.done.load(); });
}

}  // namespace

LineSource::LineSource(LineReader& reader, bool outermost) : reader_(reader), active_(false) {
  if (!outermost || sourceActive) return;
  const unsigned workers = host::workersForReadingAhead(kMostWorkers);
  struct stat batch;
  if (workers == 0 || fstat(reader.handle(), &batch) != 0 || writesToBatch(batch) || !leaveFoldersOfOwnOutputs())
    return;
  reading = Reading{};
  reading.workersWanted = workers;
  reading.batch = batch;
  reading.screenIsPassive = echoToScreenIsPassive();
  active_ = sourceActive = true;
}

LineSource::~LineSource() {
  if (!active_) return;
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.queued.clear();
  }
  reading = Reading{};
  sourceActive = false;
}

bool LineSource::next(std::string* line) {
  if (!active_) return reader_.next(line);
  Reading& r = reading;
  // The line given out last was the barrier, if one was read: reading on
  // past it waits until it has run, that is until the next line is asked
  // for.
  if (r.peeked.empty()) {
    r.barrierRead = false;
    readOn(reader_, true);
    if (r.peeked.empty()) return false;
  }
  *line = std::move(r.peeked.front());
  r.peeked.pop_front();
  ++r.linesGiven;
  // While this line runs, the workers have the next checks: the window is
  // filled again, many checks at once, when it runs low.
  if (!r.barrierRead && r.ahead.size() < kRefillBelow) readOn(reader_, false);
  return true;
}

bool replayCheckAhead(const std::string& tail, int out, int* status) {
  if (!sourceActive) return false;
  Reading& r = reading;
  dropPassedJobs();
  if (r.ahead.empty() || r.ahead.front()->line != r.linesGiven) return false;
  const std::shared_ptr<Job> job = std::move(r.ahead.front());
  r.ahead.pop_front();
  // The workers are behind: the line's own check is quicker than a wait.
  if (!job->claimed.exchange(true)) return false;
  awaitDone(*job);
  if (job->tail != tail || job->sawFolderLeftToProgram || Clock::now() - job->started > kOldest) return false;
  *status = chkdsk::replayCheck(job->captured, out);
  return true;
}

}  // namespace cmdproc
