// VELDIN with its standard output elsewhere than on a terminal: a file (also
// one inside the tree it walks), a pipe, the null device, no terminal at
// all; the long help, which then waits for no key; the status of a runtime
// stop; a reader that goes away. Trees live where the file system keeps
// extent maps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "stoprun.h"
#include "trees.h"

namespace {

using e2e::fileLine;
using e2e::isFileLine;
using e2e::lines;

const char kBuildHeading[] = "building CHKDSK command file:";
const char kRunHeadingLine[] = "shell to run batch command file - do NOT interrupt\n";
const char kScanHeading[] = "searching for fragmented file names from CHKDSK";
// The host's status for a runtime stop after a failed operation.
constexpr int kFailedOperationStatus = 250;

// The fragmented-file lines after the scan's heading, sorted.
std::vector<std::string> fileLinesOf(const std::string& output) {
  const std::vector<std::string> all = lines(e2e::withoutBells(output));
  auto from = std::find(all.begin(), all.end(), kScanHeading);
  std::vector<std::string> found;
  for (auto line = from; line != all.end(); ++line)
    if (isFileLine(*line)) found.push_back(*line);
  std::sort(found.begin(), found.end());
  return found;
}

// The lines of a run in the form two runs over one tree share: bells and
// the spinner taken out, the work files' random names and the disk's
// figures in the verify run's report masked.
std::vector<std::string> comparable(const std::string& output) {
  static const std::regex workFile("[A-Z0-9]{8}\\.(bat|chk)");
  static const std::regex figure("[0-9]+");
  std::vector<std::string> out;
  bool verifyReport = true;
  for (std::string line : lines(e2e::withoutBells(output))) {
    if (line.rfind(kBuildHeading, 0) == 0) {
      verifyReport = false;
      const size_t counts = line.find("  sub-dirs=");
      line = kBuildHeading + (counts == std::string::npos ? std::string() : line.substr(counts));
    }
    if (verifyReport) line = std::regex_replace(line, figure, "#");
    out.push_back(std::regex_replace(line, workFile, "WORKFILE"));
  }
  return out;
}

// Bytes that only a terminal is given: the bell, the spinner's backspaces
// and its two glyphs.
bool holdsTerminalBytes(const std::string& text) {
  return text.find_first_of(std::string("\a\b\xE9\xEC")) != std::string::npos;
}

class VeldinOutput : public ::testing::Test {
 protected:
  // Two fragmented files, one of them in a sub-directory, and a small one.
  void SetUp() override {
    e2e::makeDir(tree);
    e2e::makeDir(tree + "/sub");
    e2e::writeFile(tree + "/small.txt", "contiguous\r\n");
    fragmented = {tree + "/a.dat", tree + "/sub/b.dat"};
    if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
    for (const std::string& file : fragmented) {
      if (std::optional<unsigned> extents = e2e::filefragCount(file)) {
        ASSERT_GT(*extents, 1u) << "filefrag sees " << file << " in one extent";
      }
    }
  }

  std::vector<std::string> expectedLines() const {
    std::vector<std::string> out;
    for (const std::string& file : fragmented) out.push_back(fileLine(file));
    std::sort(out.begin(), out.end());
    return out;
  }

  e2e::TempDir base{e2e::extentMapBase()};
  const std::string tree = base / "tree";
  const std::string veldin = e2e::program("veldin");
  std::vector<std::string> fragmented;
};

// Wherever standard output goes, the run goes on to the end as on a
// terminal and writes the same lines, without the bell and the spinner;
// its status is the count.
TEST_F(VeldinOutput, RedirectedOutputGoesOnAsOnATerminal) {
  const e2e::Environment env = e2e::standardEnvironment();
  const e2e::RunResult onTerminal = e2e::runOnTerminal(veldin, {}, env, tree);
  ASSERT_EQ(fileLinesOf(onTerminal.output), expectedLines()) << onTerminal.output;
  ASSERT_EQ(onTerminal.status, 2) << onTerminal.output;
  const std::vector<std::string> shown = comparable(onTerminal.output);

  struct Case {
    const char* name;
    std::function<e2e::RunResult()> run;
    bool readable;   // what it wrote can be read back
  };
  const Case cases[] = {
      {"a file", [&] { return e2e::runToFile(veldin, {}, env, tree, base / "out.txt"); }, true},
      {"a pipe", [&] { return e2e::runPiped(veldin, {}, env, tree); }, true},
      {"the null device", [&] { return e2e::runToFile(veldin, {}, env, tree, "/dev/null"); }, false},
      // A session of its own has no controlling terminal; nothing of the
      // environment is handed on.
      {"no terminal at all",
       [&] { return e2e::runToFile("/usr/bin/setsid", {"-w", "env", "-i", veldin}, env, tree, base / "alone.txt"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::RunResult r = c.run();
    EXPECT_EQ(r.status, 2) << r.output << r.errors;
    EXPECT_EQ(r.errors, "");
    if (!c.readable) continue;
    EXPECT_FALSE(holdsTerminalBytes(r.output)) << r.output;
    EXPECT_EQ(comparable(r.output), shown) << r.output;
  }
  EXPECT_EQ(e2e::entries(tree), (std::vector<std::string>{"a.dat", "small.txt", "sub"})) << "no work file is left";
}

// `veldin >> report.txt` inside the tree: the checker reports the file,
// which is fragmented and grows while it checks, but the report leaves it
// out like the work files, and the count does not hold it.
TEST_F(VeldinOutput, TheFileItsOutputGoesToInsideTheTreeIsLeftOut) {
  const std::string report = tree + "/report.txt";
  const std::string third = tree + "/sub/c.dat";
  if (std::string why = e2e::makeFragmented({report, third}); !why.empty()) GTEST_SKIP() << why;
  fragmented.push_back(third);
  const std::string before = e2e::readFile(report);

  const e2e::RunResult r = e2e::runToFile(veldin, {"/co" + base / "kept.chk"}, e2e::standardEnvironment(), tree,
                                          report, true);
  const std::string added = e2e::readFile(report).substr(before.size());
  EXPECT_EQ(fileLinesOf(added), expectedLines()) << added;
  EXPECT_EQ(r.status, 3) << added;
  EXPECT_EQ(added.find(e2e::dosPath(report) + " "), std::string::npos) << added;
  const std::string listing = e2e::readFile(base / "kept.chk");
  EXPECT_NE(listing.find("\r\n" + e2e::dosPath(report) + "    Contains "), std::string::npos)
      << "the checker reported the file:\n" << listing;
}

// On a terminal that stays the controlling one, so that a key waited for
// would never come: into a file or a pipe the long help ends each page
// with a blank line alone and the run ends at once.
TEST_F(VeldinOutput, TheLongHelpIntoAFileOrAPipeWaitsForNoKey) {
  const std::string out = base / "help.txt";
  const std::string status = base / "status.txt";
  const std::string commands[] = {
      "'" + veldin + "' /hh > '" + out + "'; echo $? > '" + status + "'",
      "{ '" + veldin + "' /hh; echo $? > '" + status + "'; } | cat > '" + out + "'",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const e2e::RunResult r = e2e::runOnTerminal("/bin/sh", {"-c", command}, e2e::standardEnvironment(), base.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "") << "nothing on the terminal, not even a bell";
    EXPECT_EQ(e2e::readFile(status), "0\n");
    const std::string help = e2e::readFile(out);
    EXPECT_EQ(help.find("press any key"), std::string::npos) << help;
    const std::vector<std::string> all = lines(help);
    // The banner, a blank, 10 + 18 + 12 lines of pages each ended by a
    // blank, the usage and the ten switches.
    ASSERT_EQ(all.size(), 57u) << help;
    EXPECT_EQ(all[13], " ") << "the end of page 1, no prompt";
    EXPECT_EQ(all.back(), " /hh  long help screen");
  }
}

// A failed operation's number (a DOS error) would read as a count: the stop
// keeps it in its line and ends with 250, on a terminal as into a file,
// where its line comes after every line before it.
TEST_F(VeldinOutput, ARuntimeStopKeepsItsNumberAndEndsWith250) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"/lsnodir/list.txt"}, "Runtime error 003 at 0004:0001."},   // the list file's directory is missing
      {{"/ow+", "/ls/dev/full"}, "Runtime error 101 at 0004:0003."},   // its disk is full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const e2e::RunResult onTerminal = e2e::runOnTerminal(veldin, c.args, e2e::standardEnvironment(), tree);
    const e2e::RunResult intoFile =
        e2e::runToFile(veldin, c.args, e2e::standardEnvironment(), tree, base / "out.txt");
    for (const e2e::RunResult* r : {&onTerminal, &intoFile}) {
      const std::vector<std::string> all = lines(e2e::withoutBells(r->output));
      ASSERT_GE(all.size(), 2u) << r->output;
      EXPECT_EQ(all[all.size() - 2], kScanHeading) << r->output;
      EXPECT_EQ(all.back(), c.line) << r->output;
      EXPECT_EQ(r->status, kFailedOperationStatus);
    }
  }
}

// A reader that goes away (`veldin | head -c 10`) fails VELDIN's next
// write, or first a child's, whose end VELDIN then cannot report: the run
// ends as a failed console write does, with 250 and not a break's 255, and
// nothing of it is left running. Its stop line went to the closed pipe.
TEST_F(VeldinOutput, AReaderThatGoesAwayEndsTheRunAsAFailedWrite) {
  // Enough directories that the run is still going when the reader goes.
  for (int i = 0; i < 300; ++i) e2e::makeDir(tree + "/d" + std::to_string(i));
  e2e::makeDir(base / "bin");
  const std::string writer = base / "bin/chkdsk.com";
  e2e::writeFile(writer, "#!/bin/sh\nwhile printf 'checking\\r\\n'; do :; done\n");
  ASSERT_EQ(chmod(writer.c_str(), 0755), 0);
  const e2e::Environment endlessChecker =
      e2e::withVariable(e2e::standardEnvironment(), "PATH", base / "bin" + ":/usr/bin:/bin");

  struct Case {
    const char* name;
    std::string marker;   // the reader goes once it has this
    e2e::Environment env;
  };
  const Case cases[] = {
      {"after 10 bytes", " \nshell t", e2e::standardEnvironment()},
      {"once the interpreter runs", kRunHeadingLine, e2e::standardEnvironment()},
      {"while the verify run's checker writes", "checking\r\n", endlessChecker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::StoppedRun r = e2e::runIntoClosingReader(veldin, {}, c.env, tree, c.marker);
    ASSERT_TRUE(r.sent) << "the reader never had its bytes:\n" << r.output;
    EXPECT_EQ(r.status, kFailedOperationStatus) << "ended by signal " << r.endingSignal;
    EXPECT_EQ(r.survivors, std::vector<std::string>{}) << "processes of the run outlived it";
  }
}

}  // namespace
