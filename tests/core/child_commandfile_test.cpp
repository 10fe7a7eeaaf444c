// The run of the command file: an interpreter that cannot start, one that
// ends badly, and what the run still does after each of them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fullrun_world.h"
#include "startup_world.h"

namespace {

using fullrun_world::afterCounts;

// Both banners start with a line holding a single blank, not an empty line. The comparisons run on
// exact text, so the blank must stay; BatchEnd below sees it as the element " ".
const char* const kShellLines = " \r\nshell to run batch command file - do NOT interrupt\r\n";
const char* const kSearchingLines = " \r\nsearching for fragmented file names from CHKDSK\r\n";
constexpr dos::DosError kNotEnoughMemory = 8;

// Logged in at C:\WORK, which holds A.DAT (2 pieces), B.DAT (3) and SUB
// with C.DAT (4) and D.DAT (5): four fragmented files, 14 blocks.
class FourFragmented : public testing::Test {
 protected:
  FourFragmented() {
    startup_world::loggedInWork(w);
    // Each file has its own number of pieces, so a count printed beside the wrong file fails the
    // comparison. 2 + 3 + 4 + 5 gives the 14 blocks expected below.
    w.addFile("C:\\WORK\\A.DAT", "", dos::kAttrArchive, 2);
    w.addFile("C:\\WORK\\B.DAT", "", dos::kAttrArchive, 3);
    w.makeDir("C:\\WORK\\SUB");
    w.addFile("C:\\WORK\\SUB\\C.DAT", "", dos::kAttrArchive, 4);
    w.addFile("C:\\WORK\\SUB\\D.DAT", "", dos::kAttrArchive, 5);
    // The work file names are worked out before the run, because the expected console texts and
    // command tails contain them.
    work = fullrun_world::workFilesIn("C:\\WORK");
  }

  // What the interpreter shows while it carries out the command file.
  std::string interpreterShows() const {
    // The empty parentheses are where the kept names from /fo and /co would stand, so this text
    // fits only runs without those switches. The twelve blanks set the listing's name under the
    // command file's, after "VELDIN temp ".
    return "VELDIN temp " + work.commandFile + "  ()\r\n" + "            " + work.listing +
           "  ()\r\n" + "#1  C:\\WORK\\\r\n#2  C:\\WORK\\SUB\\\r\n";
  }

  // The order follows the walk: the files of the search root first, then those of SUB.
  static std::string fragmentedLines() {
    return "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n"
           "C:\\WORK\\B.DAT    Contains 3 non-contiguous blocks\r\n"
           "C:\\WORK\\SUB\\C.DAT    Contains 4 non-contiguous blocks\r\n"
           "C:\\WORK\\SUB\\D.DAT    Contains 5 non-contiguous blocks\r\n";
  }

  world::World w;
  fullrun_world::WorkFiles work;
  // Neither work file is in this list, so comparing a directory listing with it after the run
  // proves that both were deleted.
  const std::vector<std::string> tree = {"A.DAT", "B.DAT", "SUB"};
};

TEST_F(FourFragmented, MissingComspecSkipsTheScanButNotTheEnd) {
  // Without COMSPEC there is no interpreter name to look up. The run still executes the empty
  // name, gets file not found (2) and reports that number under 247.
  w.unsetEnv("COMSPEC");

  const world::Outcome outcome = w.run("");

  // "batch command file complete" appears although nothing ran, while the searching banner is
  // absent: error 247 skips the scan, yet the totals are still printed, as zeros.
  EXPECT_EQ(afterCounts(outcome.console),
            std::string(kShellLines) +
                "batch command file complete\r\n"
                "247 : search shell error #2\r\n"
                "fragmentation file  count = 0\r\n"
                "fragmentation block count = 0\r\n");
  EXPECT_EQ(outcome.exitStatus, 247);
  EXPECT_EQ(w.list("C:\\WORK"), tree) << "both work files are deleted";

  const std::vector<world::Execution> runs = w.executions();
  // A failed start is recorded like a successful one, so there are two entries: the verify run at
  // 0 and the interpreter at 1. The assertion guards the indexing that follows.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].program, "") << "the empty name is executed";
  EXPECT_EQ(runs[1].tail, " /c " + work.commandFile);
  EXPECT_EQ(runs[1].result, dos::kFileNotFound);
  EXPECT_TRUE(runs[1].vectorsSwapped);
  // The swap is in force during the call and undone after it, even though the start failed.
  EXPECT_FALSE(w.vectorsSwapped());
}

TEST_F(FourFragmented, InterpreterThatCannotStartStillLetsTheFilesBeKept) {
  // COMSPEC still leads to this file, so the failure is now error 8 instead of 2, and the message
  // must carry that number through.
  w.addUnstartable("C:\\COMMAND.COM", kNotEnoughMemory);

  const world::Outcome outcome = w.run("/foSAVED.BAT /coSAVED.CHK");

  EXPECT_EQ(afterCounts(outcome.console),
            std::string(kShellLines) +
                "batch command file complete\r\n"
                "247 : search shell error #8\r\n"
                "fragmentation file  count = 0\r\n"
                "fragmentation block count = 0\r\n");
  EXPECT_EQ(outcome.exitStatus, 247);
  // Four heading lines, then three lines for each directory. With C:\WORK and SUB that makes 4 + 2
  // * 3 = 10.
  EXPECT_EQ(startup_world::lines(w.contents("C:\\WORK\\SAVED.BAT")).size(), 4u + 2u * 3u)
      << "the command file is complete, ready to be run later";
  // Even the "initialize" line of a listing is written by the interpreter as it carries out the
  // command file, so here the kept listing has no content at all.
  EXPECT_EQ(w.contents("C:\\WORK\\SAVED.CHK"), "") << "nothing filled the listing";
  EXPECT_FALSE(w.exists(work.commandFile));
  EXPECT_FALSE(w.exists(work.listing));
}

TEST_F(FourFragmented, InterpreterEndingWithAnErrorlevelStillHasItsListingScanned) {
  // The high byte of the exit word says how the program ended and the low byte is its errorlevel:
  // 0x0001 reads as "terminated by 0 with errorlevel 1".
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(0x0001));

  const world::Outcome outcome = w.run("");

  EXPECT_EQ(afterCounts(outcome.console),
            kShellLines + interpreterShows() +
                "batch command file complete\r\n"
                "243 : CHKDSK command terminated by 0 with errorlevel 1\r\n" +
                kSearchingLines + fragmentedLines() +
                "fragmentation file  count = 4\r\n"
                "fragmentation block count = 14\r\n");
  EXPECT_EQ(outcome.exitStatus, 243) << "the error, not the count";
  EXPECT_EQ(w.list("C:\\WORK"), tree);
}

TEST_F(FourFragmented, FailedDeleteAfter243EndsWith240) {
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(0x0001));
  // The first erase of the run is the one for the command file, so that file survives and the
  // listing's erase, the second, goes through.
  w.failCall(world::Op::Erase, 1, dos::kAccessDenied);

  const world::Outcome outcome = w.run("");

  // The 240 line stands between the fragmented files and the totals, which fixes the order: scan,
  // delete the work files, then print the totals.
  EXPECT_EQ(afterCounts(outcome.console),
            kShellLines + interpreterShows() +
                "batch command file complete\r\n"
                "243 : CHKDSK command terminated by 0 with errorlevel 1\r\n" +
                kSearchingLines + fragmentedLines() + "240 : error 5 deleting " + work.commandFile +
                "\r\n"
                "fragmentation file  count = 4\r\n"
                "fragmentation block count = 14\r\n");
  // The failed delete replaces the 243 reported earlier; each reported error overwrites the exit
  // status of the one before.
  EXPECT_EQ(outcome.exitStatus, 240) << "the last error reported";
  EXPECT_TRUE(w.exists(work.commandFile)) << "the command file could not be deleted";
  EXPECT_FALSE(w.exists(work.listing)) << "the listing is deleted all the same";
}

struct InterpreterEnd {
  const char* name;
  uint16_t exitWord;
  const char* message;
};

// GoogleTest calls this overload to print a parameter, so a failing case is shown by its name and
// not as raw bytes.
void PrintTo(const InterpreterEnd& c, std::ostream* os) { *os << c.name; }

// Each row checks the split of the exit word: 0x0207 has high byte 2 and low byte 7, so
// "terminated by 2 with errorlevel 7". With 0x0300 the errorlevel is 0 and the end is still
// reported as an error.
const InterpreterEnd kInterpreterEnds[] = {
    {"Errorlevel255", 0x00FF, "243 : CHKDSK command terminated by 0 with errorlevel 255"},
    {"CriticalError", 0x0207, "243 : CHKDSK command terminated by 2 with errorlevel 7"},
    {"StayedResident", 0x0300, "243 : CHKDSK command terminated by 3 with errorlevel 0"},
};

class BatchEnd : public testing::TestWithParam<InterpreterEnd> {};

TEST_P(BatchEnd, IsReportedWithHowAndErrorlevel) {
  const InterpreterEnd& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  w.addFile("C:\\WORK\\A.DAT", "", dos::kAttrArchive, 2);
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(c.exitWord));

  const world::Outcome outcome = w.run("");

  const std::vector<std::string> shown = startup_world::lines(outcome.console);
  // Compared with the end of the console only, so the verify and building phases before it do not
  // matter here. The " " element is the blank line that opens the searching banner.
  const std::vector<std::string> expectedTail = {
      "batch command file complete", c.message, " ",
      "searching for fragmented file names from CHKDSK",
      "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks", "fragmentation file  count = 1",
      "fragmentation block count = 2"};
  // Must hold before the subtraction below, which would otherwise step back past the start of the
  // vector.
  ASSERT_GE(shown.size(), expectedTail.size());
  EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<long>(expectedTail.size()), shown.end()),
            expectedTail);
  EXPECT_EQ(outcome.exitStatus, 243);
}

INSTANTIATE_TEST_SUITE_P(CommandFile, BatchEnd, testing::ValuesIn(kInterpreterEnds),
                         [](const testing::TestParamInfo<InterpreterEnd>& info) { return std::string(info.param.name); });

TEST_F(FourFragmented, CtrlCDuringTheInterpreterEndsItAndTheRunGoesOn) {
  w.breakOnCall(world::Op::Execute, 2);   // the first is the verify run

  const world::Outcome outcome = w.run("");

  EXPECT_FALSE(outcome.brokenOff) << "the interpreter ran under the system's break handling";
  // The break ends the interpreter before it shows anything, as exit word 0x0100 would: ended by
  // 1, errorlevel 0. Unlike 247 this still leads to the scan, which finds nothing in the listing
  // and leaves both totals at 0.
  EXPECT_EQ(afterCounts(outcome.console),
            std::string(kShellLines) +
                "batch command file complete\r\n"
                "243 : CHKDSK command terminated by 1 with errorlevel 0\r\n" +
                kSearchingLines +
                "fragmentation file  count = 0\r\n"
                "fragmentation block count = 0\r\n");
  EXPECT_EQ(outcome.exitStatus, 243);
  EXPECT_EQ(w.list("C:\\WORK"), tree);
  EXPECT_FALSE(w.vectorsSwapped());
}

}  // namespace
