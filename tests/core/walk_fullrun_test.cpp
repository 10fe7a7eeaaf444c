// The walk inside a complete run: a tree too deep for the stack stops the
// run with the work files left behind; a directory search that keeps
// failing ends its loop and the run completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

TEST(WalkInARun, SearchThatKeepsFailingEndsItsLoopAndTheRunCompletes) {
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
  EXPECT_NE(std::find(shown.begin(), shown.end(), "building CHKDSK command file:\xE9  sub-dirs=1   files=1"),
            shown.end())
      << outcome.console;
  EXPECT_EQ(outcome.console.find(" : "), std::string::npos) << "the walk reports nothing";
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{"C:\\WORK\\BIG.DAT    Contains 3 non-contiguous blocks",
                                      "fragmentation file  count = 1",
                                      "fragmentation block count = 3"}));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(w.list("C:\\WORK"), (std::vector<std::string>{"BIG.DAT", "SUB"}));
}

}  // namespace
