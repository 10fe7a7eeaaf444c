// VELDIN while the tree changes under its walk or cannot be read: a
// directory moved away by another program the moment the walk comes to
// open it, back a moment later or for good, and a directory whose read
// fails with EIO in VELDIN's own process. strace makes the moment on every
// run: it holds the walk's one open of that directory until the move has
// landed, or fails its read, and follows none of VELDIN's children; the
// walk reads on its own thread alone (VELDIN_SEQUENTIAL) so that strace
// sees every read, except where reading ahead is what is tried. No
// directory the walk could not read passes for read: it is read after all,
// or named, and the run ends with 243.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

using e2e::fileLine;
using e2e::lines;

// The traced calls of `syscall` in strace's log, in order, each as its
// line stands now (a call still in progress has no " = " yet).
std::vector<std::string> callsIn(const std::string& log, const std::string& syscall) {
  std::vector<std::string> calls;
  if (access(log.c_str(), R_OK) != 0) return calls;   // strace has not begun
  const std::string text = e2e::readFile(log);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(syscall + "(", 0) == 0) calls.push_back(line);
    start = end + 1;
  }
  return calls;
}

// The number (from 1) of the first call whose line holds `mark`, 0 for none.
size_t firstCallWith(const std::vector<std::string>& calls, const std::string& mark) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].find(mark) != std::string::npos) return i + 1;
  return 0;
}

bool isFileLine(const std::string& line) {
  return line.size() >= 2 && line[1] == ':' && line.find("    Contains ") != std::string::npos;
}

std::vector<std::string> fileLinesOf(const e2e::RunResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : lines(e2e::withoutBells(r.output)))
    if (isFileLine(line)) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// The walk's line for a directory it could not read.
std::string unreadLine(const std::string& hostDir, int error) {
  return "243 : cannot search sub-dir " + e2e::dosPath(hostDir) + "\\ - error " + std::to_string(error);
}

bool shows(const e2e::RunResult& r, const std::string& line) {
  const std::vector<std::string> screen = lines(e2e::withoutBells(r.output));
  return std::find(screen.begin(), screen.end(), line) != screen.end();
}

// tree/a/deep holds two fragmented files, tree/b one: a directory whose
// search fails leaves out what lies below it, which the checker of its own
// lines cannot make up for.
class WalkUnread : public ::testing::Test {
 protected:
  void SetUp() override {
    strace = e2e::straceProgram();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (apt-get install strace); these tests need it";
    for (const std::string& dir : {tree, a, a + "/deep", tree + "/b"}) e2e::makeDir(dir);
    fragmented = {a + "/deep/one.dat", a + "/deep/two.dat", tree + "/b/three.dat"};
    if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  }

  // VELDIN on the tree from `top`, under strace with `options`, its calls
  // logged in `log`; its walk reads on its own thread alone unless
  // `readAhead`.
  e2e::RunResult traced(std::vector<std::string> options, bool readAhead = false) {
    options.insert(options.end(), {"-o", log, "-e", "signal=none", e2e::program("veldin"), tree});
    e2e::Environment env = e2e::standardEnvironment();
    if (!readAhead) env = e2e::withVariable(env, "VELDIN_SEQUENTIAL", "1");
    return e2e::runOnTerminal(strace, options, env, top.path());
  }

  // The number of VELDIN's first call of `syscall` whose line holds `mark`
  // in a run traced with `options`, which must end well: the walk makes
  // the same calls in the same order on every run of the same tree.
  size_t callNumber(const std::string& syscall, const std::vector<std::string>& options, const std::string& mark) {
    const e2e::RunResult r = traced(options);
    EXPECT_EQ(r.status, 3) << r.output;
    return firstCallWith(callsIn(log, syscall), mark);
  }

  std::vector<std::string> allFileLines() const {
    std::vector<std::string> out;
    for (const std::string& file : fragmented) out.push_back(fileLine(file));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string strace;
  e2e::TempDir top{e2e::extentMapBase()};
  std::string tree = top / "tree";
  std::string a = tree + "/a";
  std::string log = top / "calls.log";
  std::vector<std::string> fragmented;
};

// The walk's open of tree/a is held for two seconds; another program moves
// tree/a away as soon as that open has begun, so that it finds nothing,
// and, for `comesBack`, moves it back as soon as the platform has given up
// on it (the open by the whole path, then the open element by element, by
// which the platform tells why the first failed).
struct MovedRun {
  e2e::RunResult result;
  std::string openLine;   // the held open as strace logged it
};

class WalkMoved : public WalkUnread {
 protected:
  MovedRun runWithMove(bool comesBack) {
    const size_t n = callNumber("openat2", {"-e", "trace=openat2"}, "tree/a\"");
    if (n == 0) return {};
    unlink(log.c_str());   // the mover reads only this run's calls
    std::atomic<bool> over{false};
    auto held = [&]() -> std::string {
      const std::vector<std::string> calls = callsIn(log, "openat2");
      return calls.size() >= n ? calls[n - 1] : "";
    };
    auto givenUp = [&] {
      const std::vector<std::string> opens = callsIn(log, "openat");
      return std::any_of(opens.begin(), opens.end(), [](const std::string& line) {
        return line.find("\"a\", ") != std::string::npos && line.find(") = -1 ENOENT") != std::string::npos;
      });
    };
    std::thread mover([&] {
      while (!over && held().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (over) return;
      std::rename(a.c_str(), (a + ".away").c_str());
      if (!comesBack) return;
      while (!over && !givenUp()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::rename((a + ".away").c_str(), a.c_str());
    });
    MovedRun run;
    run.result = traced({"-e", "trace=openat2,openat", "-e",
                         "inject=openat2:delay_enter=2000000:when=" + std::to_string(n)});
    over = true;
    mover.join();
    run.openLine = held();
    if (!comesBack) std::rename((a + ".away").c_str(), a.c_str());
    return run;
  }
};

// Moved away and back while the walk comes to it: the walk tries again a
// moment later and walks it whole.
TEST_F(WalkMoved, ADirectoryMovedAwayAndBackIsWalkedWhole) {
  const MovedRun run = runWithMove(true);
  if (run.openLine.empty()) GTEST_SKIP() << "the walk opens its directories without openat2 here";
  ASSERT_NE(run.openLine.find("ENOENT"), std::string::npos) << "the open found the directory away: " << run.openLine;
  EXPECT_EQ(fileLinesOf(run.result), allFileLines()) << run.result.output;
  EXPECT_EQ(run.result.output.find("cannot search"), std::string::npos) << run.result.output;
  EXPECT_EQ(run.result.status, 3) << run.result.output;
}

// Moved away for good: the walk names it and the run ends with 243, never
// with the count of what it saw.
TEST_F(WalkMoved, ADirectoryMovedAwayForGoodIsNamedAndTheRunEndsWith243) {
  const MovedRun run = runWithMove(false);
  if (run.openLine.empty()) GTEST_SKIP() << "the walk opens its directories without openat2 here";
  ASSERT_NE(run.openLine.find("ENOENT"), std::string::npos) << run.openLine;
  EXPECT_TRUE(shows(run.result, unreadLine(a, 3))) << run.result.output;
  EXPECT_EQ(fileLinesOf(run.result), std::vector<std::string>{fileLine(tree + "/b/three.dat")}) << run.result.output;
  EXPECT_EQ(run.result.status, 243) << run.result.output;
}

// The first read of tree/a fails with EIO, once or from then on: tree/a is
// named, the rest of the tree is walked as far as it can be read, and the
// run ends with 243.
TEST_F(WalkUnread, ADirectoryReadThatFailsIsNamedAndTheRunEndsWith243) {
  const std::vector<std::string> options = {"-y", "-e", "trace=getdents64"};
  const size_t n = callNumber("getdents64", options, "/tree/a>");
  ASSERT_GT(n, 0u) << "no read of tree/a in the log:\n" << e2e::readFile(log);
  for (const std::string& when : {std::to_string(n), std::to_string(n) + "+"}) {
    std::vector<std::string> failing = options;
    failing.insert(failing.end(), {"-e", "inject=getdents64:error=EIO:when=" + when});
    const e2e::RunResult r = traced(failing);
    EXPECT_TRUE(shows(r, unreadLine(a, 162))) << "when=" << when << "\n" << r.output;
    EXPECT_EQ(r.status, 243) << "when=" << when << "\n" << r.output;
    if (when.back() != '+') {
      EXPECT_EQ(fileLinesOf(r), std::vector<std::string>{fileLine(tree + "/b/three.dat")})
          << "the rest of the tree is walked\n" << r.output;
    }
  }
}

// The screen up to the walk's totals.
std::string walkPart(const e2e::RunResult& r) {
  const std::string screen = e2e::withoutVolumeFigures(e2e::withoutBells(r.output));
  return screen.substr(0, screen.find("shell to run batch command file"));
}

// Every read of tree/a fails with EIO, on whichever thread or process
// reads it: a worker that reads ahead and meets the failure does not lose
// it, nor tell it early; the walk reads tree/a itself at its own turn,
// meets it there and names it. The walk's screen is the one the walk on
// its own thread gives.
TEST_F(WalkUnread, AReadThatFailsAheadIsMetAgainAtItsOwnTurn) {
  const std::vector<std::string> failing = {"-f", "-y", "-P", a, "-e", "trace=getdents64",
                                            "-e", "inject=getdents64:error=EIO"};
  const e2e::RunResult ahead = traced(failing, true);
  EXPECT_NE(e2e::readFile(log).find("(INJECTED)"), std::string::npos) << "no read of tree/a failed";
  EXPECT_TRUE(shows(ahead, unreadLine(a, 162))) << ahead.output;
  EXPECT_EQ(fileLinesOf(ahead), std::vector<std::string>{fileLine(tree + "/b/three.dat")}) << ahead.output;
  EXPECT_EQ(ahead.status, 243) << ahead.output;
  EXPECT_EQ(walkPart(ahead), walkPart(traced(failing, false)));
}

}  // namespace
