// The work files: their allocation in the work directory, the error tokens
// of a failed step, and their end, kept under the user's name or erased.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "casename.h"
#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"
#include "startup_world.h"
#include "workfiles/workfiles.h"
#include "world.h"

namespace {

using startup_world::lines;
using startup_world::loggedInWork;
using world::Op;
using world::World;
using Names = std::vector<std::string>;

PathText text(const std::string& s) {
  PathText t;
  t.assign(s.c_str());
  return t;
}

// One allocation in `dir`, as start-up makes it; `dirError` gets the
// unique create's error.
std::string allocate(World& w, const std::string& dir, const char* extension, dos::DosError* dirError = nullptr) {
  std::string result = "unset";
  dos::DosError error = 0xFFFF;
  w.runFunction([&] {
    attachStdOut(stdOut);
    result = allocateWorkFile(text(dir), extension, &error).c_str();
  });
  if (dirError != nullptr) *dirError = error;
  return result;
}

// ---- Allocation ------------------------------------------------------------------

TEST(AllocateWorkFile, MakesAnEmptyFileWithTheExtensionInsideTheDirectory) {
  World w;
  w.makeDir("C:\\WORK");
  const std::string name = w.nextUniqueName("C:\\WORK");

  EXPECT_EQ(allocate(w, "C:\\WORK", "bat"), "C:\\WORK\\" + name + ".bat");
  EXPECT_EQ(w.list("C:\\WORK"), Names{name + ".bat"});  // nothing without the extension
  EXPECT_EQ(w.contents("C:\\WORK\\" + name + ".bat"), "");
  EXPECT_EQ(w.console(), "");  // the caller reports, not the allocation
  EXPECT_EQ(w.openHandles(), 0u);
}

TEST(AllocateWorkFile, AtTheRootNoSecondBackslashIsAdded) {
  World w;
  const std::string name = w.nextUniqueName("C:\\");
  EXPECT_EQ(allocate(w, "C:\\", "chk"), "C:\\" + name + ".chk");
}

TEST(AllocateWorkFile, ARelativeDirectoryGivesARelativeName) {
  World w;
  w.makeDir("C:\\WORK\\TMP");
  w.setCurrentDir("C:\\WORK");
  const std::string name = w.nextUniqueName("C:\\WORK\\TMP");
  EXPECT_EQ(allocate(w, "TMP", "bat"), "TMP\\" + name + ".bat");
  EXPECT_TRUE(w.exists("C:\\WORK\\TMP\\" + name + ".bat"));
}

TEST(AllocateWorkFile, TwoCallsMakeTwoFiles) {
  World w;
  w.makeDir("C:\\WORK");
  std::string first, second;
  w.runFunction([&] {
    attachStdOut(stdOut);
    dos::DosError error = 0;
    first = allocateWorkFile(text("C:\\WORK"), "bat", &error).c_str();
    second = allocateWorkFile(text("C:\\WORK"), "chk", &error).c_str();
  });
  EXPECT_NE(first.substr(0, first.size() - 4), second.substr(0, second.size() - 4));
  EXPECT_TRUE(w.exists(first));
  EXPECT_TRUE(w.exists(second));
  EXPECT_EQ(w.list("C:\\WORK").size(), 2u);
}

struct TokenCase {
  const char* what;
  std::function<void(World&)> shape;
  const char* dir;
  const char* token;
  bool leavesBareFile;  // the generated name without extension stays behind
  dos::DosError dirError;   // what the unique create failed with, 0 past it
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

class AllocateWorkFileToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(AllocateWorkFileToken, NamesTheFailedStep) {
  const TokenCase& c = GetParam();
  World w;
  w.addDrive('A');
  w.setDriveState('A', world::DriveState::NotReady);
  w.makeDir("C:\\WORK");
  const std::string bare = w.nextUniqueName("C:\\WORK");
  c.shape(w);

  dos::DosError dirError = 0xFFFF;
  EXPECT_EQ(allocate(w, c.dir, "bat", &dirError), c.token) << c.what;
  EXPECT_EQ(dirError, c.dirError) << c.what;
  EXPECT_EQ(w.exists("C:\\WORK\\" + bare), c.leavesBareFile) << c.what;
  EXPECT_EQ(w.console(), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AllocateWorkFileToken,
    ::testing::Values(
        TokenCase{"missing directory", [](World&) {}, "C:\\NOWHERE", "#A-   3", false, dos::kPathNotFound},
        TokenCase{"drive not ready", [](World&) {}, "A:\\", "#A- 152", false, dos::kDriveNotReady},
        TokenCase{"no handle left",
                  [](World& w) { w.setHandleLimit(5); }, "C:\\WORK", "#A-   4", false, dos::kTooManyOpenFiles},
        TokenCase{"close fails",
                  [](World& w) { w.failCall(Op::Close, 1, dos::kDriveNotReady); },
                  "C:\\WORK", "#B- 152", true, dos::kOk},
        TokenCase{"rename fails",
                  [](World& w) { w.failCall(Op::Rename, 1, dos::kAccessDenied); },
                  "C:\\WORK", "#C-5", true, dos::kOk},
        TokenCase{"name with the extension taken",
                  [](World& w) { w.addFile("C:\\WORK\\" + w.nextUniqueName("C:\\WORK") + ".bat"); },
                  "C:\\WORK", "#C-5", true, dos::kOk}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.what); });

// ---- Keeping and deleting at the end of a run -----------------------------------
//
// These runs build the command file but do not run it (/ck-), so the work
// files reach their end with what the walk wrote into them.

class WorkFilesEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    loggedInWork(w);
    w.addDrive('D');
    w.makeDir("C:\\TMP");
  }

  // Runs the command line; remembers the work files' names (the first two
  // unique names in `workDir`).
  world::Outcome run(const std::string& commandLine, const std::string& workDir = "C:\\WORK") {
    const std::string dir = workDir.back() == '\\' ? workDir : workDir + "\\";
    commandFile = dir + w.nextUniqueName(workDir) + ".bat";
    outcome = w.run(commandLine);
    return outcome;
  }

  // The listing file is the one .chk file the run made in `dir`.
  std::string listingIn(const std::string& dir) {
    for (const std::string& name : w.list(dir))
      if (startup_world::endsWith(name, ".chk")) return dir + "\\" + name;
    return "";
  }

  std::vector<std::string> consoleLines() const { return lines(outcome.console); }

  World w;
  world::Outcome outcome;
  std::string commandFile;
};

TEST_F(WorkFilesEnd, WithoutSaveNamesBothAreErased) {
  run("/ck-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(w.list("C:\\WORK").empty());
}

TEST_F(WorkFilesEnd, ABareTargetGoesIntoTheWorkDirectoryCutToEightDotThree) {
  run("/ck- /foLONGFILENAME.TEXT");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(w.list("C:\\WORK"), Names{"LONGFILE.TEX"});
  // The kept file is the command file itself.
  EXPECT_TRUE(startup_world::startsWith(w.contents("C:\\WORK\\LONGFILE.TEX"), "echo off\r\n"));
}

TEST_F(WorkFilesEnd, ABareTargetGoesIntoTheDirectoryOfPo) {
  run("/ck- /foSAVE.BAT /coSAVE.CHK /poC:\\TMP", "C:\\TMP");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(w.list("C:\\TMP"), (Names{"SAVE.BAT", "SAVE.CHK"}));
  EXPECT_TRUE(w.list("C:\\WORK").empty());
  // Nothing ran, so the kept listing is as empty as it was made.
  EXPECT_EQ(w.contents("C:\\TMP\\SAVE.CHK"), "");
}

TEST_F(WorkFilesEnd, AtTheRootTheTargetHasOneBackslash) {
  run("/ck- /foSAVE.BAT /poC:\\", "C:\\");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(w.exists("C:\\SAVE.BAT"));
}

// The work files are made in C's current directory as C:NAME; a bare
// target is kept beside them, not in the drive's root.
TEST_F(WorkFilesEnd, WithABareDriveAsWorkDirectoryTheTargetStaysInItsCurrentDirectory) {
  run("/ck- /foSAVE.BAT /coSAVE.CHK /poC:", "C:\\WORK");
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.console;
  EXPECT_EQ(w.list("C:\\WORK"), (Names{"SAVE.BAT", "SAVE.CHK"}));
  EXPECT_FALSE(w.exists("C:\\SAVE.BAT"));
  EXPECT_TRUE(startup_world::startsWith(w.contents("C:\\WORK\\SAVE.BAT"), "echo off\r\n"));
}

TEST_F(WorkFilesEnd, ATargetWithADirectoryIsUsedAsTyped) {
  run("/ck- /foC:\\TMP\\KEEP.BAT /coC:KEEP.CHK");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(w.exists("C:\\TMP\\KEEP.BAT"));
  EXPECT_TRUE(w.exists("C:\\WORK\\KEEP.CHK"));  // C: alone is C's current directory
}

TEST_F(WorkFilesEnd, AKeepToAnotherDriveGives237AndTheListingIsStillErased) {
  run("/ck- /foD:\\SAVE.BAT");
  const std::vector<std::string> out = consoleLines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], "237 : error 17 renaming " + commandFile + " to D:\\SAVE.BAT");
  EXPECT_EQ(out[out.size() - 2], "fragmentation file  count = 0");
  EXPECT_EQ(outcome.exitStatus, 237);
  EXPECT_TRUE(w.exists(commandFile));  // still under its work name
  EXPECT_EQ(listingIn("C:\\WORK"), "");
  EXPECT_FALSE(w.exists("D:\\SAVE.BAT"));
}

TEST_F(WorkFilesEnd, ATakenTargetIsNotReplacedWithoutOw) {
  // The guard looks in the current directory (C:\WORK); the keep goes to C:\TMP.
  w.addFile("C:\\TMP\\SAVE.BAT", "older");
  run("/ck- /foSAVE.BAT /poC:\\TMP", "C:\\TMP");
  const std::vector<std::string> out = consoleLines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], "237 : error 5 renaming " + commandFile + " to C:\\TMP\\SAVE.BAT");
  EXPECT_EQ(outcome.exitStatus, 237);
  EXPECT_EQ(w.contents("C:\\TMP\\SAVE.BAT"), "older");
  EXPECT_TRUE(w.exists(commandFile));
}

TEST_F(WorkFilesEnd, WithOwATakenTargetIsErasedFirst) {
  w.addFile("C:\\TMP\\SAVE.BAT", "older");
  w.addFile("C:\\WORK\\SAVE.CHK", "older");
  run("/ck- /foSAVE.BAT /coSAVE.CHK /poC:\\TMP /ow+", "C:\\TMP");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(w.list("C:\\TMP"), (Names{"SAVE.BAT", "SAVE.CHK"}));
  EXPECT_NE(w.contents("C:\\TMP\\SAVE.BAT"), "older");
  EXPECT_EQ(w.contents("C:\\WORK\\SAVE.CHK"), "older");  // the guard's file, not the keep's
}

TEST_F(WorkFilesEnd, WithOwATargetThatCannotBeErasedStillGives237) {
  w.addFile("C:\\WORK\\SAVE.BAT", "older", dos::kAttrReadOnly);
  run("/ck- /foSAVE.BAT /ow+");
  const std::vector<std::string> out = consoleLines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], "237 : error 5 renaming " + commandFile + " to C:\\WORK\\SAVE.BAT");
  EXPECT_EQ(w.contents("C:\\WORK\\SAVE.BAT"), "older");
}

TEST_F(WorkFilesEnd, AFailedEraseGives240AndTheOtherFileIsStillHandled) {
  // The first erase of the run is the command file's.
  w.failCall(Op::Erase, 1, dos::kAccessDenied);
  run("/ck-");
  const std::vector<std::string> out = consoleLines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], "240 : error 5 deleting " + commandFile);
  EXPECT_EQ(outcome.exitStatus, 240);
  EXPECT_EQ(w.list("C:\\WORK"), Names{commandFile.substr(8)});
}

TEST_F(WorkFilesEnd, TwoFailuresGiveTwoLinesAndTheLastNumber) {
  // The command file cannot be kept, and the listing has vanished.
  w.failCall(Op::Erase, 1, dos::kFileNotFound);
  run("/ck- /foD:\\SAVE.BAT");
  const std::vector<std::string> out = consoleLines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_TRUE(startup_world::startsWith(out[out.size() - 4], "237 : error 17 renaming " + commandFile));
  EXPECT_TRUE(startup_world::startsWith(out[out.size() - 3], "240 : error 2 deleting C:\\WORK\\"));
  EXPECT_EQ(outcome.exitStatus, 240);
  int beeps = 0;
  for (const std::string& event : w.events()) beeps += event == "sound 3000";
  EXPECT_EQ(beeps, 2);
}

// keepWorkFile on its own: the completed target in the 237 line.
TEST(KeepWorkFile, CompletesABareTargetWithTheWorkDirectory) {
  World w;
  w.makeDir("C:\\TMP");
  std::string line;
  w.runFunction([&] {
    attachStdOut(stdOut);
    setInitialValues();
    settings.workDir.assign("C:\\TMP");
    keepWorkFile(text("C:\\TMP\\GONE.bat"), text("averyverylongname.texts"));
  });
  EXPECT_EQ(w.console(), "237 : error 2 renaming C:\\TMP\\GONE.bat to C:\\TMP\\averyver.tex\r\n");
}

// The kept file goes beside the work file, into the directory its full name
// names, whatever the work directory's text: the unique-name call may have
// put a work file for "D:" into the root while D:'s current directory is
// elsewhere.
TEST(KeepWorkFile, ABareTargetGoesBesideTheWorkFile) {
  struct Case {
    const char* workDir;
    const char* workFile;   // as the unique-name call gave it
    const char* placed;     // where that is, D:'s current directory being D:\\X
    const char* kept;       // where K.BAT is to be then
  };
  const Case cases[] = {
      {"D:", "D:\\AB12.bat", "D:\\AB12.bat", "D:\\K.BAT"},
      {"D:", "D:AB12.bat", "D:\\X\\AB12.bat", "D:\\X\\K.BAT"},
      {"D:\\X", "D:\\X\\AB12.bat", "D:\\X\\AB12.bat", "D:\\X\\K.BAT"},
      {"D:\\", "D:\\AB12.bat", "D:\\AB12.bat", "D:\\K.BAT"},
  };
  for (const Case& c : cases) {
    World w;
    w.addDrive('D');
    w.makeDir("D:\\X");
    w.setCurrentDir("D:\\X");
    w.addFile(c.placed, "echo off\r\n");
    w.runFunction([&] {
      attachStdOut(stdOut);
      setInitialValues();
      settings.workDir.assign(c.workDir);
      keepWorkFile(text(c.workFile), text("K.BAT"));
    });
    EXPECT_EQ(w.console(), "") << c.workFile;
    EXPECT_EQ(w.contents(c.kept), "echo off\r\n") << c.workFile;
  }
}

}  // namespace
