// Complete runs over a small tree with fragmented files: from the command
// line to the totals, the exit status and what is left on the drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "fullrun_world.h"
#include "world_state.h"
#include "startup_world.h"

namespace {

using startup_world::lines;

// C:\WORK, logged in, holds:
//   REPORT.TXT (3 pieces), NOTES.TXT, SRC\MAIN.C (2 pieces), SRC\UTIL.C,
//   SRC\OLD\KEEP.C (4 pieces), DOCS (empty)
// Walk order: C:\WORK, SRC, SRC\OLD, DOCS.
void plantSmallTree(world::World& w) {
  // The last argument is the number of pieces. NOTES.TXT and UTIL.C leave it out and are never
  // reported as fragmented. The three fragmented files add up to 3 + 2 + 4 = 9 blocks, the total
  // the full runs below expect.
  w.addFile("C:\\WORK\\REPORT.TXT", "", dos::kAttrArchive, 3);
  w.addFile("C:\\WORK\\NOTES.TXT");
  w.makeDir("C:\\WORK\\SRC");
  w.addFile("C:\\WORK\\SRC\\MAIN.C", "", dos::kAttrArchive, 2);
  w.addFile("C:\\WORK\\SRC\\UTIL.C");
  w.makeDir("C:\\WORK\\SRC\\OLD");
  w.addFile("C:\\WORK\\SRC\\OLD\\KEEP.C", "", dos::kAttrArchive, 4);
  w.makeDir("C:\\WORK\\DOCS");
}

// The entries in the order plantSmallTree adds them, which is also the order the world lists them
// in. A test that expects one more file to be left behind appends its name at the end, so a change
// to the planting order has to be made here too.
const std::vector<std::string> kSmallTreeNames = {"REPORT.TXT", "NOTES.TXT", "SRC", "DOCS"};

// The report's line for a file, without its line end, as the run echoes it or writes it to a list
// file. The number is the piece count planted above, so the two have to change together.
const char* const kReportLine = "C:\\WORK\\REPORT.TXT    Contains 3 non-contiguous blocks";
const char* const kMainLine = "C:\\WORK\\SRC\\MAIN.C    Contains 2 non-contiguous blocks";
const char* const kKeepLine = "C:\\WORK\\SRC\\OLD\\KEEP.C    Contains 4 non-contiguous blocks";

// The world is built afresh for each test, so a file one run leaves behind, or a program a test
// replaces, does not reach the next test.
class SmallTree : public testing::Test {
 protected:
  SmallTree() {
    startup_world::loggedInWork(w);
    plantSmallTree(w);
    // Taken after the planting, because the summary gives the drive's used bytes as they stand at
    // the moment of the call.
    verifyReport = fullrun_world::checkerSummary(w, 'C');
    // The names are worked out in a twin world, so asking for them uses up no unique name in `w`;
    // the run in `w` then arrives at the same two.
    work = fullrun_world::workFilesIn("C:\\WORK");
  }

  world::World w;
  std::string verifyReport;   // what the checker shows on the verify run
  fullrun_world::WorkFiles work;
};

TEST_F(SmallTree, DefaultRunShowsEveryPhaseInOrder) {
  const world::Outcome outcome = w.run("");

  // The whole console is compared as one string, so an extra, missing or reordered line fails the
  // test. The four \xE9 bytes are one spinner glyph for each directory walked, and files= is 8 + 5
  // + 3 + 2 = 18 entries.
  EXPECT_EQ(outcome.console,
            " \r\n"
            "shell to verify disk structure\r\n" +
                verifyReport +
                "building CHKDSK command file:\xE9\xE9\xE9\xE9"
                "  sub-dirs=4   files=18\r\n"
                // C:\WORK: ".", "..", REPORT, NOTES, SRC, DOCS and both work
                // files; SRC: ".", "..", MAIN, UTIL, OLD; OLD: ".", "..",
                // KEEP; DOCS: "." and "..".
                " \r\n"
                "shell to run batch command file - do NOT interrupt\r\n"
                "VELDIN temp " + work.commandFile + "  ()\r\n"
                "            " + work.listing + "  ()\r\n"
                "#1  C:\\WORK\\\r\n"
                "#2  C:\\WORK\\SRC\\\r\n"
                "#3  C:\\WORK\\SRC\\OLD\\\r\n"
                "#4  C:\\WORK\\DOCS\\\r\n"
                "batch command file complete\r\n"
                " \r\n"
                "searching for fragmented file names from CHKDSK\r\n" +
                kReportLine + "\r\n" + kMainLine + "\r\n" + kKeepLine + "\r\n" +
                "fragmentation file  count = 3\r\n"
                "fragmentation block count = 9\r\n");
  EXPECT_EQ(outcome.exitStatus, 3) << "files are counted by default";
  EXPECT_FALSE(outcome.brokenOff);

  EXPECT_EQ(w.list("C:\\WORK"), kSmallTreeNames) << "both work files are gone";
  EXPECT_EQ(w.openHandles(), 0u);
  // The vectors are swapped while a child runs, which a later test checks for every execution, and
  // must be back in place once the run has ended.
  EXPECT_FALSE(w.vectorsSwapped());
}

// The checker finds the run's own work files fragmented, as the listing
// that grows while it runs can be: they are VELDIN's, gone when the run
// ends, so the report leaves them out; the walk's files= still counts them
// among the entries of their directory.
// A quiet run shows the fragmented-file lines, the errors and the totals
// alone; its children write to NUL; what it keeps and its status are a
// normal run's.
TEST_F(SmallTree, QuietRunShowsTheAnswerAloneAndKeepsTheSameFiles) {
  // A second world with the same tree is the yardstick: both runs get the same command line and
  // only `w` is asked to be quiet. The command files can match byte for byte because both worlds
  // hand out the same unique names, and the listing's name is written into the command file.
  world::World normal;
  startup_world::loggedInWork(normal);
  plantSmallTree(normal);
  const world::Outcome shown = normal.run("/foSAVED.BAT /coSAVED.CHK");
  w.askForQuietRun();
  const world::Outcome quiet = w.run("/foSAVED.BAT /coSAVED.CHK");

  EXPECT_EQ(quiet.console, std::string(kReportLine) + "\r\n" + kMainLine + "\r\n" + kKeepLine + "\r\n" +
                               "fragmentation file  count = 3\r\n"
                               "fragmentation block count = 9\r\n");
  EXPECT_EQ(quiet.exitStatus, shown.exitStatus);
  for (const char* kept : {"C:\\WORK\\SAVED.BAT", "C:\\WORK\\SAVED.CHK"}) {
    std::string quietText, shownText;
    // Both reads have to succeed for the comparison to mean anything: a file missing from both
    // worlds would leave two empty strings, which are equal.
    EXPECT_EQ(w.readFile(kept, &quietText), dos::kOk) << kept;
    EXPECT_EQ(normal.readFile(kept, &shownText), dos::kOk) << kept;
    EXPECT_EQ(quietText, shownText) << kept;
  }

  // The errors still show, each where it was found.
  world::World failing;
  startup_world::loggedInWork(failing);
  plantSmallTree(failing);
  // The missing COMSPEC shows only in the second run, since the first ends at the unknown switch
  // during start-up. One world can therefore serve both.
  failing.unsetEnv("COMSPEC");
  failing.askForQuietRun();
  const world::Outcome unstarted = failing.run("/xx");
  EXPECT_EQ(unstarted.console, "204 : unknown switch /xx\r\n") << "start-up stops the run";
  EXPECT_EQ(unstarted.exitStatus, 204);
  // With a valid command line the run gets as far as needing the shell. The totals are still
  // printed, both 0, and the status is the error's number instead of a count.
  const world::Outcome noShell = failing.run("");
  EXPECT_EQ(startup_world::lines(noShell.console),
            (std::vector<std::string>{"247 : search shell error #2", "fragmentation file  count = 0",
                                      "fragmentation block count = 0"}));
  EXPECT_EQ(noShell.exitStatus, 247);
}

TEST_F(SmallTree, FragmentedWorkFilesAreNeitherReportedNorCounted) {
  const fullrun_world::WorkFiles names = work;
  int marked = 0;
  // This checker sets the work files to 5 pieces each and then does the stock checker's work. If
  // the report took both in, the totals would be 5 files and 19 blocks instead of 3 and 9. `names`
  // is captured by value, `marked` by reference, because the count has to reach the test body.
  w.addProgram("C:\\DOS\\CHKDSK.COM", [names, &marked](world::World& world, const std::string& tail) -> uint16_t {
    for (const std::string& file : {names.commandFile, names.listing}) {
      const std::shared_ptr<world::Entry> entry = world.state().locate(file, false).entry;
      // The checker is also started for the verify run; a work file that cannot be located at that
      // moment is simply passed over.
      if (entry != nullptr) {
        entry->pieces = 5;
        ++marked;
      }
    }
    return world::diskChecker()(world, tail);
  });
  const world::Outcome outcome = w.run("");

  // Without this check the test would pass just as well if neither work file had been located and
  // nothing had been made fragmented.
  ASSERT_GT(marked, 0);
  EXPECT_NE(outcome.console.find("  sub-dirs=4   files=18\r\n"), std::string::npos) << outcome.console;
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{kReportLine, kMainLine, kKeepLine, "fragmentation file  count = 3",
                                      "fragmentation block count = 9"}))
      << outcome.console;
  EXPECT_EQ(outcome.exitStatus, 3);
}

TEST_F(SmallTree, DefaultRunStartsTheCheckerOnceAndTheInterpreterOnce) {
  w.run("");

  const std::vector<world::Execution> runs = w.executions();
  // Executions are kept in the order they started, so the interpreter comes before the checkers it
  // starts: 0 is the verify run, 1 the interpreter, and 2 to 5 the checkers in walk order, with
  // DOCS last. The count is asserted because the indexes below reach 5.
  ASSERT_EQ(runs.size(), 2u + 4u) << "verify, interpreter, one checker per directory";
  EXPECT_EQ(runs[0].program, "C:\\DOS\\chkdsk.com");
  EXPECT_EQ(runs[0].tail, "") << "no first parameter: the verify run gets an empty tail";
  EXPECT_EQ(runs[1].program, "C:\\COMMAND.COM");
  EXPECT_EQ(runs[1].tail, " /c " + work.commandFile);
  EXPECT_EQ(runs[2].tail, " C:\\WORK\\*.*");
  EXPECT_EQ(runs[5].tail, " C:\\WORK\\DOCS\\*.*");
  for (const world::Execution& run : runs) {
    EXPECT_EQ(run.result, 0) << run.program;
    EXPECT_TRUE(run.vectorsSwapped) << run.program << " runs under the handling VELDIN found";
  }
}

TEST_F(SmallTree, WithoutRecursionOnlyTheSearchRootIsChecked) {
  const world::Outcome outcome = w.run("/rs- /foKEPT.BAT");

  // The command file is kept under a chosen name so that its text can be read after the run. It
  // still sends the checker's output to the listing's unique name, since that was fixed when the
  // line was written.
  const std::vector<std::string> kept = lines(w.contents("C:\\WORK\\KEPT.BAT"));
  ASSERT_EQ(kept.size(), 7u);
  EXPECT_EQ(kept[4], "echo #1  C:\\WORK\\");
  EXPECT_EQ(kept[6], "chkdsk C:\\WORK\\*.* >> " + work.listing);

  const std::vector<std::string> shown = lines(outcome.console);
  // The 8 files are the entries of C:\WORK alone, both work files among them. SRC and DOCS count
  // as entries although they are not entered, and a single directory gives a single glyph.
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "building CHKDSK command file:\xE9  sub-dirs=1   files=8"),
            shown.end())
      << outcome.console;
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{kReportLine, "fragmentation file  count = 1",
                                      "fragmentation block count = 3"}));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(w.executions().size(), 2u + 1u);
}

TEST_F(SmallTree, WithoutTheBatchRunNothingIsCheckedOrFound) {
  const world::Outcome outcome = w.run("/ck-");

  // The verify run and the walk still take place; the batch run and the search of its listing fall
  // away. Both totals and the status are therefore 0 although the tree holds three fragmented
  // files.
  EXPECT_EQ(outcome.console,
            " \r\n"
            "shell to verify disk structure\r\n" +
                verifyReport +
                "building CHKDSK command file:\xE9\xE9\xE9\xE9"
                "  sub-dirs=4   files=18\r\n"
                "fragmentation file  count = 0\r\n"
                "fragmentation block count = 0\r\n");
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_EQ(w.executions().size(), 1u) << "the verify run alone";
  EXPECT_EQ(w.list("C:\\WORK"), kSmallTreeNames) << "both work files are deleted all the same";
}

TEST_F(SmallTree, ListFileTakesTheFragmentedLinesInsteadOfTheScreen) {
  const world::Outcome outcome = w.run("/lsFRAG.LST");

  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{"fragmentation file  count = 3",
                                      "fragmentation block count = 9"}))
      << "nothing is echoed";
  // The /ls name has no directory and the file ends up in the logged one. It takes the lines the
  // console would have shown, but not the totals, which stay on the console.
  EXPECT_EQ(w.contents("C:\\WORK\\FRAG.LST"),
            std::string(kReportLine) + "\r\n" + kMainLine + "\r\n" + kKeepLine + "\r\n");
  EXPECT_EQ(outcome.exitStatus, 3);
  std::vector<std::string> left = kSmallTreeNames;
  left.push_back("FRAG.LST");
  EXPECT_EQ(w.list("C:\\WORK"), left);
}

// The host list (dos.h) is handed each reported file's path, in the order
// of the report, between its creation and its close: the work files that
// the checker finds fragmented are left out of it as out of the report.
TEST_F(SmallTree, HostListIsHandedExactlyTheReportedFilesInOrder) {
  const fullrun_world::WorkFiles names = work;
  w.addProgram("C:\\DOS\\CHKDSK.COM", [names](world::World& world, const std::string& tail) -> uint16_t {
    for (const std::string& file : {names.commandFile, names.listing})
      if (const std::shared_ptr<world::Entry> entry = world.state().locate(file, false).entry) entry->pieces = 5;
    return world::diskChecker()(world, tail);
  });
  // The host list works beside /ls: with both asked for, the list file gets the full report lines
  // and the host list the bare paths, without the piece counts.
  w.askForHostList("C:\\OUT\\FRAG.LST");
  const world::Outcome outcome = w.run("/lsFRAG.LST");

  EXPECT_EQ(w.hostListCalls(),
            (std::vector<std::string>{"create", "add C:\\WORK\\REPORT.TXT", "add C:\\WORK\\SRC\\MAIN.C",
                                      "add C:\\WORK\\SRC\\OLD\\KEEP.C", "close"}));
  EXPECT_EQ(w.contents("C:\\WORK\\FRAG.LST"),
            std::string(kReportLine) + "\r\n" + kMainLine + "\r\n" + kKeepLine + "\r\n");
  EXPECT_EQ(outcome.exitStatus, 3);
}

// The host list is made at start-up, before any work, and closed by the
// scan, empty where nothing is fragmented; where the scan does not run it
// is never closed, and the platform removes it at the end.
struct HostListCase {
  const char* name;
  const char* switches;
  int interpreterExit;                 // the interpreter's exit word; -1: it cannot start
  bool fragmented;                     // the tree's fragmented files stay so
  std::vector<std::string> calls;      // the host-list calls of the run
  // The count of fragmented files, or the error's own number where the run reported one.
  int exitStatus;
};

// GoogleTest finds this overload through the type's namespace and shows the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const HostListCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kAllThree = {"create", "add C:\\WORK\\REPORT.TXT",
                                            "add C:\\WORK\\SRC\\MAIN.C",
                                            "add C:\\WORK\\SRC\\OLD\\KEEP.C", "close"};

class HostList : public testing::TestWithParam<HostListCase> {};

TEST_P(HostList, IsMadeAtStartAndClosedWheneverTheScanRuns) {
  const HostListCase& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  // Where `fragmented` is false this is the only file planted in C:\WORK, so the scan runs but has
  // nothing to add to the list.
  w.addFile("C:\\WORK\\NOTES.TXT");
  if (c.fragmented) plantSmallTree(w);
  // A negative value cannot be an exit word, so it stands for an interpreter that fails to start,
  // here with error 8.
  if (c.interpreterExit < 0)
    w.addUnstartable("C:\\COMMAND.COM", 8);
  else
    w.addProgram("C:\\COMMAND.COM", world::commandInterpreter(static_cast<uint16_t>(c.interpreterExit)));
  w.askForHostList("C:\\FRAG.LST");

  const world::Outcome outcome = w.run(c.switches);
  EXPECT_EQ(w.hostListCalls(), c.calls) << outcome.console;
  EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.console;
}

// An interpreter that ran but returned 1 gives error 243, yet the listing is still scanned: all
// three files are added, the list is closed, and only the status changes from 3 to 243. If the
// interpreter cannot start (247) or is not wanted (/ck-), no scan follows, hence a create without
// a close.
INSTANTIATE_TEST_SUITE_P(
    FullRun, HostList,
    testing::Values(
        HostListCase{"Fragmented", "", 0, true, kAllThree, 3},
        HostListCase{"NothingFragmented", "", 0, false, {"create", "close"}, 0},
        HostListCase{"AfterError243", "", 0x0001, true, kAllThree, 243},
        HostListCase{"NotClosedAfterError247", "", -1, true, {"create"}, 247},
        HostListCase{"NotClosedWithoutTheBatchRun", "/ck-", 0, true, {"create"}, 0}),
    [](const testing::TestParamInfo<HostListCase>& info) { return std::string(info.param.name); });

TEST(HostListGuard, ExistingListIsRefusedWithout207UnlessOverwriting) {
  for (const bool overwrite : {false, true}) {
    world::World w;
    startup_world::loggedInWork(w);
    w.addFile("C:\\WORK\\A.TXT", "", dos::kAttrArchive, 2);
    // The second argument makes the list count as already there. Without /ow+ the run ends with
    // 207 before the list is created; with /ow+ it goes on as for a new list.
    w.askForHostList("C:\\FRAG~20LIST", true);
    const world::Outcome outcome = w.run(overwrite ? "/ow+" : "");
    if (overwrite) {
      EXPECT_EQ(outcome.exitStatus, 1) << outcome.console;
      EXPECT_EQ(w.hostListCalls(), (std::vector<std::string>{"create", "add C:\\WORK\\A.TXT", "close"}));
      continue;
    }
    EXPECT_EQ(outcome.console, "207 : file C:\\FRAG~20LIST already exists - use /ow+\r\n");
    EXPECT_EQ(outcome.exitStatus, 207);
    EXPECT_TRUE(w.hostListCalls().empty());
    EXPECT_TRUE(w.executions().empty()) << "the second gate comes before the verify run";
  }
}

// A host list that cannot be made or written stops the run as a list file does.
TEST(HostListStop, FailedCallIsARuntimeStop) {
  struct Case {
    int nth;                  // of the host-list calls: create, add, add, close
    dos::DosError error;
    const char* line;
  };
  // Call 4 is the close only because exactly two fragmented files are planted below; with a third
  // it would be an add.
  for (const Case& c : {Case{1, dos::kPathNotFound, "Runtime error 003 at 0007:0001.\r\n"},
                        Case{2, dos::kDiskFull, "Runtime error 101 at 0007:0002.\r\n"},
                        Case{4, dos::kDiskFull, "Runtime error 101 at 0007:0006.\r\n"}}) {
    world::World w;
    startup_world::loggedInWork(w);
    w.addFile("C:\\WORK\\A.TXT", "", dos::kAttrArchive, 2);
    w.addFile("C:\\WORK\\B.TXT", "", dos::kAttrArchive, 3);
    w.askForHostList("C:\\FRAG.LST");
    w.failCall(world::Op::HostList, c.nth, c.error);
    const world::Outcome outcome = w.run("");
    // Only the end is compared, because a failure during the scan comes after the earlier phases
    // have written their lines. Nothing may follow the stop line.
    EXPECT_TRUE(startup_world::endsWith(outcome.console, c.line)) << outcome.console;
    EXPECT_EQ(outcome.console.find("fragmentation file  count"), std::string::npos) << "no totals";
    EXPECT_EQ(outcome.exitStatus, c.error);
    if (c.nth == 1) {
      EXPECT_TRUE(w.executions().empty()) << "made before the verify run";
      EXPECT_EQ(outcome.console.find("building CHKDSK command file"), std::string::npos) << "and the walk";
    }
  }
}

struct ExitCase {
  const char* name;
  const char* switches;
  std::vector<int> pieces;   // one fragmented file in C:\WORK per entry
  // The two totals as the report prints them. Neither is capped; the limit of 200 applies to the
  // status alone.
  int files;
  int blocks;
  int exitStatus;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

// The status becomes 200 as soon as the block total passes 200, whichever total is being counted:
// {100, 99, 2} makes 201 blocks in 3 files and ends with 200 even when files are counted. At
// exactly 200 blocks the chosen total still comes through, 2 by files or 200 by blocks.
const ExitCase kExitCases[] = {
    {"FilesCountedByDefault", "", {2, 3}, 2, 5, 2},
    {"BlocksCountedWithFcMinus", "/fc-", {2, 3}, 2, 5, 5},
    {"Exactly200BlocksCountingFiles", "", {100, 100}, 2, 200, 2},
    {"Exactly200BlocksCountingBlocks", "/fc-", {150, 50}, 2, 200, 200},
    {"Over200BlocksCapsCountingFiles", "", {100, 99, 2}, 3, 201, 200},
    {"Over200BlocksCapsCountingBlocks", "/fc-", {100, 99, 2}, 3, 201, 200},
    {"NoFragmentedFile", "/fc-", {}, 0, 0, 0},
};

class ExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, FollowsTheTotals) {
  const ExitCase& c = GetParam();
  world::World w;
  startup_world::loggedInWork(w);
  w.addFile("C:\\WORK\\PLAIN.TXT");
  for (size_t i = 0; i < c.pieces.size(); ++i)
    w.addFile("C:\\WORK\\F" + std::to_string(i) + ".DAT", "", dos::kAttrArchive, c.pieces[i]);

  const world::Outcome outcome = w.run(c.switches);

  const std::vector<std::string> report = fullrun_world::reportLines(outcome.console);
  // One line for each fragmented file and two for the totals. This is an assertion because
  // reportLines returns nothing when the search heading is absent, and the lookups from the end
  // would then be out of range.
  ASSERT_EQ(report.size(), c.pieces.size() + 2u) << outcome.console;
  EXPECT_EQ(report[report.size() - 2], "fragmentation file  count = " + std::to_string(c.files));
  EXPECT_EQ(report.back(), "fragmentation block count = " + std::to_string(c.blocks));
  EXPECT_EQ(outcome.exitStatus, c.exitStatus) << w.standardError();
}

INSTANTIATE_TEST_SUITE_P(FullRun, ExitStatus, testing::ValuesIn(kExitCases),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
