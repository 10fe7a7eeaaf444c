// Writes to a terminal gathered in time: the same bytes in the same order,
// in few system calls. A write to a terminal costs microseconds while a
// directory costs less, so a run that showed every line at once would
// spend most of its time in the terminal. What is held is written at the
// latest 50 ms after its first byte, so the screen moves 20 times a second,
// and at once before anything that a person at the screen would see out of
// order: a wait, a read, a child, the end, a break. What one write gave is
// written whole, never cut by a break: a break waits for the write that
// is going on and then writes the rest, so that whatever the screen shows
// next begins on a line of its own.
// Assumes a POSIX host with threads: the writer thread is started on the
// first write to a terminal, with every signal blocked, so signals and
// their EINTR stay with the program's own thread, which blocks them too
// while it writes the held bytes out. Where the host gives no thread,
// nothing is held: every write is made at once, on that thread.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host::detail {
namespace {

constexpr size_t kHeldCapacity = 8192;                        // a full buffer is written at once
constexpr auto kLongestHold = std::chrono::milliseconds(50);  // oldest held byte, at most
// How long a break waits for a write to the terminal that is going on: a
// terminal whose reader has stopped reading must not keep the program
// from ending.
constexpr long kBreakWaitMs = 2000;

enum class WriterThread : uint8_t {
  kNotStarted,   // no write to a terminal yet
  kRunning,      // the writer thread writes what is held
  kRefused,      // the host gave no thread: nothing is held
};

// The bytes held for one terminal. The terminal is kept as a descriptor of
// its own, so the bytes reach it even when a standard handle is pointed
// elsewhere before they are written.
struct HeldWrites {
  std::mutex lock;                                   // guards every field below
  std::condition_variable firstByte;                 // wakes the writer thread
  int terminal = -1;                                 // own descriptor of the terminal, -1 for none
  dev_t device = 0;                                  // which terminal it is
  char bytes[kHeldCapacity];                         // held, in order
  size_t count = 0;                                  // bytes held
  std::chrono::steady_clock::time_point since;       // when the first of them came
  int lateError = 0;                                 // errno of a held write that failed
  WriterThread writer = WriterThread::kNotStarted;   // whether writes can be held
  volatile sig_atomic_t programAdding = 0;           // the program's own thread holds the lock
                                                     // to add a write: a break's handler on it
                                                     // writes what is held itself
  std::atomic<bool> anyHeld{false};                  // count > 0, read without the lock
};

// The held writes once anything has asked for them: a break, which may
// come first, must not make them.
std::atomic<HeldWrites*> madeHeld{nullptr};

// Never destroyed: the writer thread may still wait on it while the
// process ends.
HeldWrites& held() {
  static HeldWrites* writes = [] {
    HeldWrites* made = new HeldWrites;
    madeHeld.store(made);
    return made;
  }();
  return *writes;
}

// Writes all of it to a terminal, waiting where another program left the
// terminal non-blocking; the errno of a failure, 0 when all went out.
int writeAllTo(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd wait {fd, POLLOUT, 0};
      while (poll(&wait, 1, -1) < 0 && errno == EINTR) {}
      continue;
    }
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// The lock held.
void writeHeldLocked(HeldWrites& writes) {
  if (writes.count == 0) return;
  const SignalsHeldOff quiet;
  const int error = writeAllTo(writes.terminal, writes.bytes, writes.count);
  if (error != 0 && writes.lateError == 0) writes.lateError = error;
  writes.count = 0;
  writes.anyHeld = false;
}

void writerLoop() {
  HeldWrites& writes = held();
  std::unique_lock<std::mutex> guard(writes.lock);
  for (;;) {
    writes.firstByte.wait(guard, [&] { return writes.count > 0; });
    const auto due = writes.since + kLongestHold;
    while (writes.count > 0 && std::chrono::steady_clock::now() < due) writes.firstByte.wait_until(guard, due);
    if (writes.count > 0 && writes.since + kLongestHold <= std::chrono::steady_clock::now()) writeHeldLocked(writes);
  }
}

// The lock held: whether the writer thread runs, started the first time.
bool writerRuns(HeldWrites& writes) {
  if (writes.writer == WriterThread::kNotStarted) {
    const bool started = host::startWorkers(1, writerLoop) == 1;
    writes.writer = started ? WriterThread::kRunning : WriterThread::kRefused;
    if (started) std::atexit(host::writeHeldConsole);
  }
  return writes.writer == WriterThread::kRunning;
}

bool isTerminalDevice(int fd, dev_t* device) {
  const HandleKind kind = kindOfHandle(fd);
  *device = kind.which;
  return kind.terminal;
}

// Marks the time the program's own thread holds the lock to add a write.
class ProgramAdding {
 public:
  explicit ProgramAdding(HeldWrites& writes) : writes_(writes) { writes_.programAdding = 1; }
  ~ProgramAdding() { writes_.programAdding = 0; }
  ProgramAdding(const ProgramAdding&) = delete;
  ProgramAdding& operator=(const ProgramAdding&) = delete;

 private:
  HeldWrites& writes_;
};

// The lock held: the held bytes are for the terminal `device`, which `fd`
// reaches; false when no descriptor of its own can be had for it.
bool holdFor(HeldWrites& writes, int fd, dev_t device) {
  if (writes.terminal >= 0 && writes.device == device) return true;
  writeHeldLocked(writes);
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return false;
  if (writes.terminal >= 0) close(writes.terminal);
  writes.terminal = own;
  writes.device = device;
  return true;
}

}  // namespace

bool holdConsoleWrite(int fd, const void* buffer, uint16_t count, dos::DosError* error) {
  dev_t device = 0;
  if (!isTerminalDevice(fd, &device)) {
    // What goes to the other standard handle would otherwise overtake
    // what the screen still holds.
    if (fd == dos::kStdErr) host::writeHeldConsole();
    return false;
  }
  HeldWrites& writes = held();
  std::lock_guard<std::mutex> guard(writes.lock);
  const ProgramAdding adding(writes);
  if (!writerRuns(writes) || !holdFor(writes, fd, device)) return false;
  *error = dos::kOk;
  if (writes.lateError != 0) *error = host::fromErrno(writes.lateError);
  writes.lateError = 0;
  if (*error != dos::kOk) return true;
  if (writes.count + count > kHeldCapacity) writeHeldLocked(writes);
  if (count > kHeldCapacity) {
    const SignalsHeldOff quiet;
    const int failed = writeAllTo(writes.terminal, static_cast<const char*>(buffer), count);
    if (failed != 0) *error = host::fromErrno(failed);
    return true;
  }
  if (writes.count == 0) writes.since = std::chrono::steady_clock::now();
  std::memcpy(writes.bytes + writes.count, buffer, count);
  std::atomic_signal_fence(std::memory_order_release);   // a handler sees the bytes it counts
  writes.count += count;
  writes.anyHeld = true;
  // Only the first byte wakes the writer: it then sleeps until it is due.
  if (writes.count == count) writes.firstByte.notify_one();
  return true;
}

}  // namespace host::detail

namespace host {

void writeHeldConsole() {
  detail::HeldWrites& writes = detail::held();
  if (!writes.anyHeld) return;
  const detail::SignalsHeldOff quiet;
  std::lock_guard<std::mutex> guard(writes.lock);
  detail::writeHeldLocked(writes);
}

void writeHeldConsoleOnBreak() {
  detail::HeldWrites* made = detail::madeHeld.load();
  if (made == nullptr || !made->anyHeld) return;
  detail::HeldWrites& writes = *made;
  // Broken in while adding a write, the program's own thread holds the
  // lock and nothing is being written: what is held so far goes out now.
  if (writes.programAdding) {
    std::atomic_signal_fence(std::memory_order_acquire);
    detail::writeHeldLocked(writes);
    return;
  }
  // Otherwise a lock taken is the writer thread's, writing: wait for that
  // write to end.
  struct timespec tick {0, 1000000L};
  for (long waited = 0; !writes.lock.try_lock(); ++waited) {
    if (waited == detail::kBreakWaitMs) return;
    nanosleep(&tick, nullptr);
  }
  detail::writeHeldLocked(writes);
  writes.lock.unlock();
}

}  // namespace host
