// The one pool of worker threads that read ahead of the program: the walk's
// listings and the interpreter's checks are its jobs, and so are the parts
// of a check's examination of one large directory.
//
// When workers may run: never while a child program starts or runs, never
// while a line of a batch file that is no check runs. Every start of a
// child ends the pool first (dos::execute calls end), and the interpreter
// drains it before each such line; so the code that assumes the program's
// thread is alone (held files, the console's and the gathered file's
// buffers, the drive table, the environment) is alone there.
//
// When a result read ahead stands (stands()): only where nothing it looked
// at was stamped after it began, and it is younger than kFreshFor. A job
// records each directory it opened by device and inode (recordLookingAt),
// so a file of two names needs no case of its own. What the program
// changes is stamped: a stamp names a directory, or every one, and one held
// as changing counts as changed now for as long as it is held: the
// gathered file's directory while its appends may sit in memory unwritten,
// and those of the program's own output files while they are its outputs.
// Every other change (a line that is no check, a child program) stamps
// everything, as drain and end do; kFreshFor bounds what other programs do
// meanwhile. A result that does not stand is redone at its turn. The walk
// changes nothing, so its listings stand by the bound alone. Lines read
// past the end of a batch file that its own lines append to are no result:
// the interpreter's line reader reads nothing ahead of a batch file that is
// its standard output or error, and a check that appends to a kept listing
// that is the batch file is a barrier (readahead.cpp, linekind.cpp). The
// parts of one directory's examination are no result read ahead: the check
// that queued them comes to every one before it goes on, as it would have
// come to the entries in its own loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host {

// One piece of work to be done ahead of the program's turn. Its result is
// the job's own fields, the worker's until the job is done and then the
// thread's that takes or awaits the job.
class AheadJob {
 public:
  virtual ~AheadJob() = default;
  // Does the work on a worker: true where a result was kept, false where
  // the program's thread is to do the work itself at its turn. `next` gets
  // the jobs to queue once the result is kept.
  virtual bool run(std::vector<std::shared_ptr<AheadJob>>* next) = 0;

  std::string order;           // set before it is queued: jobs run lowest first
  size_t heldBytes = 0;        // set by run: the memory its result holds

  enum class State : uint8_t {
    kQueued,    // no worker has begun it
    kRunning,   // a worker does it
    kDone,      // its result is kept
    kFailed,    // it gave no result
    kClosed,    // taken, dropped, or left to the program's thread
  };
  std::atomic<State> state{State::kQueued};   // the pool's alone to change
  std::atomic<bool> awaited{false};            // a thread that came to it sleeps until it is done
};

namespace ahead {

// How old a result read ahead may be at its turn, whatever else decides
// whether it stands: the one bound on what other programs may have changed
// since it was read.
constexpr auto kFreshFor = std::chrono::milliseconds(50);

// What a job looked at, recorded on its thread.
struct LookedAt {
  std::vector<std::pair<uint64_t, uint64_t>> folders;   // device and inode of each directory it opened
  bool unknown = false;                                  // one of them could not be told
  uint64_t since = 0;                                    // the change count when it began
  std::chrono::steady_clock::time_point began;           // and the time
};

// On the calling thread, records what is opened for examination in `*into`
// from now on (null: no more).
void recordLookingAt(LookedAt* into);
// True where the calling thread records: the directory is noted (`known`
// false: it could not be told).
bool noteLookedAt(uint64_t device, uint64_t inode, bool known);
// True on the program's thread doing its own work, no job's: where what is
// held for the program (the gathered file) may be written.
bool onProgramsOwnWork();

// Stamps, set by the program's thread alone. Every directory changes now.
void stampEverything();
// The change count: it moves at every stamp of everything. Read on any
// thread, so that what holds a reading of its own (the mount table) knows
// when to read again.
uint64_t changeCount();
// The directory counts as changing now until cleared (`known` false: every
// directory does); `slot` tells holders apart.
enum class Changing : uint8_t { kGatheredFile, kOutput, kError, kCount };
void holdChanging(Changing slot, uint64_t device, uint64_t inode, bool known);
void clearChanging(Changing slot);
// Whether a result of what was looked at stands: nothing of it stamped
// since it began, and younger than kFreshFor.
bool stands(const LookedAt& looked);

// Whether any worker is to run: none on one core or where VELDIN_SEQUENTIAL
// is set. Decided once, by the program's thread; asked on any thread.
bool mayRun();

// Hands the jobs to the workers in one go, starting them where they are not
// running; false, the jobs left queued, where the host gives no thread. On a
// worker it starts none: the jobs are the other workers' or its own.
bool queue(const std::vector<std::shared_ptr<AheadJob>>& jobs);

// The program's thread comes to the job: true where its result is kept, the
// job's running awaited first; false where the caller is to do the work
// itself (no worker had begun it, or it gave no result). While it waits it
// does other jobs queued, so it is never called in the middle of work whose
// thread-local state a job would share (a check's).
bool take(AheadJob& job);

// For the parts of a job's work that it queued itself, from any thread: the
// caller does the part itself where no worker has begun it (claim: true,
// the part closed), or comes to it as take does, without doing any other
// job meanwhile (await). A drain or an end closes parts still queued: the
// caller then does them itself, so one waiting on its parts never waits on
// a part that no worker will run.
bool claim(AheadJob& job);
bool await(AheadJob& job);

// The program's thread will not take the job; true where it held a result
// (and any jobs it asked for are the caller's to drop too).
bool drop(AheadJob& job);

// No job is running or queued when it returns, and everything is stamped:
// a line that is no check runs next, or the walk begins anew.
void drain();

// Drained, and every worker has ended, joined and no longer counted by the
// host: before a child runs, which would otherwise share a per-user process
// limit with threads that wait for nothing. The next queue starts them
// again. Everything is stamped, as by drain.
void end();

}  // namespace ahead

}  // namespace host
