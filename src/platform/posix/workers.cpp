// Threads beside the program's own: how many read ahead, and how every one
// of them starts. A thread that cannot be had (a process limit, an
// address-space limit, a pids limit of the cgroup) is no error: the caller
// is told how many started and does without the others, the work they
// would have done being the program's own.
// Assumes Linux with glibc: sched_getaffinity tells the cores this process
// may use, mallopt bounds the allocator's arenas, and a thread's task
// leaves /proc/self/task once the host no longer counts it.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/host.h"

namespace host {

namespace {

constexpr const char* kSwitchOff = "VELDIN_SEQUENTIAL";   // set: nothing is read ahead

// A thread's stack: its deepest call (a check's examination of a directory,
// a walk's reading of one) uses some 10 KiB, beside about 32 KiB of
// thread-local buffers that live at its top. The default of 8 MiB each
// would leave no room for the threads under an address-space limit of a
// few tens of MiB.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackBytes = 4 * 1024 * 1024;   // instrumented frames are several times larger
#else
constexpr size_t kStackBytes = 256 * 1024;
#endif

constexpr unsigned long long kArenaBytes = 64ull * 1024 * 1024;   // address space glibc reserves for an arena
constexpr unsigned long long kMostArenas = 64;                   // more than there are threads

unsigned coresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// Each thread allocates from an arena of its own, as glibc makes them,
// where the address space is unbounded. Under a bound the threads share as
// many arenas as half of it holds, the program's own at least: an arena
// that could not be reserved would leave its thread a mapping of its own
// for every allocation. Called before the first thread starts, while the
// allocator is the program's thread's alone.
void boundArenas() {
  static bool bounded = false;
  if (bounded) return;
  bounded = true;
  struct rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return;
  const unsigned long long arenas = 1 + space.rlim_cur / 2 / kArenaBytes;
  mallopt(M_ARENA_MAX, static_cast<int>(arenas < kMostArenas ? arenas : kMostArenas));
}

// What a thread is started with.
struct Start {
  void (*loop)();
  JoinableWorker* joinable;   // null for a detached thread
};

void* run(void* argument) {
  const Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  // Read once the thread is joined, which orders it before.
  if (start.joinable != nullptr) start.joinable->task = gettid();
  start.loop();
  return nullptr;
}

// A task ends in the host's counts a moment after its thread is joined:
// until then a fork may still find the process limit reached.
void awaitTaskGone(pid_t task) {
  const std::string entry = "/proc/self/task/" + std::to_string(task);
  struct stat st;
  for (int look = 0; look < 100000 && stat(entry.c_str(), &st) == 0; ++look) sched_yield();
}

}  // namespace

unsigned workersForReadingAhead(unsigned most) {
  const char* off = getenv(kSwitchOff);
  if (off != nullptr && off[0] != '\0') return 0;
  const unsigned cores = coresAvailable();
  if (cores < 2) return 0;
  return cores < most ? cores : most;
}

unsigned startWorkers(unsigned count, void (*loop)(), JoinableWorker* joinable) {
  boundArenas();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_attr_setdetachstate(&attributes, joinable == nullptr ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  unsigned started = 0;
  while (started < count) {
    JoinableWorker* worker = joinable == nullptr ? nullptr : joinable + started;
    if (worker != nullptr) worker->task = 0;
    Start* start = new Start{loop, worker};
    pthread_t thread;
    if (pthread_create(&thread, &attributes, run, start) != 0) {
      delete start;
      break;
    }
    if (worker != nullptr) worker->thread = thread;
    ++started;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}

void joinWorkers(JoinableWorker* workers, unsigned count) {
  for (unsigned i = 0; i < count; ++i) pthread_join(workers[i].thread, nullptr);
  for (unsigned i = 0; i < count; ++i) awaitTaskGone(workers[i].task);
}

}  // namespace host
