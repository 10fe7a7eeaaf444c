// A file named without wildcards that the walk finds nowhere, where the
// platform ends such a run: error 249 after the walk, the command file
// never run, the work files disposed of, totals 0 and 0. Where it does not
// (DOS), the run goes on as with any pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "fullrun_world.h"
#include "startup_world.h"

namespace {

using startup_world::lines;

// C:\WORK, logged in, holds REPORT.TXT (3 pieces), the hidden HID.DAT (2
// pieces), the directory PHOTOS and SUB\CORE (2 pieces).
void plantTree(world::World& w) {
  w.addFile("C:\\WORK\\REPORT.TXT", "", dos::kAttrArchive, 3);
  w.addFile("C:\\WORK\\HID.DAT", "", dos::kAttrHidden, 2);
  w.makeDir("C:\\WORK\\PHOTOS");
  w.makeDir("C:\\WORK\\SUB");
  w.addFile("C:\\WORK\\SUB\\CORE", "", dos::kAttrArchive, 2);
}

const std::vector<std::string> kTreeNames = {"REPORT.TXT", "HID.DAT", "PHOTOS", "SUB"};

// The console lines after the walk's counts line.
std::vector<std::string> afterCounts(const world::Outcome& outcome) {
  return lines(fullrun_world::afterCounts(outcome.console));
}

struct MissCase {
  const char* commandLine;
  const char* parameter;   // as the 249 line names it
};

class NamedFileMissing : public ::testing::TestWithParam<MissCase> {};

TEST_P(NamedFileMissing, EndsWith249BeforeTheCommandFileRuns) {
  const MissCase& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  plantTree(w);
  w.setUnmatchedNameEndsRun(true);

  const world::Outcome outcome = w.run(c.commandLine);

  EXPECT_EQ(afterCounts(outcome),
            (std::vector<std::string>{std::string("249 : no file matches ") + c.parameter,
                                      "fragmentation file  count = 0", "fragmentation block count = 0"}))
      << outcome.console;
  EXPECT_EQ(outcome.exitStatus, 249);
  EXPECT_EQ(w.executions().size(), 1u) << "the verify run alone";
  EXPECT_EQ(w.list("C:\\WORK"), kTreeNames) << "both work files deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedFileMissing,
    ::testing::Values(MissCase{"NONEXIST", "NONEXIST"}, MissCase{"NONEXIST /ck-", "NONEXIST"},
                      MissCase{"C:\\WORK\\NONEXIST.TXT", "C:\\WORK\\NONEXIST.TXT"},
                      MissCase{"SUB\\NONEXIST.TXT /rs-", "SUB\\NONEXIST.TXT"},
                      // The walk's count takes in the directory; no file is there.
                      MissCase{"PHOTOS", "PHOTOS"}, MissCase{"CORE /rs-", "CORE"},
                      MissCase{"SUB\\CORE.TXT", "SUB\\CORE.TXT"}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.commandLine); });

// Kept under /fo and /co names as a run with /ck- keeps them: the command
// file as written, the listing empty.
TEST(NamedFileMissing, KeepsTheWorkFilesWhereAsked) {
  world::World w;
  startup_world::loggedInWork(w);
  plantTree(w);
  w.setUnmatchedNameEndsRun(true);

  const world::Outcome outcome = w.run("NONEXIST /foKEEP.BAT /coKEEP.CHK");

  EXPECT_EQ(outcome.exitStatus, 249);
  EXPECT_NE(w.contents("C:\\WORK\\KEEP.BAT").find("chkdsk C:\\WORK\\SUB\\NONEXIST.* >> "), std::string::npos);
  EXPECT_EQ(w.contents("C:\\WORK\\KEEP.CHK"), "");
  std::vector<std::string> names = kTreeNames;
  names.insert(names.end(), {"KEEP.BAT", "KEEP.CHK"});
  EXPECT_EQ(w.list("C:\\WORK"), names);
}

// A directory the walk could not read may hold the file: the run goes on
// and says what it could not read.
TEST(NamedFileMissing, NotWhereADirectoryWasNotRead) {
  world::World w;
  startup_world::loggedInWork(w);
  plantTree(w);
  w.setUnmatchedNameEndsRun(true);
  // Every continued search fails: each directory's search ends after ".".
  w.failCall(world::Op::FindNext, 1, dos::kDriveNotReady, true);

  const world::Outcome outcome = w.run("NONEXIST");

  EXPECT_EQ(outcome.console.find("249 : "), std::string::npos) << outcome.console;
  EXPECT_GT(w.executions().size(), 1u) << "the command file was run";
  EXPECT_EQ(outcome.exitStatus, 243);
}

struct GoesOnCase {
  const char* commandLine;
  bool ends;            // the platform ends a run whose named file is missing
  uint16_t status;      // the count the run ends with
};

class NamedFileFound : public ::testing::TestWithParam<GoesOnCase> {};

// A pattern, a directory, a file found anywhere in the tree, a hidden one
// among them, or a platform that keeps DOS's sequence: the command file
// runs and the status is the count.
TEST_P(NamedFileFound, RunsTheCommandFile) {
  const GoesOnCase& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  plantTree(w);
  w.setUnmatchedNameEndsRun(c.ends);

  const world::Outcome outcome = w.run(c.commandLine);

  EXPECT_EQ(outcome.console.find("249 : "), std::string::npos) << outcome.console;
  EXPECT_GT(w.executions().size(), 1u) << "the verify run and the command file's";
  EXPECT_EQ(outcome.exitStatus, c.status) << outcome.console;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedFileFound,
    ::testing::Values(GoesOnCase{"", true, 3}, GoesOnCase{"CORE", true, 1}, GoesOnCase{"REPORT", true, 1},
                      GoesOnCase{".TXT", true, 1}, GoesOnCase{"HID.DAT", true, 1},
                      GoesOnCase{"*.XYZ", true, 0}, GoesOnCase{"NONE?", true, 0},
                      GoesOnCase{"SUB\\", true, 1}, GoesOnCase{"PHOTOS\\", true, 0},
                      GoesOnCase{"/rs- NONEXIST", true, 2}, GoesOnCase{"NONEXIST", false, 0},
                      GoesOnCase{"PHOTOS", false, 0}),
    [](const auto& info) {
      return testnames::caseName(info.index, std::string(info.param.commandLine) + (info.param.ends ? "" : " DOS"));
    });

}  // namespace
