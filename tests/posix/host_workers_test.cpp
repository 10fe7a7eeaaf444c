// The threads beside the program's own: as many start as the host gives,
// none where it has no room, which is no error; joined ones are gone from
// the process before joinWorkers returns.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>

#include "platform/posix/host.h"

namespace {

std::atomic<bool> released{false};
std::atomic<unsigned> running{0};

void waitUntilReleased() {
  ++running;
  while (!released.load()) usleep(100);
  --running;
}

// The ids of the process's tasks, as the host lists them.
std::set<pid_t> tasks() {
  std::set<pid_t> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::stol(entry->d_name)));
  closedir(dir);
  return ids;
}

bool builtWithSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

TEST(HostWorkers, JoinedWorkersAreGoneFromTheProcessWhenTheJoinReturns) {
  released = false;
  host::JoinableWorker workers[4];
  ASSERT_EQ(host::startWorkers(4, waitUntilReleased, workers), 4u);
  while (running.load() < 4) usleep(100);
  const std::set<pid_t> during = tasks();
  for (const host::JoinableWorker& worker : workers) EXPECT_EQ(during.count(worker.task), 1u) << worker.task;
  released = true;
  host::joinWorkers(workers, 4);
  EXPECT_EQ(running.load(), 0u);
  const std::set<pid_t> after = tasks();
  for (const host::JoinableWorker& worker : workers) EXPECT_EQ(after.count(worker.task), 0u) << worker.task;
}

// As many start as a process limit leaves room for, beside the thread
// that asks, in a child that has become a user of no other process: none
// at all is no error.
TEST(HostWorkers, AsManyStartAsTheHostGives) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no user of few processes to become";
  if (builtWithSanitizer()) GTEST_SKIP() << "the sanitizers' own threads count against the limit";
  constexpr uid_t kLoneUser = 64724;
  struct Case {
    rlim_t processes;
    unsigned started;
  };
  for (const Case c : {Case{1, 0}, Case{3, 2}, Case{8, 4}}) {
    const pid_t child = fork();
    if (child == 0) {
      released = false;
      const rlimit limit{c.processes, c.processes};
      if (setgroups(0, nullptr) != 0 || setgid(kLoneUser) != 0 || setuid(kLoneUser) != 0 ||
          setrlimit(RLIMIT_NPROC, &limit) != 0)
        _exit(100);
      host::JoinableWorker workers[4];
      const unsigned started = host::startWorkers(4, waitUntilReleased, workers);
      released = true;
      host::joinWorkers(workers, started);
      _exit(static_cast<int>(started));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.processes;
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.started)) << "a limit of " << c.processes;
  }
}

}  // namespace
