// Worker threads that read ahead of the program: how many there are, and
// how they start.
// Assumes Linux: sched_getaffinity tells the cores this process may use.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "platform/posix/host.h"

namespace host {

namespace {

constexpr const char* kSwitchOff = "VELDIN_SEQUENTIAL";   // set: nothing is read ahead

unsigned coresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

unsigned workersForReadingAhead(unsigned most) {
  const char* off = getenv(kSwitchOff);
  if (off != nullptr && off[0] != '\0') return 0;
  const unsigned cores = coresAvailable();
  if (cores < 2) return 0;
  return cores < most ? cores : most;
}

void startWorkers(unsigned count, void (*loop)()) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (unsigned i = 0; i < count; ++i) std::thread(loop).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace host
