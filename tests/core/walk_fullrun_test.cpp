// The walk inside a complete run: a tree too deep for the stack stops the
// run with the work files left behind; a directory search that keeps
// failing ends its loop and the run completes; a search root relative to
// another drive's current directory is the one it named at the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "casename.h"
#include "fullrun_world.h"
#include "startup_world.h"

namespace {

using startup_world::lines;

TEST(WalkInARun, TreeDeeperThanTheStackStopsWith202AndLeavesTheWorkFiles) {
  world::World w;
  startup_world::loggedInWork(w);
  std::string path = "C:\\WORK";
  for (int level = 1; level <= 11; ++level) w.makeDir(path += "\\L" + std::to_string(level));
  const std::string verifyReport = fullrun_world::checkerSummary(w, 'C');
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\WORK");

  const world::Outcome outcome = w.run("");

  // Eleven glyphs for the search root and ten levels, then the stop on
  // entering the eleventh level: no counts, no child run, no totals.
  EXPECT_EQ(outcome.console, " \r\nshell to verify disk structure\r\n" + verifyReport +
                                 "building CHKDSK command file:" + std::string(5, '\xE9') +
                                 std::string(5, '\b') + std::string(5, '\xEC') + std::string(5, '\b') +
                                 "\xE9" + "Runtime error 202 at 0005:0001.\r\n");
  EXPECT_EQ(outcome.exitStatus, 202);
  EXPECT_FALSE(outcome.brokenOff);
  EXPECT_EQ(w.executions().size(), 1u) << "the verify run alone";

  EXPECT_EQ(w.list("C:\\WORK"),
            (std::vector<std::string>{"L1", work.commandFile.substr(8), work.listing.substr(8)}));
  const std::string commandFile = w.contents(work.commandFile);
  EXPECT_EQ(commandFile.rfind("echo off\r\n", 0), 0u) << "what reached the disk of the unfinished file";
  for (const std::string& line : lines(commandFile))
    EXPECT_EQ(line.find("L11"), std::string::npos) << "the eleventh level gets no lines";
  EXPECT_EQ(w.contents(work.listing), "");
}

// A search that fails mid-way is no end of its directory: the run goes on
// through the command file and its report, the directory stands named on
// standard error, and the status is 243, not the count of what was seen.
TEST(WalkInARun, SearchThatKeepsFailingNamesItsDirectoryAndTheRunEndsWith243) {
  world::World w;
  startup_world::loggedInWork(w);
  w.addFile("C:\\WORK\\BIG.DAT", "", dos::kAttrArchive, 3);
  w.makeDir("C:\\WORK\\SUB");
  w.addFile("C:\\WORK\\SUB\\ALSO.DAT", "", dos::kAttrArchive, 2);
  // Every continued search fails from the first on, as on a drive that went
  // away: each search ends after its first entry, ".".
  w.failCall(world::Op::FindNext, 1, dos::kDriveNotReady, true);

  const world::Outcome outcome = w.run("");

  const std::vector<std::string> shown = lines(outcome.console);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "building CHKDSK command file:\xE9"), shown.end())
      << outcome.console;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "243 : cannot search sub-dir C:\\WORK\\ - error 152"), shown.end())
      << outcome.console;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "  sub-dirs=1   files=1"), shown.end()) << outcome.console;
  EXPECT_EQ(w.standardError(), "\r\n243 : cannot search sub-dir C:\\WORK\\ - error 152\r\n");
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{"C:\\WORK\\BIG.DAT    Contains 3 non-contiguous blocks",
                                      "fragmentation file  count = 1",
                                      "fragmentation block count = 3"}));
  EXPECT_EQ(outcome.exitStatus, 243);
  EXPECT_EQ(w.list("C:\\WORK"), (std::vector<std::string>{"BIG.DAT", "SUB"})) << "the work files are disposed of";
}

// A later error is the last one: its number is the status.
TEST(WalkInARun, AnErrorReportedAfterTheWalkIsTheStatus) {
  world::World w;
  startup_world::loggedInWork(w);
  w.makeDir("C:\\WORK\\SUB");
  w.failCall(world::Op::FindNext, 1, dos::kGeneralFailure);
  w.failCall(world::Op::Erase, 1, dos::kAccessDenied);

  const world::Outcome outcome = w.run("");

  EXPECT_NE(w.standardError().find("243 : cannot search sub-dir C:\\WORK\\ - error 162"), std::string::npos);
  EXPECT_NE(outcome.console.find("240 : error 5 deleting "), std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.exitStatus, 240);
}

// A search root given relative to another drive's current directory names
// the directory it named when the run started, though the directory check
// moves that drive's current directory there: the walk, the command file's
// lines and the checker all see that one, not one below it.
struct DriveRelativeCase {
  const char* parameter;     // the first parameter
  const char* dCurrent;      // D:'s current directory at the start
  const char* searched;      // the directory meant, in full
};

class RelativeOnAnotherDrive : public ::testing::TestWithParam<DriveRelativeCase> {};

TEST_P(RelativeOnAnotherDrive, TheWalkAndTheCheckerSearchTheDirectoryNamedAtTheStart) {
  const DriveRelativeCase& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  w.addDrive('D');
  w.makeDir("D:\\X");
  w.makeDir("D:\\SUB");
  w.makeDir("D:\\X\\SUB");
  // One fragmented file in each, so the report tells which was checked, and
  // none in the directory the same form names from the search root itself.
  w.addFile("D:\\SUB\\ROOTSUB.DAT", "", dos::kAttrArchive, 3);
  w.addFile("D:\\X\\XONLY.DAT", "", dos::kAttrArchive, 2);
  w.addFile("D:\\X\\SUB\\XSUB.DAT", "", dos::kAttrArchive, 4);
  w.setCurrentDir(c.dCurrent);
  w.setCurrentDir("C:\\WORK");
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\WORK");

  const world::Outcome outcome = w.run(std::string(c.parameter) + " /foKEEP.BAT");

  const std::string root = std::string(c.searched) + (std::string(c.searched).back() == '\\' ? "" : "\\");
  const std::vector<std::string> commandLines = lines(w.contents("C:\\WORK\\KEEP.BAT"));
  ASSERT_GE(commandLines.size(), 7u) << outcome.console;
  EXPECT_EQ(commandLines[4], "echo #1  " + root);
  EXPECT_EQ(commandLines[6], "chkdsk " + root + "*.* >> " + work.listing);

  std::vector<std::string> reported;
  for (const std::string& line : fullrun_world::reportLines(outcome.console))
    if (line.find("Contains") != std::string::npos) reported.push_back(line.substr(0, line.find(' ')));
  std::vector<std::string> expected;
  for (const char* file : {"D:\\SUB\\ROOTSUB.DAT", "D:\\X\\XONLY.DAT", "D:\\X\\SUB\\XSUB.DAT"})
    if (std::string(file).rfind(root, 0) == 0) expected.push_back(file);
  std::sort(reported.begin(), reported.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reported, expected) << outcome.console;
  EXPECT_EQ(outcome.exitStatus, expected.size()) << outcome.console;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RelativeOnAnotherDrive,
    ::testing::Values(DriveRelativeCase{"D:SUB\\", "D:\\", "D:\\SUB"},
                      DriveRelativeCase{"D:SUB\\", "D:\\X", "D:\\X\\SUB"},
                      DriveRelativeCase{"D:.\\", "D:\\X", "D:\\X"},
                      DriveRelativeCase{"D:", "D:\\X", "D:\\X"},
                      DriveRelativeCase{"D:\\SUB\\", "D:\\X", "D:\\SUB"},
                      DriveRelativeCase{"D:\\", "D:\\X", "D:\\"}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.parameter); });

}  // namespace
