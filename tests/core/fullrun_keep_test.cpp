// Complete runs that keep their work files or make them elsewhere: the
// kept command file and listing, and where the work files were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fullrun_world.h"
#include "startup_world.h"

namespace {

using startup_world::lines;

// Logged in at D:\WORK, which holds SRC and in it BIG.DAT in 5 pieces; the
// programs live on C:.
void loggedInDWork(world::World& w) {
  // This logs in at C:\WORK, so the move to D:\WORK has to come last. The programs stay on C:,
  // which shows that the work files follow the logged directory and not the programs.
  startup_world::loggedInWork(w);
  w.addDrive('D');
  w.makeDir("D:\\WORK\\SRC");
  w.addFile("D:\\WORK\\SRC\\BIG.DAT", "", dos::kAttrArchive, 5);
  w.setCurrentDir("D:\\WORK");
}

// The lines of a listing that the command file and the fragmented files
// put there; the checker's summaries are passed over.
std::vector<std::string> ownAndFragmentedLines(const std::string& listing) {
  std::vector<std::string> kept;
  // Three kinds of line are kept: the "initialize" line, the "#n" directory headings, and lines
  // with a colon as second character, which are paths with a drive. The size check comes first
  // because a blank line has no second character.
  for (const std::string& line : lines(listing))
    if (line.rfind("initialize ", 0) == 0 || line.rfind("#", 0) == 0 ||
        (line.size() >= 2 && line[1] == ':'))
      kept.push_back(line);
  return kept;
}

TEST(KeptFiles, CommandFileAndListingAreKeptInTheWorkDirectory) {
  world::World w;
  loggedInDWork(w);
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("D:\\WORK");

  // Both names are given without a directory, and both files must end up in the work directory.
  const world::Outcome outcome = w.run("/foSAVED.BAT /coSAVED.CHK");

  // The complete command file: four heading lines, then three for each directory. The single ">"
  // on the "initialize" line starts the listing afresh and each later ">>" adds to it, so that
  // line has to come before the directories. Each heading is echoed twice, once to the screen and
  // once into the listing.
  EXPECT_EQ(w.contents("D:\\WORK\\SAVED.BAT"),
            "echo off\r\n"
            "echo VELDIN temp " + work.commandFile + "  (SAVED.BAT)\r\n"
            "echo             " + work.listing + "  (SAVED.CHK)\r\n"
            "echo initialize " + work.listing + " > " + work.listing + "\r\n"
            "echo #1  D:\\WORK\\\r\n"
            "echo #1  D:\\WORK\\ >> " + work.listing + "\r\n"
            "chkdsk D:\\WORK\\*.* >> " + work.listing + "\r\n"
            "echo #2  D:\\WORK\\SRC\\\r\n"
            "echo #2  D:\\WORK\\SRC\\ >> " + work.listing + "\r\n"
            "chkdsk D:\\WORK\\SRC\\*.* >> " + work.listing + "\r\n");
  // The first line still gives the listing's temporary name, because the text was written before
  // the file got its kept name.
  EXPECT_EQ(ownAndFragmentedLines(w.contents("D:\\WORK\\SAVED.CHK")),
            (std::vector<std::string>{"initialize " + work.listing, "#1  D:\\WORK\\",
                                      "#2  D:\\WORK\\SRC\\",
                                      "D:\\WORK\\SRC\\BIG.DAT    Contains 5 non-contiguous blocks"}));
  EXPECT_EQ(w.list("D:\\WORK"), (std::vector<std::string>{"SRC", "SAVED.BAT", "SAVED.CHK"}))
      << "the work files live on under the kept names only";
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{"D:\\WORK\\SRC\\BIG.DAT    Contains 5 non-contiguous blocks",
                                      "fragmentation file  count = 1",
                                      "fragmentation block count = 5"}));
  // BIG.DAT is one file in 5 pieces, and the status is the number of files.
  EXPECT_EQ(outcome.exitStatus, 1);
}

TEST(KeptFiles, KeepingOneDeletesTheOther) {
  world::World w;
  loggedInDWork(w);
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("D:\\WORK");

  // Only /co is given, so the command file has no kept name and must be deleted, while the listing
  // survives.
  const world::Outcome outcome = w.run("/coSAVED.CHK");

  EXPECT_EQ(w.list("D:\\WORK"), (std::vector<std::string>{"SRC", "SAVED.CHK"}));
  EXPECT_FALSE(w.exists(work.commandFile));
  EXPECT_EQ(lines(w.contents("D:\\WORK\\SAVED.CHK")).front(), "initialize " + work.listing);
  EXPECT_EQ(outcome.exitStatus, 1);
}

TEST(WorkDirectory, WorkFilesAreMadeThereAndTheKeptFileStaysThere) {
  world::World w;
  startup_world::loggedInWork(w);
  w.addFile("C:\\WORK\\BIG.DAT", "", dos::kAttrArchive, 5);
  // The directory exists before the run; /po then names it as the place for the work files.
  w.makeDir("C:\\TEMP");
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\TEMP");

  const world::Outcome outcome = w.run("/poC:\\TEMP /foSAVED.BAT");

  // Made in C:\TEMP, the work files are not among the entries of C:\WORK.
  const std::vector<std::string> shown = lines(outcome.console);
  // The three entries are ".", ".." and BIG.DAT. With the work files in C:\WORK the count would be
  // 5. One \xE9 is printed for each directory walked, here just the search root.
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "building CHKDSK command file:\xE9  sub-dirs=1   files=3"),
            shown.end())
      << outcome.console;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "VELDIN temp " + work.commandFile + "  (SAVED.BAT)"),
            shown.end())
      << outcome.console;
  // Guards the read of the second execution, the interpreter, which must be given the command file
  // in C:\TEMP.
  ASSERT_GE(w.executions().size(), 2u);
  EXPECT_EQ(w.executions()[1].tail, " /c " + work.commandFile);

  // The kept name has no directory, and the file stays in C:\TEMP although the login is at
  // C:\WORK.
  EXPECT_EQ(w.list("C:\\TEMP"), std::vector<std::string>{"SAVED.BAT"});
  EXPECT_EQ(w.list("C:\\WORK"), std::vector<std::string>{"BIG.DAT"});
  // Index 6 is the seventh line: four heading lines, the two echoes of "#1", then the checker's
  // command for the first directory. It still checks C:\WORK; /po moves the work files, not the
  // search.
  EXPECT_EQ(lines(w.contents("C:\\TEMP\\SAVED.BAT"))[6], "chkdsk C:\\WORK\\*.* >> " + work.listing);
  EXPECT_EQ(fullrun_world::reportLines(outcome.console).front(),
            "C:\\WORK\\BIG.DAT    Contains 5 non-contiguous blocks");
  EXPECT_EQ(outcome.exitStatus, 1);
}

TEST(WorkDirectory, RelativeWorkDirectoryIsTakenFromTheLoggedDirectory) {
  world::World w;
  startup_world::loggedInWork(w);
  w.addFile("C:\\WORK\\BIG.DAT", "", dos::kAttrArchive, 5);
  w.makeDir("C:\\WORK\\TMP");
  // The second argument repeats the directory as the switch gives it, beside the full path where
  // the files really are.
  const fullrun_world::WorkFiles work = fullrun_world::workFilesIn("C:\\WORK\\TMP", "TMP");

  const world::Outcome outcome = w.run("/poTMP");

  ASSERT_GE(w.executions().size(), 2u);
  EXPECT_EQ(w.executions()[1].tail, " /c " + work.commandFile);
  // TMP lies inside the searched tree, so the walk meets the work files there, and still BIG.DAT
  // alone may be reported.
  EXPECT_EQ(fullrun_world::reportLines(outcome.console),
            (std::vector<std::string>{"C:\\WORK\\BIG.DAT    Contains 5 non-contiguous blocks",
                                      "fragmentation file  count = 1",
                                      "fragmentation block count = 5"}));
  // The work directory itself stays; only the two work files are removed from it.
  EXPECT_EQ(w.list("C:\\WORK\\TMP"), std::vector<std::string>{});
  EXPECT_EQ(outcome.exitStatus, 1);
}

}  // namespace
