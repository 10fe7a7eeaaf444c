// The run sequence on whole command lines: the phases in their order, the
// two gates, the counts and total lines, the exit rule, and the endings that
// cut a run short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "startup_world.h"
#include "world.h"

namespace {

using startup_world::checkerReporting;
using startup_world::endsWith;
using startup_world::fragmentLines;
using startup_world::lines;
using startup_world::loggedInWork;
using startup_world::startsWith;
using world::Op;
using world::World;
using Lines = std::vector<std::string>;

// Each test gets a fresh world logged in at C:\WORK. A test first shapes that world with files,
// programs or a call that is to fail, then calls run(), which fills outcome and out. The helpers
// that look at lines read out, so they mean nothing before run().
class RunSequence : public ::testing::Test {
 protected:
  void SetUp() override { loggedInWork(w); }

  // The disk checker reports these fragmented files for C:\WORK.
  void checkerFinds(int files, int blocks) {
    w.addProgram("C:\\DOS\\CHKDSK.COM", checkerReporting(fragmentLines(files, blocks)));
  }

  world::Outcome run(const std::string& commandLine) {
    commandFile = "C:\\WORK\\" + w.nextUniqueName("C:\\WORK") + ".bat";
    outcome = w.run(commandLine);
    out = lines(outcome.console);
    return outcome;
  }

  // The index of the first console line equal to `line`, or out.size().
  size_t indexOf(const std::string& line) const {
    // The comparison is on whole lines. A result equal to out.size() means the line was never
    // shown, so tests compare with out.size() to prove presence or absence.
    size_t i = 0;
    while (i < out.size() && out[i] != line) ++i;
    return i;
  }

  Lines lastLines(size_t count) const {
    // With fewer lines than asked for, the whole of out comes back, so the iterator never steps
    // before the beginning. lastLines(3)[0] is therefore the third line from the end only if at
    // least three lines were shown.
    return count <= out.size() ? Lines(out.end() - static_cast<long>(count), out.end()) : out;
  }

  Lines totals(int files, int blocks) const {
    return {"fragmentation file  count = " + std::to_string(files),
            "fragmentation block count = " + std::to_string(blocks)};
  }

  World w;
  world::Outcome outcome;
  Lines out;
  std::string commandFile;
};

// ---- A complete run -------------------------------------------------------------------

TEST_F(RunSequence, ACompleteRunShowsEveryPhaseInOrder) {
  // The last argument gives A.TXT 3 blocks. B.TXT is added without one and must not turn up in the
  // report.
  w.addFile("C:\\WORK\\A.TXT", "aaa", dos::kAttrArchive, 3);
  w.addFile("C:\\WORK\\B.TXT", "bbb");
  run("");

  const size_t verify = indexOf("shell to verify disk structure");
  const size_t shell = indexOf("shell to run batch command file - do NOT interrupt");
  const size_t complete = indexOf("batch command file complete");
  const size_t searching = indexOf("searching for fragmented file names from CHKDSK");
  // This line is found by its start, because the spinner glyph and the counts follow on the same
  // line.
  size_t counts = 0;
  while (counts < out.size() && !startsWith(out[counts], "building CHKDSK command file:")) ++counts;

  // One presence check is enough for all the phases. The later checks put verify, counts, shell
  // and complete in rising order below searching, so none of them can be out.size().
  ASSERT_LT(searching, out.size());
  EXPECT_EQ(verify, 1u);
  EXPECT_EQ(out[0], " ");
  EXPECT_LT(verify, counts);
  EXPECT_LT(counts, shell);
  EXPECT_EQ(out[shell - 1], " ");
  EXPECT_LT(shell, complete);
  EXPECT_EQ(searching, complete + 2);
  EXPECT_EQ(out[complete + 1], " ");
  // The walk counts every entry of C:\WORK: ".", "..", both files and the
  // two work files.
  EXPECT_TRUE(endsWith(out[counts], "  sub-dirs=1   files=6")) << out[counts];
  EXPECT_EQ(lastLines(3), (Lines{"C:\\WORK\\A.TXT    Contains 3 non-contiguous blocks",
                                 "fragmentation file  count = 1",
                                 "fragmentation block count = 3"}));
  // The status is the number of fragmented files, 1, and not the 3 blocks.
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(w.list("C:\\WORK"), (Lines{"A.TXT", "B.TXT"}));
  EXPECT_EQ(w.openHandles(), 0u);
}

// outcome.console joins everything that was written, so only the list of single writes can show
// where the counts tail was split.
TEST_F(RunSequence, TheCountsTailReachesTheScreenInTwoWrites) {
  w.addFile("C:\\WORK\\A.TXT");
  run("/ck-");
  const Lines writes = w.consoleWrites();
  size_t i = 0;
  while (i < writes.size() && writes[i] != "  sub-dirs=1") ++i;
  // The loop stops at the first half of the tail. The check on i + 1 covers both a missing first
  // half and a first half with nothing after it.
  ASSERT_LT(i + 1, writes.size());
  // The five entries are ".", "..", A.TXT and the two work files.
  EXPECT_EQ(writes[i + 1], "   files=5\r\n");
}

TEST_F(RunSequence, WithoutTheBatchRunTheTotalsAreZeroAndBothFilesAreErased) {
  // A.TXT is fragmented on purpose: totals of zero then show that no listing was scanned, not that
  // there was nothing to find.
  w.addFile("C:\\WORK\\A.TXT", "aaa", dos::kAttrArchive, 3);
  run("/ck-");
  // fileCount went back to 0 after the counts line.
  EXPECT_EQ(lastLines(3)[0], "building CHKDSK command file:\xE9  sub-dirs=1   files=5");
  EXPECT_EQ(lastLines(2), totals(0, 0));
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_EQ(w.executions().size(), 1u);  // the verify run only
  EXPECT_EQ(w.list("C:\\WORK"), Lines{"A.TXT"});
}

// ---- The exit rule -------------------------------------------------------------------

struct ExitCase {
  // The numbers of files and blocks the checker reports, which must come back as the two totals.
  int files;
  int blocks;
  // Extra switches, put after the /ls switch. With "/fc-" the status comes from the blocks instead
  // of the files.
  const char* switches;
  int exitStatus;
};

// RunSequence is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class RunSequenceExitRule : public RunSequence, public ::testing::WithParamInterface<ExitCase> {};

// The status is the file count, or the block count with /fc-. More than 200 blocks make it 200 in
// either mode, and the system then keeps the low 8 bits. So 300 files with 150 blocks give 300 -
// 256 = 44, and 256 files give 0.
TEST_P(RunSequenceExitRule, TurnsTheTotalsIntoTheExitStatus) {
  const ExitCase& c = GetParam();
  checkerFinds(c.files, c.blocks);
  run(std::string("/lsC:\\LIST.TXT ") + c.switches);
  EXPECT_EQ(lastLines(2), totals(c.files, c.blocks));
  EXPECT_EQ(outcome.exitStatus, c.exitStatus)
      << c.files << " files, " << c.blocks << " blocks, " << c.switches;
  // The list file gets one line for each fragmented file, and the totals go to the console only.
  // The file lies outside C:\WORK, away from the work files.
  EXPECT_EQ(lines(w.contents("C:\\LIST.TXT")).size(), static_cast<size_t>(c.files));
}

INSTANTIATE_TEST_SUITE_P(
    Totals, RunSequenceExitRule,
    ::testing::Values(ExitCase{0, 0, "", 0},
                      ExitCase{2, 5, "", 2},
                      ExitCase{2, 5, "/fc-", 5},
                      ExitCase{150, 200, "", 150},
                      ExitCase{150, 200, "/fc-", 200},   // exactly 200 is not capped
                      ExitCase{150, 201, "", 200},       // the cap looks at blocks in both modes
                      ExitCase{150, 201, "/fc-", 200},
                      ExitCase{3, 201, "", 200},
                      ExitCase{300, 150, "", 44},        // the system sees the low 8 bits
                      ExitCase{300, 150, "/fc-", 150},
                      ExitCase{256, 200, "", 0}),
    [](const auto& info) {
      return testnames::caseName(info.index, std::to_string(info.param.files) + " files " +
                                                 std::to_string(info.param.blocks) + " blocks " +
                                                 info.param.switches);
    });

// ---- Errors after the error gate ---------------------------------------------------

TEST_F(RunSequence, AnInterpreterThatCannotStartGives247AndTheFilesAreStillErased) {
  // Only the batch run needs the interpreter. The verify run before it still passes, or the run
  // would have ended there. The 2 in the error line is DOS's code for a file not found.
  w.addUnstartable("C:\\COMMAND.COM", dos::kFileNotFound);
  run("");
  EXPECT_EQ(lastLines(4), (Lines{"batch command file complete",
                                 "247 : search shell error #2",
                                 "fragmentation file  count = 0",
                                 "fragmentation block count = 0"}));
  // An index of out.size() shows that the scan was skipped, which is why both totals are 0.
  EXPECT_EQ(indexOf("searching for fragmented file names from CHKDSK"), out.size());
  EXPECT_EQ(outcome.exitStatus, 247);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
}

// The interpreter starts and runs the batch file but ends with errorlevel 1. The listing is filled
// all the same, so the run scans it and reports real totals, while 243 replaces the 4 files as the
// exit status.
TEST_F(RunSequence, A243KeepsTheScanAndItsTotals) {
  checkerFinds(4, 9);
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(1));
  run("");
  const size_t error = indexOf("243 : CHKDSK command terminated by 0 with errorlevel 1");
  ASSERT_LT(error, out.size()) << outcome.console;
  EXPECT_EQ(out[error - 1], "batch command file complete");
  EXPECT_EQ(out[error + 2], "searching for fragmented file names from CHKDSK");
  // Four file lines and two totals make six, so the first of the last six belongs to F0, which has
  // 3 of the 9 blocks.
  EXPECT_EQ(lastLines(6)[0], "C:\\WORK\\F0.TXT    Contains 3 non-contiguous blocks");
  EXPECT_EQ(lastLines(2), totals(4, 9));
  EXPECT_EQ(outcome.exitStatus, 243);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
}

TEST_F(RunSequence, A240AfterA243IsTheExitStatus) {
  checkerFinds(4, 9);
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(1));
  // The command file is erased first and the listing second, so failing the second erase leaves a
  // .chk name in the error line.
  w.failCall(Op::Erase, 2, dos::kAccessDenied);  // the listing's erase
  run("");
  // Without three lines the index into lastLines(3) below would not point at the error line.
  ASSERT_GE(out.size(), 3u);
  EXPECT_TRUE(startsWith(lastLines(3)[0], "240 : error 5 deleting C:\\WORK\\")) << lastLines(3)[0];
  EXPECT_TRUE(endsWith(lastLines(3)[0], ".chk"));
  EXPECT_EQ(lastLines(2), totals(4, 9));
  // The erase comes after the batch run, and the later error number takes the place of the earlier
  // one.
  EXPECT_EQ(outcome.exitStatus, 240);
}

// ---- The gates -----------------------------------------------------------------------

struct GateCase {
  const char* commandLine;
  int exitStatus;
  bool helpShown;
};

class RunSequenceGate : public RunSequence, public ::testing::WithParamInterface<GateCase> {};

// Help is looked at before the errors collected so far, so /h turns a run that would end with 204
// or 213 into one that ends with 0. Either way the run stops before the work files are made and
// before a program is started.
TEST_P(RunSequenceGate, HelpComesBeforeTheErrorGate) {
  const GateCase& c = GetParam();
  run(c.commandLine);
  EXPECT_EQ(outcome.exitStatus, c.exitStatus) << c.commandLine;
  EXPECT_EQ(indexOf("VELDIN : list fragmented files") < out.size(), c.helpShown) << c.commandLine;
  EXPECT_EQ(outcome.console.find("fragmentation file  count"), std::string::npos);
  EXPECT_EQ(outcome.console.find("building"), std::string::npos);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
  EXPECT_TRUE(w.executions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunSequenceGate,
    ::testing::Values(GateCase{"/x", 204, false},
                      GateCase{"/x /h", 0, true},
                      GateCase{"\\NODIR\\ /x", 213, false},
                      GateCase{"\\NODIR\\ /x /h", 0, true}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.commandLine); });

TEST_F(RunSequence, TheErrorGateEndsTheRunAfterTheSecondGateToo) {
  w.addFile("C:\\WORK\\LIST.TXT");
  run("/lsLIST.TXT");
  // Comparing all of out shows that not even the blank line before the verify message was written.
  EXPECT_EQ(out, Lines{"207 : file LIST.TXT already exists - use /ow+"});
  EXPECT_EQ(outcome.exitStatus, 207);
  EXPECT_EQ(w.list("C:\\WORK").size(), 3u);  // both work files stay
}

// ---- Endings that cut the run short -----------------------------------------------

struct BreakCase {
  const char* what;
  // The break comes at the nth call of this kind, counted from 1 within the run.
  Op op;
  int nth;
  // How many of the two work files exist at the moment of the break. A break erases neither of
  // them.
  size_t workFilesLeft;
};

class RunSequenceBreak : public RunSequence, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(RunSequenceBreak, EndsAtOnceWith255AndNoFurtherOutput) {
  const BreakCase& c = GetParam();
  // A second world, set up in the same way, supplies the console text of a run without a break.
  // The two texts can be compared only as long as both worlds start out alike.
  World plain;
  loggedInWork(plain);
  const std::string whole = plain.run("").console;

  w.breakOnCall(c.op, c.nth);
  run("");
  EXPECT_TRUE(outcome.brokenOff) << c.what;
  EXPECT_EQ(outcome.exitStatus, 255) << c.what;
  EXPECT_TRUE(w.breakHandlerInstalled());
  // What was shown is where the unbroken run stood, and nothing follows.
  EXPECT_LT(outcome.console.size(), whole.size()) << c.what;
  // The broken run's text must be a prefix of the whole text, which rules out an added message as
  // well as a changed one.
  EXPECT_EQ(whole.compare(0, outcome.console.size(), outcome.console), 0) << c.what;
  EXPECT_EQ(outcome.console.find("fragmentation"), std::string::npos) << c.what;
  // "sound 3000" is the beep that goes with an error line, so a break must not be reported as an
  // error.
  for (const std::string& event : w.events()) EXPECT_NE(event, "sound 3000") << c.what;
  EXPECT_EQ(w.list("C:\\WORK").size(), c.workFilesLeft) << c.what;
}

// The files left follow from the order of the calls. The second CreateUnique breaks with only the
// command file made, so 1 is left. The walk and the reading find both, so 2 are left. At the
// second Erase the command file is already gone, so 1 is left.
INSTANTIATE_TEST_SUITE_P(
    Calls, RunSequenceBreak,
    ::testing::Values(BreakCase{"reading the logged directory", Op::GetCurrentDir, 1, 0},
                      BreakCase{"making the listing file", Op::CreateUnique, 2, 1},
                      BreakCase{"walking the tree", Op::FindFirst, 1, 2},
                      BreakCase{"reading the listing", Op::Read, 1, 2},
                      BreakCase{"erasing the listing", Op::Erase, 2, 1}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.what); });

TEST_F(RunSequence, AListFileInAMissingDirectoryStopsTheRunWith003) {
  checkerFinds(1, 2);
  // The check for an existing name lets this pass, since nothing exists in a missing directory.
  // The failure shows only after the batch run, when the list file is to be written.
  run("/lsC:\\NODIR\\LIST.TXT");
  EXPECT_EQ(out.back(), "Runtime error 003 at 0004:0001.");
  EXPECT_LT(indexOf("batch command file complete"), out.size());
  // The status is the runtime error number itself and not one of the program's own 2xx numbers.
  EXPECT_EQ(outcome.exitStatus, 3);
  EXPECT_EQ(w.list("C:\\WORK").size(), 2u);  // nothing is disposed of
  EXPECT_EQ(outcome.console.find("fragmentation"), std::string::npos);
}

TEST_F(RunSequence, AListFileOnAFullDiskStopsTheRunWith101) {
  w.addDrive('D');
  // One line for each of 20 files cannot fit into 100 bytes, so the disk fills up while the list
  // is being written.
  w.setDriveCapacity('D', 100);
  checkerFinds(20, 40);
  run("/lsD:\\LIST.TXT");
  // Only the part before the colon is fixed; the offset after it is left open.
  EXPECT_TRUE(startsWith(out.back(), "Runtime error 101 at 0004:")) << out.back();
  EXPECT_EQ(outcome.exitStatus, 101);
  EXPECT_EQ(w.list("C:\\WORK").size(), 2u);
}

}  // namespace
