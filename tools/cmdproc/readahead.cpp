// Reading ahead on the pool's workers (aheadpool.h).
// Assumes a POSIX host with threads: the workers block every signal, so a
// break is the program's own thread's, and they write nothing; all output
// is the program's own, at each line's turn.
#include "readahead.h"

#include <sys/stat.h>

#include <deque>
#include <memory>
#include <vector>

#include "../chkdsk/check.h"
#include "linekind.h"
#include "platform/posix/aheadpool.h"
#include "platform/posix/host.h"
#include "redirection.h"

namespace cmdproc {

namespace {

constexpr size_t kWindowChecks = 128;      // checks carried out ahead at most
constexpr size_t kRefillBelow = kWindowChecks / 2;   // the window is refilled, in one go, below this
constexpr size_t kMostPeekedLines = 1024;  // lines read ahead at most, checks or not


// One check carried out ahead of its line.
struct Job : host::AheadJob {
  unsigned long line = 0;            // number of its line in the batch file
  std::string tail;                  // the check's command tail
  // The worker's until done:
  chkdsk::CapturedCheck captured;    // what the check gave
  host::ahead::LookedAt looked;      // what it opened

  bool run(std::vector<std::shared_ptr<host::AheadJob>>*) override {
    host::ahead::recordLookingAt(&looked);
    chkdsk::checkAhead(tail, &captured);
    host::ahead::recordLookingAt(nullptr);
    // Counted against the pool's room, so that a window of checks of large
    // directories does not hold all of their reports at once.
    heldBytes = captured.bytes;
    return !captured.outgrown;
  }
};

// Its place in the pool's order: its line's number, which sorts as text.
std::string orderOf(unsigned long line) {
  std::string order;
  for (int shift = 56; shift >= 0; shift -= 8) order += static_cast<char>((line >> shift) & 0xFF);
  return order;
}

// The program's own thread's view of the lines ahead; no worker sees it.
struct Reading {
  std::deque<std::shared_ptr<Job>> ahead;          // every job not yet replayed, in line order
  std::deque<std::string> peeked;                  // lines read from the file, not yet given out
  unsigned long linesGiven = 0;                    // number of the line given out last
  unsigned long linesRead = 0;                     // number of the line read from the file last
  bool barrierRead = false;                        // a barrier is among the peeked lines, the last of them
  bool ended = false;                              // the file has no more lines
  bool workersGiven = true;                        // false once the host gave no worker: no job is made
  bool screenIsPassive = false;                    // an echo to standard output changes no file a check reads
  struct stat batch {};                            // the batch file's status
};

Reading reading;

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
// line's prompt, a complaint) changes the regular files they may be: their
// directories are held as changing (aheadpool.h), so that no check read
// ahead there stands. False where such a directory cannot be told (a file
// of more names than one): nothing is then read ahead. A file that no
// directory holds any more changes nothing a check reads.
bool holdOwnOutputsAsChanging() {
  std::vector<int> files;
  struct stat st;
  for (const int fd : {1, 2})
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0) files.push_back(fd);
  return host::holdFoldersOfOutputsAsChanging(files);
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
  while (!r.ahead.empty() && r.ahead.front()->line < r.linesGiven) {
    host::ahead::drop(*r.ahead.front());
    r.ahead.pop_front();
  }
}

// Reads lines on from the file and queues the checks among them, up to a
// barrier, a full window or the end, but at least one line when
// `oneAtLeast`. The first check of a window that holds no job is left to
// the program's own thread, which comes to it before a worker could hand
// it back: where barriers stand all around the checks, none is handed out.
void readOn(LineReader& reader, bool oneAtLeast) {
  Reading& r = reading;
  dropPassedJobs();
  std::vector<std::shared_ptr<host::AheadJob>> found;
  bool leaveFirst = r.ahead.empty();
  // The kept file changes only at a barrier, which no reading passes.
  LineFacts facts;
  facts.keptName = keptOutputName();
  facts.keptIsBatch = keptIsBatch();
  facts.screenIsPassive = r.screenIsPassive;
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
    const LineKind kind = kindOfLine(line, facts, &tail);
    r.peeked.push_back(std::move(line));
    if (kind == LineKind::kBarrier) r.barrierRead = true;
    if (kind != LineKind::kCheck || !r.workersGiven) continue;
    if (leaveFirst) {
      leaveFirst = false;
      continue;
    }
    auto job = std::make_shared<Job>();
    job->line = r.linesRead;
    job->tail = std::move(tail);
    job->order = orderOf(job->line);
    r.ahead.push_back(job);
    found.push_back(std::move(job));
  }
  // Where the host gives no worker, each line checks at its own turn.
  if (!found.empty() && !host::ahead::queue(found)) r.workersGiven = false;
}

// The lines of the outermost batch file are read ahead at most once at a
// time: only one such source exists.
bool sourceActive = false;

// Whether the program's own output files can be told apart from what the
// checks ahead read, as the files' names stand now.
bool ownOutputsKnown(const struct stat& batch) { return !writesToBatch(batch) && holdOwnOutputsAsChanging(); }

}  // namespace

LineSource::LineSource(LineReader& reader, bool outermost) : reader_(reader), active_(false) {
  if (!outermost || sourceActive) return;
  struct stat batch;
  if (!host::ahead::mayRun() || fstat(reader.handle(), &batch) != 0 || !ownOutputsKnown(batch)) return;
  reading = Reading{};
  reading.batch = batch;
  reading.screenIsPassive = echoToScreenIsPassive();
  active_ = sourceActive = true;
}

LineSource::~LineSource() {
  if (!active_) return;
  for (const auto& job : reading.ahead) host::ahead::drop(*job);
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
    // A barrier may have given the output files other names, in other
    // directories (an external program that links or moves them): they are
    // told again, and where they cannot be the rest runs line by line.
    if (r.barrierRead && !ownOutputsKnown(r.batch)) {
      for (const auto& job : r.ahead) host::ahead::drop(*job);
      reading = Reading{};
      active_ = sourceActive = false;
      return reader_.next(line);
    }
    r.barrierRead = false;
    readOn(reader_, true);
    if (r.peeked.empty()) return false;
  }
  *line = std::move(r.peeked.front());
  r.peeked.pop_front();
  ++r.linesGiven;
  // A barrier runs with no worker at work.
  if (r.barrierRead && r.peeked.empty()) {
    dropPassedJobs();
    host::ahead::drain();
    return true;
  }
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
  // Where the workers are behind, the line's own check is quicker than a
  // wait.
  if (!host::ahead::take(*job)) return false;
  if (job->tail != tail || !host::ahead::stands(job->looked)) return false;
  *status = chkdsk::replayCheck(job->captured, out);
  return true;
}

}  // namespace cmdproc
