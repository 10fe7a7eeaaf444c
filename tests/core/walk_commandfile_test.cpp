// The command-file phase on its own: a tree on the drives, the walk from a
// search root, then the command file, the spinner on the console and the
// two counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"
#include "run/totals.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"
#include "world/world.h"
#include "world/world_state.h"

namespace {

const char* const kHeading = "building CHKDSK command file:";

struct Build {
  world::Outcome outcome;
  std::string commandFile;
};

struct WorkNames {
  const char* commandFile = "E:\\CMD.BAT";
  const char* listing = "E:\\LST.CHK";
};

// Runs the phase as the run sequence does once start-up is through: the
// command file open and empty, every counter at its start value.
Build build(world::World& w, const std::string& searchRoot,
            const std::function<void()>& choose = [] {}, WorkNames names = {}) {
  w.addDrive('E');
  Build result;
  result.outcome = w.runFunction([&] {
    setInitialValues();
    attachStdOut(stdOut);
    commandFileName.assign(names.commandFile);
    listingFileName.assign(names.listing);
    settings.searchRoot.assign(searchRoot.c_str());
    choose();
    if (openForWriting(commandFile, commandFileName.c_str(), kSiteCommandFile) != dos::kOk) return;
    buildCommandFile();
  });
  result.commandFile = w.contents(names.commandFile);
  return result;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The "echo #n  path" lines that show each directory on the screen.
std::vector<std::string> directoryLines(const std::string& commandFile) {
  std::vector<std::string> shown;
  for (const std::string& line : linesOf(commandFile))
    if (line.rfind("echo #", 0) == 0 && line.find(" >> ") == std::string::npos) shown.push_back(line);
  return shown;
}

TEST(CommandFile, MatchesTheExampleForOneSubDirectory) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK\\SRC");
  const Build result = build(w, "D:\\WORK", [] {}, {"D:\\WORK\\CMD.BAT", "D:\\WORK\\LST.CHK"});

  EXPECT_EQ(result.outcome.exitStatus, -1) << "the phase returns";
  EXPECT_EQ(result.commandFile,
            "echo off\r\n"
            "echo VELDIN temp D:\\WORK\\CMD.BAT  ()\r\n"
            "echo             D:\\WORK\\LST.CHK  ()\r\n"
            "echo initialize D:\\WORK\\LST.CHK > D:\\WORK\\LST.CHK\r\n"
            "echo #1  D:\\WORK\\\r\n"
            "echo #1  D:\\WORK\\ >> D:\\WORK\\LST.CHK\r\n"
            "chkdsk D:\\WORK\\*.* >> D:\\WORK\\LST.CHK\r\n"
            "echo #2  D:\\WORK\\SRC\\\r\n"
            "echo #2  D:\\WORK\\SRC\\ >> D:\\WORK\\LST.CHK\r\n"
            "chkdsk D:\\WORK\\SRC\\*.* >> D:\\WORK\\LST.CHK\r\n");
  EXPECT_EQ(result.outcome.console, std::string(kHeading) + "\xE9\xE9")
      << "the console line stays open for the counts";
  EXPECT_EQ(runTotals.dirCount, 2);
  // In D:\WORK: ".", "..", SRC and the command file; in SRC: "." and "..".
  EXPECT_EQ(runTotals.fileCount, 6);
  EXPECT_EQ(w.openHandles(), 0u) << "the command file is closed";
}

TEST(CommandFile, KeepNamesStandInTheParentheses) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK");
  const Build result = build(w, "D:\\WORK", [] {
    settings.keepBatchAs.assign("SAVED.BAT");
    settings.keepListingAs.assign("C:\\KEEP\\SAVED.CHK");
  });
  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "echo VELDIN temp E:\\CMD.BAT  (SAVED.BAT)");
  EXPECT_EQ(lines[2], "echo             E:\\LST.CHK  (C:\\KEEP\\SAVED.CHK)");
}

TEST(CommandFile, NumbersDirectoriesInPreOrderAndSearchOrder) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\ROOT");
  w.addFile("D:\\ROOT\\FIRST.TXT");
  w.makeDir("D:\\ROOT\\A");
  w.addFile("D:\\ROOT\\A\\INNER.TXT");
  w.makeDir("D:\\ROOT\\A\\A1");
  w.makeDir("D:\\ROOT\\B");
  const Build result = build(w, "D:\\ROOT");

  EXPECT_EQ(directoryLines(result.commandFile),
            (std::vector<std::string>{"echo #1  D:\\ROOT\\", "echo #2  D:\\ROOT\\A\\",
                                      "echo #3  D:\\ROOT\\A\\A1\\", "echo #4  D:\\ROOT\\B\\"}));
  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_EQ(lines.size(), 4u + 4u * 3u);
  EXPECT_EQ(lines[11], "echo #3  D:\\ROOT\\A\\A1\\ >> E:\\LST.CHK");
  EXPECT_EQ(lines[12], "chkdsk D:\\ROOT\\A\\A1\\*.* >> E:\\LST.CHK");
  EXPECT_EQ(runTotals.dirCount, 4);
}

struct RootCase {
  const char* name;
  const char* searchRoot;
  const char* currentDir;           // the current drive and its directory
  const char* firstLine;            // the search root's screen line
  const char* chkdskLine;           // its chkdsk line
  const char* secondLine;           // the first sub-directory walked
};

const RootCase kRootCases[] = {
    {"DriveRoot", "D:\\", "C:\\", "echo #1  D:\\", "chkdsk D:\\*.* >> E:\\LST.CHK", "echo #2  D:\\SUB\\"},
    {"NoTrailingBackslash", "D:\\WORK", "C:\\", "echo #1  D:\\WORK\\",
     "chkdsk D:\\WORK\\*.* >> E:\\LST.CHK", "echo #2  D:\\WORK\\INNER\\"},
    {"DriveAndColon", "D:", "C:\\", "echo #1  D:\\", "chkdsk D:\\*.* >> E:\\LST.CHK",
     "echo #2  D:\\SUB\\"},
    {"EmptyIsTheCurrentRoot", "", "D:\\WORK", "echo #1  \\", "chkdsk \\*.* >> E:\\LST.CHK",
     "echo #2  \\SUB\\"},
};

class SearchRoot : public testing::TestWithParam<RootCase> {};

TEST_P(SearchRoot, GetsOneTrailingBackslash) {
  const RootCase& c = GetParam();
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\SUB");
  w.makeDir("D:\\WORK\\INNER");
  w.setCurrentDir(c.currentDir);
  const Build result = build(w, c.searchRoot);

  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[4], c.firstLine);
  EXPECT_EQ(lines[5], std::string(c.firstLine) + " >> E:\\LST.CHK");
  EXPECT_EQ(lines[6], c.chkdskLine);
  EXPECT_EQ(lines[7], c.secondLine);
}

INSTANTIATE_TEST_SUITE_P(Walk, SearchRoot, testing::ValuesIn(kRootCases),
                         [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST(CommandFile, WithoutRecursionHasSevenLines) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK\\SUB");
  w.addFile("D:\\WORK\\A.TXT");
  w.addFile("D:\\WORK\\SUB\\B.TXT");
  const Build result = build(w, "D:\\WORK", [] { settings.recurse = false; });

  EXPECT_EQ(linesOf(result.commandFile).size(), 7u);
  EXPECT_EQ(directoryLines(result.commandFile), std::vector<std::string>{"echo #1  D:\\WORK\\"});
  EXPECT_EQ(runTotals.dirCount, 1);
  EXPECT_EQ(runTotals.fileCount, 4) << "\".\", \"..\", SUB and A.TXT of the search root alone";
}

TEST(Counting, TwoFilesInASubDirectoryCountFour) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\SUB");
  w.addFile("D:\\SUB\\ONE.TXT");
  w.addFile("D:\\SUB\\TWO.TXT");
  build(w, "D:\\");
  // The root has no "." or ".."; it holds SUB alone.
  EXPECT_EQ(runTotals.fileCount, 1 + 4);
}

TEST(Counting, EveryKindOfEntryCountsButOnlyVisibleDirectoriesAreWalked) {
  world::World w;
  w.addDrive('D');
  w.addVolumeLabel('D', "DATA");
  w.addFile("D:\\IO.SYS", "", dos::kAttrHidden | dos::kAttrSystem);
  w.addFile("D:\\RO.TXT", "", dos::kAttrReadOnly);
  w.makeDir("D:\\HIDDEN", dos::kAttrDirectory | dos::kAttrHidden);
  w.addFile("D:\\HIDDEN\\X.TXT");
  w.makeDir("D:\\.GIT");
  w.addFile("D:\\.GIT\\Y.TXT");
  w.makeDir("D:\\SRC");
  const Build result = build(w, "D:\\");

  EXPECT_EQ(directoryLines(result.commandFile),
            (std::vector<std::string>{"echo #1  D:\\", "echo #2  D:\\SRC\\"}));
  // Root: label, IO.SYS, RO.TXT, HIDDEN, .GIT, SRC; SRC: "." and "..".
  EXPECT_EQ(runTotals.fileCount, 6 + 2);
}

TEST(Counting, FileSpecNarrowsTheCountButNotTheWalk) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK\\EMPTY");
  w.makeDir("D:\\WORK\\TOOLS");
  w.addFile("D:\\WORK\\TOOLS\\RUN.EXE");
  w.addFile("D:\\WORK\\TOOLS\\README.TXT");
  w.addFile("D:\\WORK\\NOTES.TXT");
  const Build result = build(w, "D:\\WORK", [] { settings.fileSpec.assign("*.EXE"); });

  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_EQ(lines.size(), 4u + 3u * 3u) << "every directory still gets its three lines";
  EXPECT_EQ(lines[6], "chkdsk D:\\WORK\\*.EXE >> E:\\LST.CHK");
  EXPECT_EQ(lines[12], "chkdsk D:\\WORK\\TOOLS\\*.EXE >> E:\\LST.CHK");
  EXPECT_EQ(runTotals.dirCount, 3);
  EXPECT_EQ(runTotals.fileCount, 1);
}

TEST(Counting, CountersWrap) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK\\SUB");
  const Build result = build(w, "D:\\WORK", [] {
    runTotals.dirCount = 65535;
    runTotals.fileCount = 65535;
  });
  EXPECT_EQ(directoryLines(result.commandFile),
            (std::vector<std::string>{"echo #0  D:\\WORK\\", "echo #1  D:\\WORK\\SUB\\"}));
  EXPECT_EQ(runTotals.dirCount, 1);
  EXPECT_EQ(runTotals.fileCount, 4) << "65535 and five entries";
}

TEST(Spinner, TwelveDirectoriesGiveTwoRoundsAndTwoGlyphs) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\TREE");
  for (int i = 1; i <= 11; ++i) w.makeDir("D:\\TREE\\D" + std::to_string(i));
  const Build result = build(w, "D:\\TREE");

  EXPECT_EQ(result.outcome.console, std::string(kHeading) + std::string(5, '\xE9') + std::string(5, '\b') +
                                        std::string(5, '\xEC') + std::string(5, '\b') +
                                        std::string(2, '\xE9'));
  EXPECT_EQ(spinner.spinnerStep, 2);
  EXPECT_EQ(spinner.spinnerGlyph, 0xE9);
}

TEST(Spinner, EachGlyphReachesTheScreenAtOnce) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\TREE\\ONE");
  const Build result = build(w, "D:\\TREE");
  EXPECT_EQ(w.consoleWrites(), (std::vector<std::string>{kHeading, "\xE9", "\xE9"}));
}

// The spinner is for the screen: on another device the heading goes out,
// the glyphs and backspaces do not, and the spinner still keeps count.
TEST(Spinner, NothingOfItWhereStandardOutputIsNoConsole) {
  world::World w;
  w.setStdOut(world::StdOutTarget::Printer);
  w.addDrive('D');
  w.makeDir("D:\\TREE");
  for (int i = 1; i <= 6; ++i) w.makeDir("D:\\TREE\\D" + std::to_string(i));
  const Build result = build(w, "D:\\TREE");

  EXPECT_EQ(w.printer(), kHeading);
  EXPECT_EQ(result.outcome.console, "");
  EXPECT_EQ(spinner.spinnerStep, 2);
  EXPECT_EQ(spinner.spinnerGlyph, 0xEC);
}

// A redirecting line cut at 255 would send output to a file named by what
// is left of the listing's name, so such a line is left out; the screen
// line and the header lines are written whole.
TEST(CommandFile, DirectoryLinesThatWouldBeCutAreLeftOutHeaderLinesNever) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK");
  const std::string longListing = "E:\\" + std::string(240, 'L');
  const Build result = build(w, "D:\\WORK", [] {}, {"E:\\CMD.BAT", longListing.c_str()});

  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "echo             " + longListing + "  ()");
  EXPECT_EQ(lines[3], "echo initialize " + longListing + " > " + longListing);
  EXPECT_EQ(lines[4], "echo #1  D:\\WORK\\");
}

TEST(CommandFile, EachRedirectingLineIsWrittenWhenItFitsWhole) {
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK");
  // "echo #1  D:\WORK\ >> " is 21 characters, "chkdsk D:\WORK\*.EXE >> " 24.
  const std::string listing = "E:\\" + std::string(255 - 21 - 3, 'L');
  const Build result = build(w, "D:\\WORK", [] { settings.fileSpec.assign("*.EXE"); },
                             {"E:\\CMD.BAT", listing.c_str()});

  const std::vector<std::string> lines = linesOf(result.commandFile);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "echo #1  D:\\WORK\\ >> " + listing);
  EXPECT_EQ(lines[5].size(), 255u);
}

// A sub-directory path cut at 255 would name another directory (or the
// same one again), so the walk does not enter it; it is named as one the
// walk cannot read, so that the run does not pass for complete.
TEST(CommandFile, ASubDirectoryWhosePathWouldBeCutIsNotEnteredButNamed) {
  world::World w;
  w.state().nameLimit = 255;
  w.addDrive('D');
  const std::string root = "D:\\" + std::string(120, 'A') + "\\" + std::string(120, 'B');
  w.makeDir(root + "\\" + std::string(20, 'C'));  // 265 characters with its backslashes
  w.makeDir(root + "\\SHORT");
  const Build result = build(w, root);

  EXPECT_EQ(runTotals.dirCount, 2);
  EXPECT_EQ(directoryLines(result.commandFile),
            (std::vector<std::string>{"echo #1  " + root + "\\",
                                      ("echo #2  " + root + "\\SHORT\\").substr(0, 255)}));
  const std::string cut = (root + "\\" + std::string(20, 'C')).substr(0, 255);
  // The line is a text of 255 characters like any other.
  EXPECT_EQ(w.standardError(), "\r\n243 : " + ("cannot search sub-dir " + cut).substr(0, 255) + "\r\n");
  EXPECT_EQ(exitStatus, 243);
  EXPECT_TRUE(runOk) << "the walk goes on";
}

// A directory whose path fits but whose search pattern would be cut is
// not searched, since the cut pattern names other entries: it is named,
// once, as one the walk cannot read.
TEST(CommandFile, ADirectoryWhosePatternWouldBeCutIsNamed) {
  world::World w;
  w.state().nameLimit = 255;
  w.addDrive('D');
  // 253 characters, 254 with the backslash that the walk adds: "*.*" does not fit.
  const std::string root = "D:\\" + std::string(120, 'A') + "\\" + std::string(129, 'B');
  w.makeDir(root + "\\C");
  const Build result = build(w, root);

  EXPECT_EQ(runTotals.dirCount, 1);
  EXPECT_EQ(w.standardError(), "\r\n243 : " + ("cannot search sub-dir " + root + "\\").substr(0, 255) + "\r\n");
  EXPECT_EQ(exitStatus, 243);
  EXPECT_TRUE(runOk) << "the walk goes on";
}

// A chain of directories `levels` deep below D:\DEEP.
void makeChain(world::World& w, int levels) {
  std::string path = "D:\\DEEP";
  w.makeDir(path);
  for (int i = 1; i <= levels; ++i) w.makeDir(path += "\\L" + std::to_string(i));
}

TEST(Depth, TenLevelsBelowTheSearchRootAreWalked) {
  world::World w;
  w.addDrive('D');
  makeChain(w, 10);
  const Build result = build(w, "D:\\DEEP");
  EXPECT_EQ(result.outcome.exitStatus, -1);
  EXPECT_EQ(runTotals.dirCount, 11);
  EXPECT_EQ(directoryLines(result.commandFile).back(),
            "echo #11  D:\\DEEP\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\");
}

TEST(Depth, TheEleventhLevelStopsWith202) {
  world::World w;
  w.addDrive('D');
  makeChain(w, 11);
  const Build result = build(w, "D:\\DEEP");
  EXPECT_EQ(result.outcome.exitStatus, 202);
  const std::string stop = "Runtime error 202 at 0005:0001.\r\n";
  ASSERT_GE(result.outcome.console.size(), stop.size());
  EXPECT_EQ(result.outcome.console.substr(result.outcome.console.size() - stop.size()), stop);
  EXPECT_EQ(runTotals.dirCount, 11) << "the eleventh level is never counted";
  EXPECT_TRUE(w.exists("E:\\CMD.BAT")) << "the unfinished command file stays";
}

TEST(Depth, FollowsTheBackendsLimit) {
  world::World w;
  w.setWalkDepthLimit(2);
  w.addDrive('D');
  makeChain(w, 3);
  EXPECT_EQ(build(w, "D:\\DEEP").outcome.exitStatus, 202);
  EXPECT_EQ(runTotals.dirCount, 3);

  // A later walk starts at the root again, whatever the stop left behind.
  world::World again;
  again.setWalkDepthLimit(2);
  again.addDrive('D');
  makeChain(again, 2);
  EXPECT_EQ(build(again, "D:\\DEEP").outcome.exitStatus, -1);
  EXPECT_EQ(runTotals.dirCount, 3);
}

// Where each level of a chain keeps its directory search: the walk starts
// one sub-directory search per level, the root's first, before any count.
std::vector<uintptr_t> levelRecords(world::World& w, size_t levels) {
  std::vector<uintptr_t> records;
  for (size_t i = 0; i < levels && i < w.state().searches.size(); ++i)
    records.push_back(w.state().searches[i].record);
  return records;
}

// A level holds its directory search and a few words, never a path or a
// line of its own: the stack it takes is the same for long paths as for
// short ones, within what DOS's 16 KB hold for ten levels.
TEST(Depth, EachLevelKeepsItsSearchAndAFewWordsWhateverThePathsLength) {
  size_t perLevel[2] = {};
  const size_t nameLengths[2] = {2, 20};
  for (int run = 0; run < 2; ++run) {
    world::World w;
    w.state().nameLimit = 255;
    w.addDrive('D');
    std::string path = "D:\\DEEP";
    w.makeDir(path);
    for (int i = 1; i <= 10; ++i) w.makeDir(path += "\\" + std::string(nameLengths[run] - 1, 'L') + std::to_string(i % 10));
    const Build result = build(w, "D:\\DEEP");
    ASSERT_EQ(runTotals.dirCount, 11) << result.commandFile;

    const std::vector<uintptr_t> records = levelRecords(w, 11);
    ASSERT_EQ(records.size(), 11u);
    for (size_t i = 1; i < records.size(); ++i) {
      ASSERT_GT(records[i - 1], records[i]) << "each level lies deeper in the stack";
      perLevel[run] = std::max(perLevel[run], static_cast<size_t>(records[i - 1] - records[i]));
    }
    EXPECT_LE(perLevel[run], sizeof(dos::DirSearch) + 256) << "names of " << nameLengths[run];
  }
  EXPECT_EQ(perLevel[0], perLevel[1]) << "a level's cost does not grow with its path";
}

struct SearchFault {
  const char* name;
  world::Op op;
  int nth;
  dos::DosError error;
  uint16_t dirs;      // directories walked all the same
  uint16_t entries;   // entries counted all the same
  const char* unread; // the directory named as unread, "" for none
  dos::DosError named;   // the error its line gives
  int waits;          // waits before a search that found no path is taken for failed
  bool persistent = false;   // every later call of `op` fails too
};

// D:\WORK holds A and B; A holds one file. Searches in order: root's
// sub-directories (first 1), A's sub-directories (first 2), A's count
// (first 3), B's sub-directories (first 4), B's count (first 5), root's
// count (first 6). Continuations: root's ".", "..", A (next 1 to 3), then
// A's ".", ".." (next 3, 4) and so on. Walked whole: 3 directories, 9
// entries (4 in the root, 3 in A, 2 in B).
const SearchFault kSearchFaults[] = {
    {"StartNotReady", world::Op::FindFirst, 1, dos::kDriveNotReady, 1, 4, "D:\\WORK\\", dos::kDriveNotReady, 0},
    // Moved away and back by another program: found again after a wait.
    {"StartPathNotFoundOnce", world::Op::FindFirst, 1, dos::kPathNotFound, 3, 9, "", 0, 1},
    {"StartPathNotFoundThrice", world::Op::FindFirst, 2, dos::kPathNotFound, 3, 9, "", 0, 3,},
    {"StartPathNotFoundForGood", world::Op::FindFirst, 1, dos::kPathNotFound, 1, 0, "D:\\WORK\\", dos::kPathNotFound,
     8, true},
    {"InnerStartFailsOuterGoesOn", world::Op::FindFirst, 2, dos::kAccessDenied, 3, 9, "D:\\WORK\\A\\",
     dos::kAccessDenied, 0},
    {"CountFails", world::Op::FindFirst, 6, dos::kDriveNotReady, 3, 5, "D:\\WORK\\", dos::kDriveNotReady, 0},
    // A search that gave its directory up and cannot take it again (the
    // host's 3), and one whose directory cannot be read on (a read error).
    {"RestartFails", world::Op::FindNext, 1, dos::kPathNotFound, 1, 4, "D:\\WORK\\", dos::kPathNotFound, 0},
    {"MidwayFails", world::Op::FindNext, 1, dos::kGeneralFailure, 1, 4, "D:\\WORK\\", dos::kGeneralFailure, 0},
    {"InnerMidwayFailsOuterGoesOn", world::Op::FindNext, 3, dos::kDriveNotReady, 3, 9, "D:\\WORK\\A\\",
     dos::kDriveNotReady, 0},
    {"MidwayFailsForGood", world::Op::FindNext, 1, dos::kDriveNotReady, 1, 1, "D:\\WORK\\", dos::kDriveNotReady, 0,
     true},
};

class SearchError : public testing::TestWithParam<SearchFault> {};

// Nothing the walk cannot read passes for the end of a directory: the
// directory is named once on standard error, the walk goes on with the
// rest of the tree, and the run is set to end with 243, which no count
// can be.
TEST_P(SearchError, NamesTheDirectoryAndEndsTheRunWith243) {
  const SearchFault& c = GetParam();
  world::World w;
  w.addDrive('D');
  w.makeDir("D:\\WORK\\A");
  w.addFile("D:\\WORK\\A\\F.TXT");
  w.makeDir("D:\\WORK\\B");
  if (c.persistent)
    w.failCall(c.op, c.nth, c.error, true);
  else
    for (int i = 0; i < std::max(c.waits, 1); ++i) w.failCall(c.op, c.nth + i, c.error);
  const Build result = build(w, "D:\\WORK");
  EXPECT_EQ(result.outcome.exitStatus, -1) << "the walk goes on";
  EXPECT_EQ(runTotals.dirCount, c.dirs);
  EXPECT_EQ(runTotals.fileCount, c.entries);
  EXPECT_TRUE(runOk) << "the run goes on to report what it could examine";
  const std::string named = *c.unread == 0 ? "" :
      "\r\n243 : cannot search sub-dir " + std::string(c.unread) + " - error " + std::to_string(c.named) + "\r\n";
  EXPECT_EQ(w.standardError(), named);
  EXPECT_EQ(exitStatus, *c.unread == 0 ? 0 : 243);
  const std::string& console = result.outcome.console;
  EXPECT_EQ(console.find(" : "), named.empty() ? std::string::npos : console.find("243 : cannot search") + 3)
      << "nothing else is reported";

  std::vector<std::string> waits;
  for (const std::string& event : w.events())
    if (event.rfind("delay ", 0) == 0) waits.push_back(event);
  const std::vector<std::string> schedule = {"delay 100", "delay 200", "delay 400", "delay 800"};
  std::vector<std::string> expected;
  for (int i = 0; i < c.waits; ++i) expected.push_back(schedule[static_cast<size_t>(i) % schedule.size()]);
  EXPECT_EQ(waits, expected);
}

INSTANTIATE_TEST_SUITE_P(Walk, SearchError, testing::ValuesIn(kSearchFaults),
                         [](const testing::TestParamInfo<SearchFault>& info) { return std::string(info.param.name); });

TEST(CommandFile, FullDiskStopsWith101) {
  world::World w;
  w.addDrive('D');
  makeChain(w, 3);
  w.addDrive('E');
  w.setDriveCapacity('E', 200);
  const Build result = build(w, "D:\\DEEP");
  EXPECT_EQ(result.outcome.exitStatus, 101);
  EXPECT_NE(result.outcome.console.find("Runtime error 101 at 0002:"), std::string::npos)
      << result.outcome.console;
  EXPECT_EQ(w.contents("E:\\CMD.BAT").size(), 200u) << "what fit stays on the disk";
}

}  // namespace
