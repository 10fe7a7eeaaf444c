// Where the host gives the programs fewer threads than they would start, or
// none, they do without them: a run under an address-space limit, under a
// process limit of its user, or pinned to one core shows what a sequential
// run (VELDIN_SEQUENTIAL) shows, in VELDIN and in the interpreter run alone
// on a command file. These runs share a per-user process count and are run
// one at a time.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "harness.h"
#include "seenrun.h"
#include "trees.h"

namespace {

// No other process runs as this user, so the processes and threads that
// count against its limit are the run's own.
constexpr uid_t kLoneUser = 64723;
const char kPrlimit[] = "/usr/bin/prlimit";
const char kTaskset[] = "/usr/bin/taskset";

bool builtWithSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Whether any process runs as `user` now.
bool anyProcessOf(uid_t user) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Uid:", 0) == 0) found = found || std::stoul(line.substr(4)) == user;
  }
  closedir(proc);
  return found;
}

std::string firstCoreOfOurs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &set)) return std::to_string(core);
  return "0";
}

// The file's bytes, or none where the run left no such file.
std::string readIfMade(const std::string& path) { return access(path.c_str(), F_OK) == 0 ? e2e::readFile(path) : ""; }

// How a run is held in.
struct Limit {
  std::string what;
  std::vector<std::string> wrapper;   // sets the limit, then runs the program
  bool asLoneUser;                    // a process limit binds no root
};

// The limits a run is held in; the fewest processes let the run's own
// programs start and leave room for none to a few of their threads.
std::vector<Limit> limits(int fewestProcesses) {
  std::vector<Limit> all{{"an address space of 32,000 KiB", {kPrlimit, "--as=32768000", "--"}, false},
                         {"pinned to one core", {kTaskset, "-c", firstCoreOfOurs()}, false}};
  for (const int processes : {1, 2, 3, 4, 6, 10})
    if (processes >= fewestProcesses)
      all.push_back({"a process limit of " + std::to_string(processes) + " for its user",
                     {kPrlimit, "--nproc=" + std::to_string(processes), "--"}, true});
  return all;
}

class ThreadLimits : public ::testing::Test {
 protected:
  ThreadLimits() : tree(top / "tree"), kept(top / "kept") {
    e2e::makeDir(tree);
    e2e::makeDir(kept);
  }

  void SetUp() override {
    if (builtWithSanitizer()) GTEST_SKIP() << "the sanitizers' own threads and reservations meet these limits first";
    for (const char* tool : {kPrlimit, kTaskset})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
    for (int d = 0; d < 40; ++d) {
      const std::string group = tree + "/g" + std::to_string(d % 5);
      if (d < 5) e2e::makeDir(group);
      e2e::makeDir(group + "/d" + std::to_string(d));
      for (int f = 0; f < 3; ++f) e2e::writeFile(group + "/d" + std::to_string(d) + "/f" + std::to_string(f), "x\n");
    }
    fragmentedWhy = e2e::makeFragmented({tree + "/g1/d6/a.dat", tree + "/g3/d28/b.dat", tree + "/c.dat"});
  }

  // Why runs as the lone user cannot be had here, or empty.
  std::string whyNoLoneUser() {
    if (geteuid() != 0) return "not root: no user of few processes to run as";
    if (anyProcessOf(kLoneUser)) return "a process already runs as user " + std::to_string(kLoneUser);
    return e2e::whyNotUnprivileged(top.path(), kLoneUser);
  }

  static e2e::Environment environment(bool sequential) {
    const e2e::Environment env = e2e::standardEnvironment();
    return sequential ? e2e::withVariable(env, "VELDIN_SEQUENTIAL", "1") : env;
  }

  static e2e::Command held(const Limit& limit, const e2e::Command& command) {
    e2e::Command run = limit.asLoneUser ? e2e::unprivileged(command.program, command.args, kLoneUser) : command;
    std::vector<std::string> args(limit.wrapper.begin() + 1, limit.wrapper.end());
    args.push_back(run.program);
    args.insert(args.end(), run.args.begin(), run.args.end());
    return {limit.wrapper.front(), args};
  }

  // A whole run over the tree on a terminal, held in by `limit` or not.
  e2e::SeenRun veldin(const Limit* limit, bool sequential, bool asLoneUser) {
    const std::vector<std::string> args{"/fo" + e2e::dosPath(kept + "/CMD.BAT"),
                                        "/co" + e2e::dosPath(kept + "/LST.CHK")};
    e2e::Command command = asLoneUser ? e2e::unprivileged(e2e::program("veldin"), args, kLoneUser)
                                      : e2e::Command{e2e::program("veldin"), args};
    if (limit != nullptr) command = held(*limit, {e2e::program("veldin"), args});
    const e2e::RunResult r = e2e::runOnTerminal(command.program, command.args, environment(sequential), tree);
    e2e::SeenRun seen{readIfMade(kept + "/CMD.BAT"), readIfMade(kept + "/LST.CHK"), r.output, r.status};
    unlink((kept + "/CMD.BAT").c_str());
    unlink((kept + "/LST.CHK").c_str());
    return e2e::normalized(seen);
  }

  // The command file run by the interpreter alone.
  e2e::SeenRun interpreter(const Limit* limit, bool sequential, bool asLoneUser, const std::string& commandFile) {
    const std::vector<std::string> args{"/c", e2e::dosPath(commandFile)};
    e2e::Command command = asLoneUser ? e2e::unprivileged(e2e::program("cmdproc"), args, kLoneUser)
                                      : e2e::Command{e2e::program("cmdproc"), args};
    if (limit != nullptr) command = held(*limit, {e2e::program("cmdproc"), args});
    const e2e::RunResult r = e2e::runOnTerminal(command.program, command.args, environment(sequential), tree);
    const std::string listing = e2e::listingOf(commandFile);
    e2e::SeenRun seen{e2e::readFile(commandFile), readIfMade(listing), r.output, r.status};
    unlink(listing.c_str());
    return e2e::normalized(seen);
  }

  void expectFragmentedFound(const e2e::SeenRun& seen, const std::string& what) {
    if (!fragmentedWhy.empty()) return;
    for (const char* name : {"\\a.dat", "\\b.dat", "\\c.dat"}) {
      EXPECT_NE(seen.listing.find(name), std::string::npos) << what << "\n" << seen.listing;
    }
  }

  e2e::TempDir top{e2e::extentMapBase()};
  std::string tree;
  std::string kept;
  std::string fragmentedWhy;   // why the tree holds no fragmented file, or empty
};

// VELDIN, its terminal writer and the interpreter it starts are three.
TEST_F(ThreadLimits, VeldinHeldInShowsWhatItsSequentialRunShows) {
  const std::string whyNot = whyNoLoneUser();
  for (const Limit& limit : limits(3)) {
    if (limit.asLoneUser && !whyNot.empty()) {
      std::cout << "[ SKIPPED  ] " << limit.what << ": " << whyNot << "\n";
      continue;
    }
    const e2e::SeenRun sequential = veldin(nullptr, true, limit.asLoneUser);
    const e2e::SeenRun limited = veldin(&limit, false, limit.asLoneUser);
    e2e::expectSameRun(limited, sequential, limit.what);
    EXPECT_EQ(limited.status, fragmentedWhy.empty() ? 3 : 0) << limit.what << "\n" << limited.screen;
    expectFragmentedFound(limited, limit.what);
  }
}

TEST_F(ThreadLimits, TheInterpreterHeldInShowsWhatItsSequentialRunShows) {
  const std::string whyNot = whyNoLoneUser();
  // The command file of a sequential run, kept and run again alone.
  e2e::runOnTerminal(e2e::program("veldin"), {"/fo" + e2e::dosPath(kept + "/CMD.BAT"), "/ck-"}, environment(true),
                     tree);
  const std::string commandFile = top / "checks.bat";
  ASSERT_EQ(rename((kept + "/CMD.BAT").c_str(), commandFile.c_str()), 0);
  if (whyNot.empty()) e2e::whyNotUnprivileged(top.path(), kLoneUser);
  // One process: not even the terminal writer starts.
  for (const Limit& limit : limits(1)) {
    if (limit.asLoneUser && !whyNot.empty()) {
      std::cout << "[ SKIPPED  ] " << limit.what << ": " << whyNot << "\n";
      continue;
    }
    const e2e::SeenRun sequential = interpreter(nullptr, true, limit.asLoneUser, commandFile);
    const e2e::SeenRun limited = interpreter(&limit, false, limit.asLoneUser, commandFile);
    e2e::expectSameRun(limited, sequential, limit.what);
    EXPECT_EQ(limited.status, 0) << limit.what << "\n" << limited.screen;
    expectFragmentedFound(limited, limit.what);
  }
}

}  // namespace
