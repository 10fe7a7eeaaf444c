// The verify run at the end of start-up: where the disk checker is found,
// what it is given, and how a checker that cannot start or does not end
// cleanly stops the run with its work files left behind.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fullrun_world.h"
#include "startup_world.h"

namespace {

// Expected at the very start of the console in the tests below, so nothing may be printed before
// the verify run.
const char* const kVerifyLines = " \r\nshell to verify disk structure\r\n";
constexpr dos::DosError kNotEnoughMemory = 8;

// Logged in at C:\WORK with the command interpreter, but no disk checker
// anywhere and no PATH.
void loggedInWithoutChecker(world::World& w) {
  // PATH is deliberately not set here: each test decides whether it is missing, empty or filled,
  // and what the search can find. The interpreter is present so that a run whose checker is found
  // can go on to its normal end.
  w.makeDir("C:\\WORK");
  w.setCurrentDir("C:\\WORK");
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter());
  w.setEnv("COMSPEC", "C:\\COMMAND.COM");
}

// The file is planted in upper case while the expected program ends in "chkdsk.com": the tests
// compare the name that the search put together, not the one in the directory.
void checkerAt(world::World& w, const std::string& path) { w.addProgram(path, world::diskChecker()); }

// One row of the search table. The place function runs on a world that already has its login and
// interpreter, so it adds nothing but what the search should find or pass over.
struct SearchCase {
  const char* name;
  std::function<void(world::World&)> place;   // checkers and look-alikes
  const char* path;                           // PATH; nullptr leaves it unset
  const char* found;                          // what is executed; "" when nothing is found
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// The expected names show how a PATH entry is joined to the program name: a backslash goes between
// them unless the entry already ends in a backslash or a colon. So "C:\DOS" gives
// "C:\DOS\chkdsk.com" and "A:" gives "A:chkdsk.com". The current directory is tried first, under
// the bare name.
const SearchCase kSearchCases[] = {
    {"CurrentDirectoryFirst",
     [](world::World& w) {
       // A checker stands in both places, so the bare name in the result proves that the current
       // directory wins over PATH.
       checkerAt(w, "C:\\WORK\\CHKDSK.COM");
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "C:\\DOS", "chkdsk.com"},
    {"EntryGetsABackslash", [](world::World& w) { checkerAt(w, "C:\\DOS\\CHKDSK.COM"); }, "C:\\DOS",
     "C:\\DOS\\chkdsk.com"},
    {"EntryEndingInABackslashGetsNoOther", [](world::World& w) { checkerAt(w, "C:\\DOS\\CHKDSK.COM"); },
     "C:\\DOS\\", "C:\\DOS\\chkdsk.com"},
    {"EntryEndingInAColonIsThatDrivesCurrentDirectory",
     [](world::World& w) {
       w.addDrive('A');
       checkerAt(w, "A:\\TOOLS\\CHKDSK.COM");
       // "A:chkdsk.com" is relative to the drive's current directory, so the checker is reached
       // through A:\TOOLS. Joined with a backslash, the name would point to the root, where there
       // is none.
       w.setDriveDir("A:\\TOOLS");
     },
     "A:", "A:chkdsk.com"},
    {"EntriesInOrder",
     [](world::World& w) {
       // C:\NONE holds no checker and is passed over; of the two that follow, BIN is named first
       // and must win.
       checkerAt(w, "C:\\BIN\\CHKDSK.COM");
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "C:\\NONE;C:\\BIN;C:\\DOS", "C:\\BIN\\chkdsk.com"},
    {"LastEntryEndingInABackslash", [](world::World& w) { checkerAt(w, "C:\\DOS\\CHKDSK.COM"); },
     "C:\\NONE;C:\\DOS\\", "C:\\DOS\\chkdsk.com"},
    {"EmptyEntryIsTheCurrentRoot",
     [](world::World& w) {
       // An empty entry between two semicolons still gets its backslash, which makes
       // "\chkdsk.com", the root of the current drive. The second checker in C:\DOS shows that
       // this entry keeps its place in the order.
       checkerAt(w, "C:\\CHKDSK.COM");
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "C:\\NONE;;C:\\DOS", "\\chkdsk.com"},
    {"LeadingSemicolonIsTheCurrentRoot", [](world::World& w) { checkerAt(w, "C:\\CHKDSK.COM"); },
     ";C:\\DOS", "\\chkdsk.com"},
    {"TrailingSemicolonAddsNoEntry", [](world::World& w) { checkerAt(w, "C:\\CHKDSK.COM"); },
     "C:\\NONE;", ""},
    {"DirectoryOfThatNameIsPassedOver",
     [](world::World& w) {
       // The directory sits where the search looks first, so a match by name alone would stop
       // there.
       w.makeDir("C:\\WORK\\CHKDSK.COM");
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "C:\\DOS", "C:\\DOS\\chkdsk.com"},
    {"VolumeLabelOfThatNameIsPassedOver",
     [](world::World& w) {
       // A volume label is a directory entry too, so a search that ignored attributes would take
       // D:\CHKDSK.COM for the program.
       w.addVolumeLabel('D', "CHKDSK.COM");
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "D:\\;C:\\DOS", "C:\\DOS\\chkdsk.com"},
    {"DriveNotReadyIsPassedOver",
     [](world::World& w) {
       w.addDrive('A');
       // An error from one drive must not end the search; the entry counts as not found and the
       // next one is tried.
       w.setDriveState('A', world::DriveState::NotReady);
       checkerAt(w, "C:\\DOS\\CHKDSK.COM");
     },
     "A:\\;C:\\DOS", "C:\\DOS\\chkdsk.com"},
    {"PathMissingSearchesTheCurrentDirectoryAlone",
     [](world::World& w) { checkerAt(w, "C:\\DOS\\CHKDSK.COM"); }, nullptr, ""},
    {"PathEmptySearchesTheCurrentDirectoryAlone",
     [](world::World& w) { checkerAt(w, "C:\\DOS\\CHKDSK.COM"); }, "", ""},
};

class CheckerSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(CheckerSearch, StartsTheFirstProgramFileFound) {
  const SearchCase& c = GetParam();
  world::World w;
  loggedInWithoutChecker(w);
  c.place(w);
  // A null path leaves PATH out of the environment, while "" sets it to nothing. Both cases must
  // search the current directory alone.
  if (c.path != nullptr) w.setEnv("PATH", c.path);

  const world::Outcome outcome = w.run("");

  const std::vector<world::Execution> runs = w.executions();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].program, c.found);
  EXPECT_TRUE(runs[0].vectorsSwapped);
  // Finding nothing is not caught before the start: the empty name is handed to the execute call,
  // and its error 2 turns into exit status 234.
  if (std::string(c.found).empty()) {
    EXPECT_EQ(runs[0].result, dos::kFileNotFound) << "the empty name is executed and fails";
    EXPECT_EQ(outcome.exitStatus, 234);
  } else {
    EXPECT_EQ(runs[0].result, 0);
    // No file in these worlds is fragmented, so a run that passes the verify step ends with a
    // count of 0.
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.console;
  }
}

INSTANTIATE_TEST_SUITE_P(Verify, CheckerSearch, testing::ValuesIn(kSearchCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The two empty work files that start-up made, as the stop leaves them.
std::vector<std::string> workFileNames(const fullrun_world::WorkFiles& work) {
  // "C:\WORK\" has 8 characters, so this fits work files in that directory only. The command file
  // comes first because that is the order in which the directory lists the two.
  return {work.commandFile.substr(8), work.listing.substr(8)};   // after "C:\WORK\"
}

TEST(VerifyStart, MissingCheckerStopsTheRunAfterStartUp) {
  world::World w;
  loggedInWithoutChecker(w);
  // C:\DOS holds no checker in this world, so the search goes through PATH and still ends with the
  // empty name.
  w.setEnv("PATH", "C:\\DOS");
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\WORK");

  const world::Outcome outcome = w.run("");

  // The whole console is compared: after 234 there is no building phase and there are no totals,
  // unlike after error 247 of the later interpreter run.
  EXPECT_EQ(outcome.console, std::string(kVerifyLines) + "234 : verify shell error #2\r\n");
  EXPECT_EQ(outcome.exitStatus, 234);
  EXPECT_EQ(w.list("C:\\WORK"), workFileNames(work)) << "the work files stay";
  EXPECT_EQ(w.contents(work.commandFile), "");
  EXPECT_EQ(w.contents(work.listing), "");
  EXPECT_EQ(w.executions().size(), 1u) << "no interpreter is started";
  EXPECT_FALSE(w.vectorsSwapped());
}

TEST(VerifyStart, CheckerThatCannotStartGivesItsError) {
  world::World w;
  loggedInWithoutChecker(w);
  w.setEnv("PATH", "C:\\DOS");
  // The search finds this file, so the failure comes from the start itself, and its number 8
  // appears where a missing checker gives 2.
  w.addUnstartable("C:\\DOS\\CHKDSK.COM", kNotEnoughMemory);

  const world::Outcome outcome = w.run("");

  EXPECT_EQ(outcome.console, std::string(kVerifyLines) + "234 : verify shell error #8\r\n");
  EXPECT_EQ(outcome.exitStatus, 234);
  ASSERT_EQ(w.executions().size(), 1u);
  EXPECT_TRUE(w.executions()[0].vectorsSwapped) << "a failed start is framed by the swaps too";
  EXPECT_FALSE(w.vectorsSwapped());
}

struct EndCase {
  const char* name;
  uint16_t exitWord;
  const char* message;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// High byte how it ended, low byte errorlevel: 0x0203 gives "terminated by 2 with errorlevel 3".
// The rows 0x0100 and 0x0300 have errorlevel 0 and must stop the run all the same, so both bytes
// have to be zero for it to go on.
const EndCase kEndCases[] = {
    {"Errorlevel255", 0x00FF, "231 : verify CHKDSK terminated by 0 with errorlevel 255"},
    {"Errorlevel1", 0x0001, "231 : verify CHKDSK terminated by 0 with errorlevel 1"},
    {"CtrlC", 0x0100, "231 : verify CHKDSK terminated by 1 with errorlevel 0"},
    {"CriticalError", 0x0203, "231 : verify CHKDSK terminated by 2 with errorlevel 3"},
    {"StayedResident", 0x0300, "231 : verify CHKDSK terminated by 3 with errorlevel 0"},
};

class VerifyEnd : public testing::TestWithParam<EndCase> {};

TEST_P(VerifyEnd, AnythingButACleanEndStopsTheRun) {
  const EndCase& c = GetParam();
  world::World w;
  loggedInWithoutChecker(w);
  w.setEnv("PATH", "C:\\DOS");
  w.addProgram("C:\\DOS\\CHKDSK.COM", world::endsWith(c.exitWord));
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\WORK");

  const world::Outcome outcome = w.run("");

  // This stand-alone program shows nothing of its own, so the message follows the banner directly.
  EXPECT_EQ(outcome.console, std::string(kVerifyLines) + c.message + "\r\n");
  EXPECT_EQ(outcome.exitStatus, 231);
  EXPECT_EQ(w.list("C:\\WORK"), workFileNames(work)) << "the work files stay";
  EXPECT_EQ(w.executions().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Verify, VerifyEnd, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(VerifyEnd, CtrlCDuringTheCheckerEndsTheCheckerNotVeldin) {
  world::World w;
  startup_world::loggedInWork(w);
  // The verify run is the first execution of a run, so the break falls inside the checker.
  w.breakOnCall(world::Op::Execute, 1);

  const world::Outcome outcome = w.run("");

  EXPECT_FALSE(outcome.brokenOff) << "the child ran under the system's break handling";
  // The break reaches the run as an ordinary bad end of the child, the same text as the CtrlC row
  // of the table, and the run then stops by its own error 231.
  EXPECT_EQ(outcome.console,
            std::string(kVerifyLines) + "231 : verify CHKDSK terminated by 1 with errorlevel 0\r\n");
  EXPECT_EQ(outcome.exitStatus, 231);
  EXPECT_FALSE(w.vectorsSwapped());
}

struct TailCase {
  const char* commandLine;
  const char* tail;
};

// The target does not reach the checker whole: "D:\DATA\*.TXT" arrives as "D:\" and "DATA\*.TXT"
// as "DATA\", while an empty command line gives an empty tail.
const TailCase kTailCases[] = {
    {"", ""},
    {"D:\\DATA\\*.TXT", "D:\\"},
    {"D:", "D:"},
    {"DATA\\*.TXT", "DATA\\"},
};

// The tail starts with the target itself, whereas the interpreter's tail, " /c " and the command
// file, begins with a blank.
TEST(VerifyTail, IsTheTargetWithNothingInFront) {
  for (const TailCase& c : kTailCases) {
    // A new world for each row, so that execution 0 is the verify run of this command line and not
    // of an earlier one.
    world::World w;
    startup_world::loggedInWork(w);
    w.addDrive('D');
    w.makeDir("D:\\DATA");
    w.makeDir("C:\\WORK\\DATA");
    w.run(c.commandLine);
    // Stops here if nothing was started, since the next line reads the first execution.
    ASSERT_FALSE(w.executions().empty()) << c.commandLine;
    EXPECT_EQ(w.executions()[0].tail, c.tail) << c.commandLine;
  }
}

}  // namespace
