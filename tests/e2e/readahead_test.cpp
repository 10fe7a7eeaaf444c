// Reading ahead changes nothing that can be seen: the same trees run with
// it on and switched off (VELDIN_SEQUENTIAL) give the same command file,
// the same listing (its volume figures aside), the same screen and the
// same status; a line of the command file's own that changes the tree is
// a barrier; a directory that cannot be read is reported at its own line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "seenrun.h"
#include "trees.h"

namespace {

using Seen = e2e::SeenRun;
using e2e::replaceAll;

class ReadAhead : public ::testing::Test {
 protected:
  ReadAhead() : tree(top / "tree"), kept(top / "kept") {
    e2e::makeDir(tree);
    e2e::makeDir(kept);
  }

  e2e::Environment environment(bool readAhead) const {
    e2e::Environment env = e2e::standardEnvironment();
    return readAhead ? env : e2e::withVariable(env, "VELDIN_SEQUENTIAL", "1");
  }

  // Where a run's standard output goes: a terminal, or else a pipe or the
  // file `outFile`.
  enum class Output { kTerminal, kPipe, kFile };

  // A whole run over the tree, both work files kept outside it.
  Seen veldin(bool readAhead, std::vector<std::string> args, bool unprivileged = false,
              Output output = Output::kTerminal, const std::string& outFile = "") {
    args.push_back("/fo" + e2e::dosPath(kept + "/CMD.BAT"));
    args.push_back("/co" + e2e::dosPath(kept + "/LST.CHK"));
    const e2e::Command command = unprivileged ? e2e::unprivileged(e2e::program("veldin"), args)
                                              : e2e::Command{e2e::program("veldin"), args};
    const e2e::Environment env = environment(readAhead);
    const e2e::RunResult r =
        output == Output::kTerminal ? e2e::runOnTerminal(command.program, command.args, env, tree)
        : output == Output::kPipe   ? e2e::runPiped(command.program, command.args, env, tree)
                                    : e2e::runToFile(command.program, command.args, env, tree, outFile);
    Seen seen{e2e::readFile(kept + "/CMD.BAT"), e2e::readFile(kept + "/LST.CHK"), r.output, r.status};
    unlink((kept + "/CMD.BAT").c_str());
    unlink((kept + "/LST.CHK").c_str());
    return e2e::normalized(seen);
  }

  // The kept command file run again by the interpreter alone.
  Seen interpreter(bool readAhead, const std::string& commandFile) {
    const e2e::RunResult r = e2e::runOnTerminal(e2e::program("cmdproc"), {"/c", e2e::dosPath(commandFile)},
                                                environment(readAhead), tree);
    const std::string listingPath = e2e::listingOf(commandFile);
    Seen seen{e2e::readFile(commandFile), e2e::readFile(listingPath), r.output, r.status};
    unlink(listingPath.c_str());
    return e2e::normalized(seen);
  }

  static void expectSame(const Seen& on, const Seen& off, const std::string& what) {
    e2e::expectSameRun(on, off, what);
  }

  void makeShape(int directories, int files) {
    for (int d = 0; d < directories; ++d) {
      const std::string dir = d == 0 ? tree : tree + "/g" + std::to_string(d % 7) + "/d" + std::to_string(d);
      if (d > 0 && access((tree + "/g" + std::to_string(d % 7)).c_str(), F_OK) != 0)
        e2e::makeDir(tree + "/g" + std::to_string(d % 7));
      if (d > 0) e2e::makeDir(dir);
      for (int f = 0; f < files; ++f) e2e::writeFile(dir + "/f" + std::to_string(f) + ".txt", "x\n");
    }
  }

  e2e::TempDir top{e2e::extentMapBase()};
  std::string tree;
  std::string kept;
};

// The four shapes of the benchmark, small, each with fragmented files,
// with hostile names, searched without sub-directories and for a pattern.
TEST_F(ReadAhead, TheSameTreesGiveTheSameRunOnAndOff) {
  struct Case {
    const char* what;
    int directories;
    int files;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"few directories of many files", 6, 40, {}},
      {"many directories of few files", 60, 3, {}},
      {"many directories of one file", 150, 1, {}},
      {"one directory of many files", 1, 400, {}},
      {"without sub-directories", 60, 3, {"/rs-"}},
      {"a pattern", 60, 3, {"*.DAT"}},
  };
  for (const Case& c : cases) {
    e2e::TempDir fresh{e2e::extentMapBase()};
    tree = fresh.path();
    makeShape(c.directories, c.files);
    const std::string deep = c.directories > 1 ? tree + "/g3/d3" : tree;
    const std::string why = e2e::makeFragmented({deep + "/a.dat", tree + "/b.dat"});
    for (const char* name : {"with blank", "tilde~7E", "caf\xc3\xa9", "semi;colon"}) {
      e2e::makeDir(tree + "/" + name);
      e2e::writeFile(tree + "/" + name + "/" + name + ".txt", "y\n");
    }
    const Seen on = veldin(true, c.args);
    const Seen off = veldin(false, c.args);
    expectSame(on, off, c.what);
    if (why.empty()) {
      EXPECT_NE(on.listing.find("\\b.dat"), std::string::npos) << c.what << "\n" << on.listing;
    }
    EXPECT_NE(on.screen.find("#"), std::string::npos) << c.what;
  }
}

// A run whose standard output is no terminal, as from a script: a pipe,
// the null device, or a file inside the tree, whose own directory's check
// finds it as it is when that line runs. What reaches the output, and all
// else, is the same on and off.
TEST_F(ReadAhead, AnOutputThatIsNoTerminalGivesTheSameRunOnAndOff) {
  makeShape(60, 3);
  const std::string why = e2e::makeFragmented({tree + "/g3/d3/a.dat", tree + "/b.dat"});
  struct Case {
    const char* what;
    Output output;
    std::string outFile;
  };
  const Case cases[] = {
      {"a pipe", Output::kPipe, ""},
      {"the null device", Output::kFile, "/dev/null"},
      {"a file in the tree's top directory", Output::kFile, tree + "/out.txt"},
      {"a file in a directory deep in the tree", Output::kFile, tree + "/g3/d3/out.txt"},
  };
  for (const Case& c : cases) {
    const Seen on = veldin(true, {}, false, c.output, c.outFile);
    const Seen off = veldin(false, {}, false, c.output, c.outFile);
    expectSame(on, off, c.what);
    if (why.empty()) {
      EXPECT_NE(on.listing.find("\\b.dat"), std::string::npos) << c.what << "\n" << on.listing;
      if (c.outFile != "/dev/null") {
        EXPECT_NE(on.screen.find("\\b.dat"), std::string::npos) << c.what << "\n" << on.screen;
      }
    }
  }
}

// Each unreadable directory is reported by the check of its own line, in
// its place among the others, and the run ends with 243 either way.
TEST_F(ReadAhead, AnUnreadableDirectoryIsReportedAtItsOwnLine) {
  makeShape(40, 2);
  if (std::string why = e2e::whyNotUnprivileged(top.path()); !why.empty()) GTEST_SKIP() << why;
  const std::string bad = tree + "/g2/d9";
  chmod(bad.c_str(), 0000);
  const Seen on = veldin(true, {}, true);
  const Seen off = veldin(false, {}, true);
  chmod(bad.c_str(), 0755);
  expectSame(on, off, "unreadable");
  EXPECT_EQ(on.status, 243) << on.screen;
  // The complaint stands on the screen between the directory's own line
  // and the next directory's.
  const size_t own = on.screen.find("  " + e2e::dosPath(bad) + "\\\n");
  const size_t complaint = on.screen.find("cannot examine");
  ASSERT_NE(own, std::string::npos) << on.screen;
  ASSERT_NE(complaint, std::string::npos) << on.screen;
  EXPECT_LT(own, complaint) << on.screen;
  EXPECT_EQ(on.screen.find("#", own + 3) > complaint, true) << "reported before the next line\n" << on.screen;
}

// A line of the command file's own between two directories that takes a
// fragmented file out of a directory still to be checked: no check after
// it was carried out before it, so the file is not reported, on or off.
TEST_F(ReadAhead, ALineOfItsOwnIsABarrier) {
  makeShape(60, 2);
  const std::string late = tree + "/g6/d55";
  if (std::string why = e2e::makeFragmented({late + "/late.dat", tree + "/other.dat"}); !why.empty())
    GTEST_SKIP() << why;
  const std::vector<std::string> args{"/fo" + e2e::dosPath(kept + "/CMD.BAT"), "/ck-"};
  e2e::runOnTerminal(e2e::program("veldin"), args, environment(false), tree);
  const std::vector<std::string> lines = e2e::lines(e2e::readFile(kept + "/CMD.BAT"));
  ASSERT_GT(lines.size(), 40u);
  // Three directories before the late one's lines, or at the start.
  size_t lateAt = 0;
  for (size_t i = 0; i < lines.size() && lateAt == 0; ++i)
    if (lines[i].rfind("echo #", 0) == 0 && lines[i].find(e2e::dosPath(late) + "\\") != std::string::npos) lateAt = i;
  ASSERT_GT(lateAt, 0u);
  const size_t ownAt = lateAt >= 4 + 9 ? lateAt - 9 : 4;
  std::string withOwnLine;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == ownAt) withOwnLine += "mv " + late + "/late.dat " + top.path() + "/late.dat\r\n";
    withOwnLine += lines[i] + "\r\n";
  }
  const std::string commandFile = top / "own.bat";
  e2e::writeFile(commandFile, withOwnLine);

  const Seen on = interpreter(true, commandFile);
  ASSERT_EQ(rename((top / "late.dat").c_str(), (late + "/late.dat").c_str()), 0);
  const Seen off = interpreter(false, commandFile);
  expectSame(on, off, "a line of its own");
  EXPECT_EQ(on.listing.find("late.dat"), std::string::npos) << on.listing;
  EXPECT_NE(on.listing.find("other.dat"), std::string::npos) << on.listing;
}

// A batch file whose lines append to the batch file itself runs the lines
// it added, as it does line by line: reading ahead never meets an end of
// the file that those lines would have moved. The file is appended to by
// its own name and by a second name of it.
TEST_F(ReadAhead, LinesAppendedToTheBatchFileByItsOwnLinesAreRun) {
  const std::string batch = tree + "/SELF.BAT";
  for (const char* name : {"SELF.BAT", "LINK.BAT"}) {
    std::string screens[2];
    int statuses[2] = {-1, -1};
    for (const bool readAhead : {true, false}) {
      unlink((tree + "/LINK.BAT").c_str());
      e2e::writeFile(batch, std::string("@echo off\r\necho rem first >> ") + name + "\r\necho echo appended >> " +
                                name + "\r\n");
      ASSERT_EQ(link(batch.c_str(), (tree + "/LINK.BAT").c_str()), 0) << strerror(errno);
      const e2e::RunResult r =
          e2e::runOnTerminal(e2e::program("cmdproc"), {"/c", "SELF.BAT"}, environment(readAhead), tree);
      screens[readAhead] = r.output;
      statuses[readAhead] = r.status;
    }
    EXPECT_EQ(statuses[1], statuses[0]) << name;
    EXPECT_EQ(screens[1], screens[0]) << name;
    EXPECT_NE(screens[1].find("appended"), std::string::npos) << name << "\n" << screens[1];
  }
}

// The run's own complaints and prompts go to files that may lie in the
// tree being checked: such a file's directory is checked at its own line,
// after all that the lines before it wrote there, so a file that grew into
// a second piece is reported. Standard error appended to a file there, and
// standard output appended to a file of two names, the prompt of a line
// written to it; standard output moved or linked into the directory by a
// program the batch file runs.
TEST_F(ReadAhead, AFileTheRunWritesToIsCheckedAfterTheLinesBeforeIt) {
  struct Case {
    const char* what;
    const char* middleLine;   // writes to the file at its own turn
    const char* redirection;  // of the interpreter's standard output or error
    bool secondName;
    // Where set, the file starts outside the checked directory, and this
    // first line, a program of the user's, gives it its name there.
    const char* firstLine;
  };
  const Case cases[] = {
      {"a complaint on standard error", "@chkdsk NOSUCH\\*.* >> L.CHK", "2>>", false, ""},
      {"a prompt on standard output of two names", "rem a prompt", ">>", true, ""},
      {"standard output moved in by a program", "@echo grown", ">>", false, "@mv elsewhere/grown.txt there"},
      {"standard output linked in by a program", "@echo grown", ">>", false, "@ln elsewhere/grown.txt there"},
  };
  for (const Case& c : cases) {
    std::string listings[2];
    int statuses[2] = {-1, -1};
    for (const bool readAhead : {true, false}) {
      // The file fills one allocation unit, and the next unit on the disk
      // is another file's: what is written after it lies apart.
      bool inPieces = false;
      for (int attempt = 0; attempt < 3 && !inPieces; ++attempt) {
        e2e::TempDir fresh{e2e::extentMapBase()};
        const std::string root = fresh.path();
        e2e::makeDir(root + "/slow");
        for (int f = 0; f < 1000; ++f) e2e::writeFile(root + "/slow/f" + std::to_string(f), "x\n");
        e2e::makeDir(root + "/there");
        e2e::makeDir(root + "/elsewhere");
        const std::string grown = root + "/there/grown.txt";
        e2e::writeInterleaved({grown, root + "/there/fill.dat"}, 1, 4096);
        if (c.secondName) {
          ASSERT_EQ(link(grown.c_str(), (root + "/elsewhere/grown.txt").c_str()), 0);
        }
        const bool givenNameLater = *c.firstLine != '\0';
        if (givenNameLater) {
          ASSERT_EQ(rename(grown.c_str(), (root + "/elsewhere/grown.txt").c_str()), 0);
        }
        e2e::writeFile(root + "/T.BAT", std::string(c.firstLine) + (givenNameLater ? "\r\n" : "") +
                                            "@chkdsk slow\\*.* >> L.CHK\r\n@chkdsk slow\\*.* >> L.CHK\r\n" +
                                            c.middleLine + "\r\n@chkdsk there\\*.* >> L.CHK\r\n");
        const e2e::RunResult r = e2e::runPiped(
            "/bin/sh",
            {"-c", std::string("exec \"$0\" /c T.BAT ") + c.redirection + (givenNameLater ? "elsewhere" : "there") +
                       "/grown.txt",
             e2e::program("cmdproc")},
            environment(readAhead), root);
        std::string why;
        inPieces = e2e::extentPieces(grown, &why).value_or(0) > 1;
        if (!inPieces) continue;
        std::string listing = e2e::withoutVolumeFigures(e2e::readFile(root + "/L.CHK"));
        EXPECT_NE(listing.find(e2e::fileLine(grown)), std::string::npos)
            << c.what << (readAhead ? ", reading ahead\n" : ", line by line\n") << listing;
        replaceAll(&listing, e2e::dosPath(root), "<root>");
        listings[readAhead] = listing;
        statuses[readAhead] = r.status;
      }
      if (!inPieces) GTEST_SKIP() << "the file system keeps what is written after the file beside it";
    }
    EXPECT_EQ(statuses[1], statuses[0]) << c.what;
    EXPECT_EQ(listings[1], listings[0]) << c.what;
  }
}

// The listing itself, checked in its own directory, or through a second
// name in a directory checked later: that check sees every line appended
// before it, held or not, reading ahead or line by line.
TEST_F(ReadAhead, AListingIsCheckedAsItsLinesLeftIt) {
  for (const bool secondName : {true, false}) {
    for (const bool readAhead : {true, false}) {
      bool inPieces = false;
      for (int attempt = 0; attempt < 3 && !inPieces; ++attempt) {
        e2e::TempDir fresh{e2e::extentMapBase()};
        const std::string root = fresh.path();
        e2e::makeDir(root + "/there");
        e2e::makeDir(root + "/elsewhere");
        const std::string listing = root + "/there/L.CHK";
        e2e::writeInterleaved({listing, root + "/there/fill.dat"}, 1, 4096);
        if (secondName) {
          ASSERT_EQ(link(listing.c_str(), (root + "/elsewhere/L.CHK").c_str()), 0);
        }
        const std::string checked = secondName ? "elsewhere" : "there";
        e2e::writeFile(root + "/T.BAT", "@echo first >> there\\L.CHK\r\n@echo grown >> there\\L.CHK\r\n"
                                        "@chkdsk " + checked + "\\*.* >> there\\L.CHK\r\n");
        e2e::runPiped(e2e::program("cmdproc"), {"/c", "T.BAT"}, environment(readAhead), root);
        std::string why;
        inPieces = e2e::extentPieces(listing, &why).value_or(0) > 1;
        if (!inPieces) continue;
        const std::string text = e2e::readFile(listing);
        EXPECT_NE(text.find(e2e::fileLine(root + "/" + checked + "/L.CHK")), std::string::npos)
            << (secondName ? "second name, " : "own directory, ") << (readAhead ? "reading ahead\n" : "line by line\n")
            << text.substr(4096);
      }
      if (!inPieces) GTEST_SKIP() << "the file system keeps what is written after the file beside it";
    }
  }
}

// Checks of directories whose reports are larger than a check ahead may
// hold (many fragmented files of long names): each is made again at its
// turn, and the listing holds every line, on and off.
TEST_F(ReadAhead, ChecksOfLargeReportsGiveTheSameListingOnAndOff) {
  const std::string store = top / "store";
  e2e::makeDir(store);
  const std::vector<std::string> fragmented{store + "/a.dat", store + "/b.dat"};
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  constexpr int kLarge = 4, kFilesEach = 1000;
  // The first check opens the listing, the next is the program's own: the
  // large ones are read ahead.
  std::string batch = "@echo off\r\necho start > L.CHK\r\nchkdsk small\\*.* >> L.CHK\r\nchkdsk small\\*.* >> L.CHK\r\n";
  e2e::makeDir(tree + "/small");
  e2e::writeFile(tree + "/small/s.txt", "s\n");
  for (int d = 0; d < kLarge; ++d) {
    const std::string dir = tree + "/large" + std::to_string(d);
    e2e::makeDir(dir);
    for (int f = 0; f < kFilesEach; ++f) {
      const std::string name = dir + "/" + std::string(200, 'n') + std::to_string(f) + ".dat";
      ASSERT_EQ(link(fragmented[f % 2].c_str(), name.c_str()), 0) << strerror(errno);
    }
    batch += "chkdsk large" + std::to_string(d) + "\\*.* >> L.CHK\r\n";
  }
  batch += "chkdsk small\\*.* >> L.CHK\r\n";
  const std::string commandFile = tree + "/LARGE.BAT";
  e2e::writeFile(commandFile, batch);

  auto run = [&](bool readAhead) {
    const e2e::RunResult r = e2e::runPiped(e2e::program("cmdproc"), {"/c", "LARGE.BAT"}, environment(readAhead), tree);
    return Seen{batch, e2e::withoutVolumeFigures(e2e::readFile(tree + "/L.CHK")), r.output + r.errors, r.status};
  };
  const Seen on = run(true);
  const Seen off = run(false);
  expectSame(on, off, "large reports");
  EXPECT_EQ(on.status, 0) << on.screen;
  size_t reported = 0;
  for (const std::string& line : e2e::lines(on.listing)) reported += line.find(" non-contiguous ") != std::string::npos;
  EXPECT_EQ(reported, static_cast<size_t>(kLarge * kFilesEach));
}

}  // namespace
