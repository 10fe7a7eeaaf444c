// Start-up on whole command lines: the checks in their order, the lines they
// report, both gates, and what each gate leaves on the drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "startup_world.h"
#include "world.h"

namespace {

using startup_world::endsWith;
using startup_world::lines;
using startup_world::loggedInWork;
using startup_world::startsWith;
using world::Op;
using world::StdOutTarget;
using world::World;
using Lines = std::vector<std::string>;

// A world logged in at C:\WORK with the disk checker and the interpreter,
// a second drive D: and a drive A: without a disk.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    loggedInWork(w);
    w.addDrive('D');
    w.makeDir("D:\\SUB");
    w.addDrive('A');
    // Calls that need a disk in A: fail with error 152, which the tests below look for in the
    // messages.
    w.setDriveState('A', world::DriveState::NotReady);
  }

  // The names the run's two work files get in C:\WORK.
  void expectWorkFiles() {
    // The name is asked for before the run, while it is still the next free one. Once the run has
    // made its files, the same question would give another name.
    commandFile = "C:\\WORK\\" + w.nextUniqueName("C:\\WORK") + ".bat";
  }

  // This sees the console only. A test that redirects the output has to read the file instead.
  Lines consoleLines() const { return lines(outcome.console); }

  // The verify run is the first program a run starts, so an empty list proves that it did not take
  // place.
  bool verifyRan() const { return !w.executions().empty(); }

  // The work directory holds exactly the two work files, both empty.
  void expectBothWorkFilesLeftEmpty() {
    const std::vector<std::string> left = w.list("C:\\WORK");
    // Inside a helper a failed ASSERT leaves only the helper, not the test that called it. It
    // still keeps the two index accesses below in range.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(endsWith(left[0], ".bat"));
    EXPECT_TRUE(endsWith(left[1], ".chk"));
    // This holds only if the test called expectWorkFiles() before its run.
    EXPECT_EQ("C:\\WORK\\" + left[0], commandFile);
    for (const std::string& name : left) EXPECT_EQ(w.contents("C:\\WORK\\" + name), "") << name;
  }

  World w;
  world::Outcome outcome;
  std::string commandFile;
};

// ---- The directory checks and the first gate ------------------------------------

TEST_F(StartUp, ASearchRootOnADriveThatIsNotReadyGives213With152AndNoPrompt) {
  outcome = w.run("A:\\DIR\\");
  EXPECT_EQ(outcome.console, "213 : cannot find sub-dir A:\\DIR - error 152\r\n");
  EXPECT_EQ(outcome.exitStatus, 213);
  // The beep comes first, then the line in a single write. Comparing the whole event list shows
  // that nothing else happened, such as a prompt to insert a disk.
  EXPECT_EQ(w.events(), (Lines{"sound 3000", "delay 100", "nosound",
                               "out 213 : cannot find sub-dir A:\\DIR - error 152\r\n"}));
  // The failed change to A: must not leave another drive current.
  EXPECT_EQ(w.currentDrive(), 'C');
  EXPECT_TRUE(w.list("C:\\WORK").empty());  // the first gate comes before the work files
  EXPECT_FALSE(verifyRan());
}

struct RootCase {
  const char* commandLine;
  const char* line;
};

class StartUpSearchRoot : public StartUp, public ::testing::WithParamInterface<RootCase> {};

// A root that cannot be reached ends the run at the first gate, with the logged directory
// unchanged and no work files made.
TEST_P(StartUpSearchRoot, AnUnreachableRootGives213) {
  outcome = w.run(GetParam().commandLine);
  EXPECT_EQ(outcome.console, std::string(GetParam().line) + "\r\n");
  EXPECT_EQ(outcome.exitStatus, 213);
  EXPECT_EQ(w.currentDir('C'), "C:\\WORK");
  EXPECT_TRUE(w.list("C:\\WORK").empty());
}

// The message names the root as start-up keeps it, without the last backslash and without the
// pattern: "Q:\" becomes "Q:" and "NODIR\*.txt" becomes "NODIR". DOS's 15 stands for an invalid
// drive and 3 for a path not found.
INSTANTIATE_TEST_SUITE_P(
    Roots, StartUpSearchRoot,
    ::testing::Values(RootCase{"Q:\\", "213 : cannot find sub-dir Q: - error 15"},
                      RootCase{"\\NODIR\\", "213 : cannot find sub-dir \\NODIR - error 3"},
                      RootCase{"NODIR\\*.txt", "213 : cannot find sub-dir NODIR - error 3"},
                      RootCase{"D:\\NODIR\\ /ck-", "213 : cannot find sub-dir D:\\NODIR - error 3"}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.commandLine); });

TEST_F(StartUp, TheRootOfTheCurrentDriveChangesNothing) {
  // "\" leaves an empty search root, and changing to an empty path moves nothing and reports
  // nothing.
  outcome = w.run("\\ /ck-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(w.currentDir('C'), "C:\\WORK");
}

TEST_F(StartUp, ARootOnAnotherDriveStaysThatDrivesCurrentDirectory) {
  outcome = w.run("D:\\SUB\\ /ck-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(w.currentDrive(), 'C');
  EXPECT_EQ(w.currentDir('C'), "C:\\WORK");
  // The check changes D:'s own current directory, and the return only restores C:. This lasting
  // effect on the other drive is expected.
  EXPECT_EQ(w.currentDir('D'), "D:\\SUB");
}

TEST_F(StartUp, TheRootOfAnotherDriveOnlyMakesThatDriveCurrentForTheCheck) {
  // "D:\" searches from "D:": the change makes D current without moving
  // its current directory, and the return makes C current again.
  w.setDriveDir("D:\\SUB");
  outcome = w.run("D:\\ /ck-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.console.find("213"), std::string::npos);
  EXPECT_EQ(w.currentDir('D'), "D:\\SUB");
  EXPECT_EQ(w.currentDrive(), 'C');
  EXPECT_EQ(w.currentDir('C'), "C:\\WORK");
}

TEST_F(StartUp, ABareDriveSearchesThatDrivesCurrentDirectory) {
  // D: is moved away from its root first, so that a change of its current directory would be seen.
  w.setDriveDir("D:\\SUB");
  outcome = w.run("D: /ck-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.console.find("213"), std::string::npos);
  EXPECT_EQ(w.currentDir('D'), "D:\\SUB");
  EXPECT_EQ(w.currentDrive(), 'C');
}

TEST_F(StartUp, AFailedReturnToTheLoggedDirectoryGives216) {
  // The first change goes to the search root, the second back.
  w.failCall(Op::ChangeDir, 2, dos::kDriveNotReady);
  outcome = w.run("");
  // The first change works, so there is no 213 line, only the one for the way back.
  EXPECT_EQ(outcome.console, "216 : cannot return to sub-dir C:\\WORK - error 152\r\n");
  EXPECT_EQ(outcome.exitStatus, 216);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
}

TEST_F(StartUp, ErrorsBeforeTheFirstGateAreAllReportedAndTheLastOneEndsTheRun) {
  // The change to \NODIR fails by itself but still counts as the first call, so the return is the
  // second.
  w.failCall(Op::ChangeDir, 2, dos::kDriveNotReady);
  outcome = w.run("\\NODIR\\ /x /Y");
  // The switches are read before the directories are checked. Each error is reported at once, and
  // the number kept is the last one, 216. An unknown switch is shown in the case it was typed in.
  EXPECT_EQ(consoleLines(), (Lines{"204 : unknown switch /x",
                                   "204 : unknown switch /Y",
                                   "213 : cannot find sub-dir \\NODIR - error 3",
                                   "216 : cannot return to sub-dir C:\\WORK - error 152"}));
  EXPECT_EQ(outcome.exitStatus, 216);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
  EXPECT_FALSE(verifyRan());
}

// ---- From the redirection test to the second gate --------------------------------

TEST_F(StartUp, RedirectedOutputGives219AndLeavesBothWorkFilesEmpty) {
  w.setStdOut(StdOutTarget::File, "C:\\OUT.TXT");
  expectWorkFiles();
  outcome = w.run("/lsC:\\LIST.TXT");
  // The error line follows standard output into the file, which is why the console stays empty.
  EXPECT_EQ(w.contents("C:\\OUT.TXT"), "219 : can not run with STDOUT redirected,use /lsX switch\r\n");
  EXPECT_EQ(outcome.console, "");
  EXPECT_EQ(outcome.exitStatus, 219);
  expectBothWorkFilesLeftEmpty();
  EXPECT_FALSE(verifyRan());
  // The second gate ends the run before the list file is made.
  EXPECT_FALSE(w.exists("C:\\LIST.TXT"));
}

TEST_F(StartUp, OutputToTheNullDeviceOrAPrinterIsRedirectedToo) {
  for (StdOutTarget target : {StdOutTarget::Nul, StdOutTarget::Printer}) {
    // Each target gets a new world, so the two files counted below come from one run only.
    World v;
    loggedInWork(v);
    v.setStdOut(target);
    EXPECT_EQ(v.run("").exitStatus, 219);
    EXPECT_EQ(v.list("C:\\WORK").size(), 2u);
  }
}

TEST_F(StartUp, ThreeExistingNamesGiveThree207LinesInTheOrderCoFoLs) {
  w.addFile("C:\\WORK\\LIST.TXT", "old list");
  w.addFile("C:\\WORK\\SAVE.BAT", "old bat");
  // This name carries a full path, so its check looks in C:\KEEP and not in the logged directory.
  w.addFile("C:\\KEEP\\SAVE.CHK", "old chk");
  expectWorkFiles();
  // The order on the command line does not matter.
  outcome = w.run("/lsLIST.TXT /foSAVE.BAT /coC:\\KEEP\\SAVE.CHK");
  EXPECT_EQ(consoleLines(), (Lines{"207 : file C:\\KEEP\\SAVE.CHK already exists - use /ow+",
                                   "207 : file SAVE.BAT already exists - use /ow+",
                                   "207 : file LIST.TXT already exists - use /ow+"}));
  EXPECT_EQ(outcome.exitStatus, 207);
  EXPECT_FALSE(verifyRan());
  EXPECT_EQ(w.contents("C:\\WORK\\LIST.TXT"), "old list");
  EXPECT_EQ(w.contents("C:\\WORK\\SAVE.BAT"), "old bat");
  EXPECT_EQ(w.contents("C:\\KEEP\\SAVE.CHK"), "old chk");
  EXPECT_EQ(w.list("C:\\WORK").size(), 4u);  // the two names and both work files
}

TEST_F(StartUp, WithOwExistingNamesAreNoError) {
  w.addFile("C:\\WORK\\LIST.TXT", "old list");
  w.addFile("C:\\WORK\\SAVE.BAT", "old bat");
  // /ow+ stands last on the line and still covers the names before it, since they are checked only
  // after all switches have been read.
  outcome = w.run("/ck- /lsLIST.TXT /foSAVE.BAT /ow+");
  EXPECT_EQ(outcome.console.find("207"), std::string::npos);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(verifyRan());
}

// NUL and CON lie in no directory, yet they are found when looked up, so they need /ow+ like a
// file that exists. The /co name is again reported before the /ls name.
TEST_F(StartUp, ADeviceCountsAsAnExistingFile) {
  outcome = w.run("/lsNUL /coCON");
  EXPECT_EQ(consoleLines(), (Lines{"207 : file CON already exists - use /ow+",
                                   "207 : file NUL already exists - use /ow+"}));
}

TEST_F(StartUp, TheGuardLooksForABareNameInTheLoggedDirectoryNotInPo) {
  w.makeDir("C:\\TMP");
  // The same name in C:\TMP is what the keep runs into later, because a bare name is kept in the
  // /po directory.
  w.addFile("C:\\TMP\\SAVE.BAT", "elsewhere");
  outcome = w.run("\\ /ck- /foSAVE.BAT /poC:\\TMP");
  // No 207: SAVE.BAT is not in C:\WORK, so the keep into C:\TMP fails instead.
  EXPECT_EQ(outcome.console.find("207"), std::string::npos);
  EXPECT_EQ(outcome.exitStatus, 237);
}

TEST_F(StartUp, AMissingWorkDirectoryGivesBothTokensAndNo228) {
  outcome = w.run("/poC:\\NODIR");
  // "#A-" comes back in place of a file name, followed by the error number set to a width of four:
  // "   3" here and " 152" for a drive that is not ready. A name that begins with "#" is not
  // opened, so no 228 follows.
  EXPECT_EQ(consoleLines(), (Lines{"222 : error allocating BAT file - #A-   3",
                                   "225 : error allocating CHK file - #A-   3"}));
  EXPECT_EQ(outcome.exitStatus, 225);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
  EXPECT_FALSE(w.exists("C:\\NODIR"));
  EXPECT_FALSE(verifyRan());
}

TEST_F(StartUp, ACommandFileNameThatIsTakenGives222WithTheRenameTokenAndNo228) {
  // The work file is first made under a bare name and then renamed to add the extension. Taking
  // the name with .bat beforehand makes that rename fail with error 5, which gives the token
  // "#C-5".
  const std::string bare = w.nextUniqueName("C:\\WORK");
  w.addFile("C:\\WORK\\" + bare + ".bat", "someone else's");
  outcome = w.run("");
  EXPECT_EQ(consoleLines(), Lines{"222 : error allocating BAT file - #C-5"});
  EXPECT_EQ(outcome.exitStatus, 222);
  const std::vector<std::string> left = w.list("C:\\WORK");
  // The three are the file that was already there, the bare file whose rename failed, and the
  // listing, which is still made.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[1], bare);  // the new file without its extension stays
  EXPECT_TRUE(endsWith(left[2], ".chk"));
  EXPECT_EQ(w.contents("C:\\WORK\\" + bare + ".bat"), "someone else's");
  // The token must not be used as a file name.
  EXPECT_FALSE(w.exists("C:\\WORK\\#C-5"));
}

TEST_F(StartUp, AWorkDirectoryOnADriveThatIsNotReadyGivesTokensWith152) {
  // The directory is on a drive without a disk, so neither file can be made, and each failure is
  // reported on its own line.
  outcome = w.run("/poA:\\");
  EXPECT_EQ(consoleLines(), (Lines{"222 : error allocating BAT file - #A- 152",
                                   "225 : error allocating CHK file - #A- 152"}));
}

TEST_F(StartUp, AFailedListingAllocationLeavesTheCommandFileOpenedAndEmpty) {
  // The second unique file's rename fails: the listing has its bare name.
  w.failCall(Op::Rename, 2, dos::kAccessDenied);
  expectWorkFiles();
  outcome = w.run("");
  EXPECT_EQ(consoleLines(), Lines{"225 : error allocating CHK file - #C-5"});
  EXPECT_EQ(outcome.exitStatus, 225);
  const std::vector<std::string> left = w.list("C:\\WORK");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ("C:\\WORK\\" + left[0], commandFile);
  // The listing was made but keeps its bare name, so it has no dot.
  EXPECT_EQ(left[1].find('.'), std::string::npos);
}

// A result that begins with "#" is taken for a failure token. The relative directory "#TMP" gives
// names such as "#TMP\name.bat", so both files are made and still reported as errors. The whole
// path appears where the token would stand.
TEST_F(StartUp, AWorkDirectoryBeginningWithHashIsTakenForAFailure) {
  w.makeDir("C:\\WORK\\#TMP");
  const std::string first = w.nextUniqueName("C:\\WORK\\#TMP");
  outcome = w.run("/po#TMP");
  const Lines out = consoleLines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "222 : error allocating BAT file - #TMP\\" + first + ".bat");
  EXPECT_TRUE(startsWith(out[1], "225 : error allocating CHK file - #TMP\\"));
  EXPECT_EQ(outcome.exitStatus, 225);
  EXPECT_EQ(w.list("C:\\WORK\\#TMP").size(), 2u);  // what was made stays
}

TEST_F(StartUp, ACommandFileThatCannotBeReopenedGives228) {
  // The work files are made through another call, CreateUnique, so the first CreateFile is the
  // reopening of the command file.
  w.failCall(Op::CreateFile, 1, dos::kAccessDenied);
  expectWorkFiles();
  outcome = w.run("");
  EXPECT_EQ(consoleLines(), Lines{"228 : error 5 reusing " + commandFile});
  EXPECT_EQ(outcome.exitStatus, 228);
  expectBothWorkFilesLeftEmpty();
  EXPECT_FALSE(verifyRan());
}

TEST_F(StartUp, EveryCheckAfterTheFirstGateReportsAndTheLastNumberEndsTheRun) {
  // With output redirected, 219 joins the other errors, and all six lines have to be read from the
  // file.
  w.setStdOut(StdOutTarget::File, "C:\\OUT.TXT");
  w.addFile("C:\\WORK\\L.TXT");
  w.addFile("C:\\WORK\\F.BAT");
  w.addFile("C:\\WORK\\C.CHK");
  outcome = w.run("/poC:\\NODIR /lsL.TXT /foF.BAT /coC.CHK");
  EXPECT_EQ(lines(w.contents("C:\\OUT.TXT")),
            (Lines{"219 : can not run with STDOUT redirected,use /lsX switch",
                   "222 : error allocating BAT file - #A-   3",
                   "225 : error allocating CHK file - #A-   3",
                   "207 : file C.CHK already exists - use /ow+",
                   "207 : file F.BAT already exists - use /ow+",
                   "207 : file L.TXT already exists - use /ow+"}));
  // The three 207 checks come last, so their number replaces 219, 222 and 225.
  EXPECT_EQ(outcome.exitStatus, 207);
  int beeps = 0;
  // The comparison adds 1 for each beep. Six error lines must give six beeps, even though the text
  // itself goes to a file.
  for (const std::string& event : w.events()) beeps += event == "sound 3000";
  EXPECT_EQ(beeps, 6);
}

// ---- The verify run and what it finds on disk ------------------------------------

TEST_F(StartUp, TheVerifyRunFindsTheCommandFileEmptyAndOpen) {
  size_t filesSeen = 0;
  // The starting text differs from the expected empty one, so the test fails if the checker never
  // runs.
  std::string commandContents = "unseen";
  size_t handlesSeen = 0;
  // The program below reads commandFile while the run is going on, so the name has to be known
  // before that.
  expectWorkFiles();
  // This program takes the checker's place and looks at the world from inside the verify run, the
  // only moment at which the state of the files and handles can be seen.
  w.addProgram("C:\\DOS\\CHKDSK.COM", [&](World& v, const std::string&) -> uint16_t {
    filesSeen = v.list("C:\\WORK").size();
    commandContents = v.contents(commandFile);
    handlesSeen = v.openHandles();
    return 0;
  });
  outcome = w.run("/ck-");
  EXPECT_EQ(filesSeen, 2u);
  EXPECT_EQ(commandContents, "");
  // The one open handle is the command file's; the listing has been made but is not held open.
  EXPECT_EQ(handlesSeen, 1u);
  EXPECT_EQ(consoleLines()[0], " ");
  EXPECT_EQ(consoleLines()[1], "shell to verify disk structure");
}

TEST_F(StartUp, AFailedVerifyRunEndsTheRunAndLeavesBothWorkFiles) {
  // world::endsWith gives a program that ends with errorlevel 3. It needs its prefix, because the
  // plain name here is the string helper from startup_world.
  w.addProgram("C:\\DOS\\CHKDSK.COM", world::endsWith(3));
  expectWorkFiles();
  outcome = w.run("");
  const Lines out = consoleLines();
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(startsWith(out.back(), "231 : verify CHKDSK terminated by ")) << out.back();
  EXPECT_EQ(outcome.exitStatus, 231);
  // The run stops before the walk, so the command file was never filled.
  EXPECT_EQ(outcome.console.find("building"), std::string::npos);
  expectBothWorkFilesLeftEmpty();
}

TEST_F(StartUp, ACompleteRunLeavesNothingInTheWorkDirectory) {
  outcome = w.run("");
  EXPECT_EQ(outcome.exitStatus, 0);
  // Only a run that gets past both gates and the verify run erases its work files; the endings
  // above leave them in place.
  EXPECT_TRUE(w.list("C:\\WORK").empty());
  EXPECT_EQ(w.openHandles(), 0u);
}

}  // namespace
