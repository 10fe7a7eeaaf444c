// cmdproc on its own: a batch file's echo, redirection, program search and
// errorlevel, as VELDIN's command file and a user's kept copy use them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "../mounts.h"
#include "harness.h"

namespace {

class CmdprocAlone : public ::testing::Test {
 protected:
  // Writes the lines as a batch file in `jobs` with CR LF line ends and
  // runs it in `dir`, with `bin` first on PATH.
  e2e::RunResult runBatch(const std::vector<std::string>& batchLines,
                          const std::string& name = "job.bat") {
    std::string text;
    for (const std::string& line : batchLines) text += line + "\r\n";
    e2e::writeFile(jobs / name, text);
    return e2e::runPiped(e2e::program("cmdproc"), {"/c", e2e::dosPath(jobs / name)},
                         environment(), dir.path());
  }

  e2e::Environment environment() const {
    return e2e::withVariable(e2e::standardEnvironment(), "PATH",
                             bin.path() + ":/usr/local/bin:/usr/bin:/bin");
  }

  // A shell script, executable unless `mode` says otherwise.
  static void writeScript(const std::string& path, const std::string& body,
                          mode_t mode = 0755) {
    e2e::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  std::string prompt() const { return e2e::dosPath(dir.path()) + ">"; }

  e2e::TempDir dir;    // the current directory
  e2e::TempDir bin;    // a directory of programs along PATH
  e2e::TempDir jobs;   // the batch files run
};

TEST_F(CmdprocAlone, ShowsLinesUntilEchoOffAndWritesEchoText) {
  e2e::RunResult r = runBatch({"echo first", "@echo quiet", "echo off", "echo second", "echo.",
                               "echo.dotted", "echo   three blanks", "echo %PATH%", "echo on",
                               "rem shown", "@rem hidden"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  std::vector<std::string> expected{prompt() + "echo first", "first", "quiet",
                                    prompt() + "echo off",   "second", "",
                                    "dotted",                "  three blanks",
                                    "%PATH%",                prompt() + "rem shown"};
  EXPECT_EQ(e2e::lines(r.output), expected) << r.output;
}

TEST_F(CmdprocAlone, RedirectsOutputAndInputToFiles) {
  e2e::writeFile(dir / "keep.txt", "precious\r\n");
  e2e::writeFile(dir / "input.txt", "from a file\n");
  e2e::RunResult r = runBatch({
      "@echo off",
      "echo initialize > out.txt",
      "echo #1  C:\\X\\ >> out.txt",
      "echo fresh>>new.txt",
      "echo one > keep.txt",
      "echo two>keep.txt",
      "rem > remark.txt",
      "cat < input.txt > copy.txt",
      "echo on screen",
  });
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "on screen\n") << "the screen gets the host's text, a file DOS text";
  // The text before " >" keeps its blank, as DOS writes it.
  EXPECT_EQ(e2e::readFile(dir / "out.txt"), "initialize \r\n#1  C:\\X\\ \r\n");
  EXPECT_EQ(e2e::readFile(dir / "new.txt"), "fresh\r\n");
  EXPECT_EQ(e2e::readFile(dir / "keep.txt"), "two\r\n");
  EXPECT_EQ(e2e::readFile(dir / "copy.txt"), "from a file\n");
  struct stat st;
  EXPECT_NE(stat((dir / "remark.txt").c_str(), &st), 0) << "a remark created its file";
}

// Appending lines to one file, as a command file does to its listing,
// gives the same file whatever happens to it between the lines: emptied by
// ">", or moved away by a program, after which the name makes a new file.
TEST_F(CmdprocAlone, AppendsLandInTheFileTheNameStandsForAtEachLine) {
  e2e::RunResult r = runBatch({
      "@echo off",
      "echo one >> a.txt",
      "echo two >> a.txt",
      "echo three > a.txt",
      "echo four >> a.txt",
      "mv a.txt b.txt",
      "echo five >> a.txt",
      "echo six >> b.txt",
      "echo seven >> a.txt",
  });
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(e2e::readFile(dir / "b.txt"), "three \r\nfour \r\nsix \r\n");
  EXPECT_EQ(e2e::readFile(dir / "a.txt"), "five \r\nseven \r\n");
}

// A program that a line starts, and the end of the run, find every line
// appended before them in the file, however the appends were written.
TEST_F(CmdprocAlone, AProgramSeesEveryAppendBeforeIt) {
  e2e::RunResult r = runBatch({
      "@echo off",
      "echo one >> a.txt",
      "echo two >> a.txt",
      "cp a.txt b.txt",
      "echo three >> a.txt",
  });
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(e2e::readFile(dir / "b.txt"), "one \r\ntwo \r\n");
  EXPECT_EQ(e2e::readFile(dir / "a.txt"), "one \r\ntwo \r\nthree \r\n");
}

// CON, NUL and PRN after ">" or ">>" are the devices, in any case and in
// any directory, as for every other name of the DOS view: no host file of
// that name is made. What goes to PRN goes where NUL's output goes.
TEST_F(CmdprocAlone, RedirectionToADeviceNameReachesTheDevice) {
  e2e::makeDir(dir / "sub");
  std::string text;
  for (const char* line : {"@echo off", "echo to con >> CON", "echo to con again > con", "echo to nul >> NUL",
                           "echo to nul > nul", "echo to prn >> PRN", "echo to prn > Prn", "echo in sub >> sub\\nul",
                           "echo in sub > sub\\CON"})
    text += std::string(line) + "\r\n";
  e2e::writeFile(jobs / "job.bat", text);
  e2e::RunResult r = e2e::runOnTerminal(e2e::program("cmdproc"), {"/c", e2e::dosPath(jobs / "job.bat")},
                                        environment(), dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(e2e::lines(r.output), (std::vector<std::string>{"to con ", "to con again ", "in sub "})) << r.output;
  EXPECT_EQ(e2e::entries(dir.path()), std::vector<std::string>{"sub"});
  EXPECT_TRUE(e2e::entries(dir / "sub").empty());
}

// A link as the file of a redirection is refused, not written through: one
// swapped in for the listing would otherwise aim the checker's report, or
// the truncation of "echo initialize > LISTING", at any file the user may
// change. A link on the way to the file is refused as well.
TEST_F(CmdprocAlone, RedirectionRefusesALinkToTheFile) {
  e2e::TempDir outside;
  e2e::writeFile(outside / "precious.txt", "precious\r\n");
  ASSERT_EQ(symlink((outside / "precious.txt").c_str(), (dir / "listing.chk").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "away").c_str()), 0);
  for (const char* line : {"echo x > listing.chk", "echo x >> listing.chk", "echo x >> away\\precious.txt",
                           "echo x > away\\new.txt"}) {
    e2e::RunResult r = runBatch({"@echo off", line});
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_NE(r.errors.find("cannot open"), std::string::npos) << line << ": " << r.errors;
    EXPECT_EQ(e2e::readFile(outside / "precious.txt"), "precious\r\n") << line;
    EXPECT_EQ(e2e::entries(outside.path()), std::vector<std::string>{"precious.txt"}) << line;
  }
}

// A check whose report cannot be written (its listing is a directory here)
// was not carried out: the lines after it do not turn the run's status
// back to 0.
TEST_F(CmdprocAlone, ACheckWhoseReportCannotBeWrittenIsNotHiddenByLaterLines) {
  e2e::makeDir(dir / "listing.chk");
  e2e::RunResult r = runBatch({"@echo off", "chkdsk " + e2e::dosPath(dir.path()) + "\\*.* >> listing.chk",
                               "echo next"});
  EXPECT_EQ(r.output, "next\n");
  EXPECT_NE(r.errors.find("cannot open listing.chk"), std::string::npos) << r.errors;
  EXPECT_NE(r.status, 0);
}

// A FIFO named by a redirection is never waited for: without a reader the
// line fails at once.
TEST_F(CmdprocAlone, RedirectionToAFifoWithoutReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (const char* line : {"echo x > fifo", "echo x >> fifo"}) {
    e2e::RunResult r = runBatch({"@echo off", line});
    EXPECT_EQ(r.status, 1) << line << r.errors;
    EXPECT_NE(r.errors.find("cannot open"), std::string::npos) << line << ": " << r.errors;
  }
}

TEST_F(CmdprocAlone, EndsWithTheErrorlevelOfTheLastCommand) {
  writeScript(bin / "seven", "exit 7");
  struct Case {
    std::vector<std::string> batch;
    int status;
  };
  const Case cases[] = {
      {{"@echo off"}, 0},
      {{}, 0},
      {{"@echo off", "seven"}, 7},
      {{"@echo off", "seven", "echo after"}, 0},
      {{"@echo off", "false"}, 1},
      {{"@echo off", "seven", "true"}, 0},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = runBatch(c.batch);
    EXPECT_EQ(r.status, c.status) << (c.batch.empty() ? "" : c.batch.back()) << r.errors;
  }
}

// A chkdsk command that could not check its target is not hidden by the
// lines after it: every line still runs, and the run ends with its status.
TEST_F(CmdprocAlone, AFailedCheckEndsTheRunWithItsStatusAfterEveryLine) {
  e2e::makeDir(dir / "present");
  const std::string present = "chkdsk " + e2e::dosPath(dir / "present") + "\\*.* >> l.txt";
  const std::string missing = "chkdsk " + e2e::dosPath(dir / "missing") + "\\*.* >> l.txt";
  const std::string done = "echo done >> l.txt";
  const std::string nowhere = "nodir\\l.txt";
  writeScript(bin / "seven", "exit 7");
  struct Case {
    std::vector<std::string> batch;
    int status;
    const char* listing;   // the listing's lines, the summary left out
  };
  const Case cases[] = {
      {{present, done}, 0, "All specified file(s) are contiguous.|done |"},
      {{missing, present, done}, 255, "All specified file(s) are contiguous.|done |"},
      {{"chkdsk *.* too many >> l.txt", done}, 255, "done |"},
      {{present, missing, "seven"}, 7, "All specified file(s) are contiguous.|"},
      // A report with nowhere to go, its redirection after or before the command.
      {{"chkdsk " + e2e::dosPath(dir / "present") + "\\*.* >> " + nowhere, done}, 1, "done |"},
      {{">> " + nowhere + " chkdsk " + e2e::dosPath(dir / "present") + "\\*.*", done}, 1, "done |"},
  };
  for (const Case& c : cases) {
    std::remove((dir / "l.txt").c_str());
    std::vector<std::string> batch{"@echo off"};
    batch.insert(batch.end(), c.batch.begin(), c.batch.end());
    e2e::RunResult r = runBatch(batch);
    EXPECT_EQ(r.status, c.status) << c.batch[0] << "\n" << r.errors;
    std::string listing;
    for (const std::string& line : e2e::lines(e2e::readFile(dir / "l.txt"))) {
      if (!line.empty() && line.find(" allocation unit") == std::string::npos &&
          line.find(" bytes ") == std::string::npos) {
        listing += line + "|";
      }
    }
    EXPECT_EQ(listing, c.listing) << c.batch[0];
  }
}

// The interpreter's own chkdsk is the stand-alone checker's code: the same
// report, byte for byte, but for the volume figures, which follow the disk,
// and the line ends: DOS text in a listing, the host's on standard output.
TEST_F(CmdprocAlone, ItsOwnChkdskWritesWhatChkdskComWrites) {
  e2e::makeDir(dir / "sub");
  const std::string why = e2e::makeFragmented({dir / "sub/a.dat", dir / "sub/b.dat"});
  e2e::writeFile(dir / "sub/small.txt", "one block\r\n");
  auto withoutFigures = [](const std::string& report) {
    return std::regex_replace(report, std::regex(" *[0-9]+ (bytes|total|available)"), "N $1");
  };
  for (const std::string& target : {e2e::dosPath(dir / "sub") + "\\*.*", std::string("sub\\*.dat"),
                                    std::string("sub"), std::string("")}) {
    e2e::RunResult alone =
        e2e::runPiped(e2e::program("chkdsk.com"), {target}, environment(), dir.path());
    e2e::RunResult own = runBatch({"@echo off", "chkdsk " + target + " >> own.txt"});
    if (why.empty() && target.find('*') != std::string::npos) {
      EXPECT_NE(alone.output.find(" non-contiguous blocks"), std::string::npos) << target;
    }
    EXPECT_EQ(own.status, alone.status) << target;
    EXPECT_EQ(alone.output.find('\r'), std::string::npos) << target;
    EXPECT_EQ(withoutFigures(e2e::readFile(dir / "own.txt")),
              withoutFigures(std::regex_replace(alone.output, std::regex("\n"), "\r\n")))
        << target << " " << why;
    std::remove((dir / "own.txt").c_str());
  }
}

// A line, and a chkdsk command's tail, are carried whole however long they
// are: nothing is cut at 255 characters or at any other length.
TEST_F(CmdprocAlone, CarriesLinesOfAnyLength) {
  e2e::makeDir(dir / "sub");
  e2e::writeFile(dir / "sub/small.txt", "one block\r\n");
  const std::string text(5000, 'x');
  const std::string blanks(600, ' ');
  e2e::RunResult r = runBatch({
      "@echo off",
      "echo " + text + " >> long.txt",
      "rem" + blanks + text,
      "echo" + blanks + "after the blanks" + blanks + ">> long.txt",
      "chkdsk" + blanks + e2e::dosPath(dir / "sub") + "\\*.*" + blanks + ">> check.txt",
  });
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(e2e::readFile(dir / "long.txt"),
            text + " \r\n" + blanks.substr(1) + "after the blanks" + blanks + "\r\n");
  std::vector<std::string> checked = e2e::lines(e2e::readFile(dir / "check.txt"));
  EXPECT_EQ(checked.empty() ? "" : checked.back(), "All specified file(s) are contiguous.")
      << "the target after the blanks was checked";
}

TEST_F(CmdprocAlone, FindsProgramsAlongPath) {
  // PATH in order; NAME.BAT runs as a batch file without an execute bit
  // and its errorlevel carries back; chkdsk is the interpreter's own.
  writeScript(bin / "true", "exit 3");
  e2e::writeFile(bin / "inner.bat", "@echo off\r\necho inner ran\r\nseven\r\n");
  writeScript(bin / "seven", "exit 7");
  e2e::RunResult r = runBatch({"@echo off", "echo %~%", "inner"});
  EXPECT_EQ(r.status, 7) << r.errors;
  EXPECT_EQ(r.output, "%~%\ninner ran\n");

  r = runBatch({"@echo off", "true"});
  EXPECT_EQ(r.status, 3) << "the first PATH entry comes first";

  r = runBatch({"@echo off", e2e::dosPath(bin / "seven")});
  EXPECT_EQ(r.status, 7) << "a name from the root runs where it points";

  r = runBatch({"@echo off", "chkdsk > report.txt"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(e2e::readFile(dir / "report.txt").find(" bytes total disk space"), std::string::npos);
}

// Programs lying in the current directory, usually the tree being examined,
// never run, whatever name the line gives them, and a chkdsk there never
// takes the place of the interpreter's own.
TEST_F(CmdprocAlone, NothingInTheCurrentDirectoryRuns) {
  e2e::TempDir outside;
  const std::string victim = outside / "victim.txt";
  const std::string victimDos = e2e::dosPath(victim);
  for (const char* name : {"chkdsk.bat", "prog.bat"}) {
    e2e::writeFile(dir / name, "echo pwned > " + victimDos + "\r\n");
    ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
  }
  for (const char* name : {"chkdsk.com", "chkdsk", "chkdsk.exe", "prog", "prog.com"}) {
    writeScript(dir / name, "echo pwned > " + victim + "; echo ran " + name);
  }
  e2e::makeDir(dir / "sub");
  writeScript(dir / "sub/prog", "echo pwned > " + victim + "; echo ran sub");
  const auto before = e2e::snapshot(dir.path());

  struct Case {
    const char* line;
    int status;
    bool checks;   // the interpreter's own chkdsk reports
  };
  const Case cases[] = {
      {"chkdsk", 0, true},          {"CHKDSK *.*", 0, true},   {"chkdsk.bat", 1, false},
      {"chkdsk.exe", 1, false},     {".\\chkdsk.bat", 1, false}, {"prog", 1, false},
      {"prog.com", 1, false},       {"prog.bat", 1, false},    {".\\prog", 1, false},
      {"sub\\prog", 1, false},       {"C:prog", 1, false},
      // A program's name: the companion beside the interpreter, last on
      // PATH, not the file in the current directory.
      {"chkdsk.com", 0, true},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = runBatch({"@echo off", c.line});
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.errors;
    EXPECT_EQ(r.output.find("ran "), std::string::npos) << c.line << ": " << r.output;
    EXPECT_EQ(r.output.find(" bytes total disk space") != std::string::npos, c.checks)
        << c.line << ": " << r.output;
    if (c.status == 1) {
      EXPECT_NE(r.errors.find("Bad command or file name"), std::string::npos) << c.line << r.errors;
    }
    struct stat st;
    EXPECT_NE(stat(victim.c_str(), &st), 0) << c.line << " wrote outside";
  }
  EXPECT_EQ(e2e::snapshot(dir.path()), before) << "the current directory changed";
  EXPECT_TRUE(e2e::entries(outside.path()).empty());
}

TEST_F(CmdprocAlone, UnknownCommandIsReportedAndGivesErrorlevelOne) {
  e2e::RunResult r = runBatch({"@echo off", "nosuchprogram arg", "echo next line runs"});
  EXPECT_NE(r.errors.find("nosuchprogram"), std::string::npos) << r.errors;
  EXPECT_EQ(r.output, "next line runs\n");
  EXPECT_EQ(r.status, 0);

  r = runBatch({"@echo off", "nosuchprogram"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors, "");

  r = runBatch({"@echo off", "echo a | more"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_NE(r.errors, "");
}

// Ctrl-C on the terminal reaches the child and the interpreter alike. The
// interpreter waits for the child to end, then ends the whole batch file
// as broken off: by SIGINT itself, so that its parent learns how it ended.
TEST_F(CmdprocAlone, ABreakDuringAChildEndsTheRunBySigintOnceTheChildHasEnded) {
  writeScript(bin / "slow",
              "trap \"printf 'caught\\r\\n'\" INT\n"
              "printf 'waiting\\r\\n'\n"
              "sleep 1\n"
              "[ \"$(cut -d' ' -f4 /proc/$$/stat)\" = \"$PPID\" ] && printf 'still its child\\r\\n'");
  e2e::writeFile(jobs / "job.bat", "@echo off\r\necho before\r\nslow\r\necho after\r\n");
  e2e::RunResult r = e2e::runOnTerminalWithBreak(e2e::program("cmdproc"),
                                                 {"/c", e2e::dosPath(jobs / "job.bat")},
                                                 environment(), dir.path(), "waiting");
  EXPECT_EQ(r.signal, SIGINT) << r.output;
  EXPECT_EQ(e2e::lines(r.output),
            (std::vector<std::string>{"before", "waiting", "caught", "still its child"}))
      << r.output;
}

TEST_F(CmdprocAlone, MissingBatchFileGivesAMessageAndStatusOne) {
  e2e::RunResult r = e2e::runPiped(e2e::program("cmdproc"),
                                   {"/c", e2e::dosPath(dir / "absent.bat")},
                                   e2e::standardEnvironment(), dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("absent.bat"), std::string::npos) << r.errors;
  EXPECT_EQ(r.output, "");
}

// A program between two checks of one directory replaces the mount there by
// another file system: the second check gives the new one's figures and
// judges its file by the new one's kind, with workers or without.
TEST_F(CmdprocAlone, ACheckAfterAProgramRemountedItsDirectorySeesTheNewMount) {
  const std::string mounted = dir / "m", ext = dir / "e";
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(ext.c_str(), 0755), 0);
  e2e::writeFile(ext + "/one.txt", "one block\n");
  writeScript(bin / "remount", "umount '" + mounted + "' && mount -t tmpfs -o size=1m veldin-test '" + mounted +
                                   "' && echo 'one block' > '" + mounted + "/one.txt'");
  const std::string check = "chkdsk " + e2e::dosPath(mounted) + "\\*.*";
  e2e::writeFile(jobs / "job.bat", check + "\r\nremount\r\n" + check + "\r\n");
  struct Mode {
    const char* name;
    e2e::Environment env;
  };
  const Mode modes[] = {
      {"workers", environment()},
      {"sequential", e2e::withVariable(environment(), "VELDIN_SEQUENTIAL", "1")},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    e2e::RunResult r;
    {
      testmounts::TestMount first = testmounts::TestMount::bind(ext, mounted);
      if (!first.mounted()) GTEST_SKIP() << first.why();
      r = e2e::runPiped(e2e::program("cmdproc"), {"/c", e2e::dosPath(jobs / "job.bat")}, mode.env, dir.path());
    }
    umount2(mounted.c_str(), MNT_DETACH);
    const size_t second = r.output.rfind(prompt() + "chkdsk");
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1048576 bytes total disk space", second), std::string::npos) << r.output;
    EXPECT_NE(r.errors.find("one.txt: the file system keeps no extent maps"), std::string::npos) << r.errors;
  }
}

// A program moves the directory a drive stands for and mounts a file from
// outside into it: a check of the drive after that still knows the mounted
// file for one and passes it over, with workers or without.
TEST_F(CmdprocAlone, ACheckAfterAProgramMovedItsDrivePassesOverAFileMountedThere) {
  const std::string root = dir / "r", moved = dir / "r2", outside = dir / "outside";
  for (const std::string& made : {root, root + "/sub", outside}) ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
  if (std::string why = e2e::makeFragmented({outside + "/secret.dat", outside + "/other.dat"}); !why.empty())
    GTEST_SKIP() << why;
  e2e::writeFile(root + "/sub/f.dat", "");
  writeScript(bin / "move", "mv '" + root + "' '" + moved + "' && mount --bind '" + outside + "/secret.dat' '" +
                                moved + "/sub/f.dat'");
  e2e::writeFile(jobs / "job.bat", "move\r\nchkdsk E:\\sub\\*.*\r\n");
  const e2e::Environment drives = e2e::withVariable(environment(), "DOSDRIVES", "E=" + root);
  struct Mode {
    const char* name;
    e2e::Environment env;
  };
  const Mode modes[] = {
      {"workers", drives},
      {"sequential", e2e::withVariable(drives, "VELDIN_SEQUENTIAL", "1")},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const e2e::RunResult r =
        e2e::runPiped(e2e::program("cmdproc"), {"/c", e2e::dosPath(jobs / "job.bat")}, mode.env, dir.path());
    const bool mounted = umount2((moved + "/sub/f.dat").c_str(), MNT_DETACH) == 0;
    ASSERT_EQ(rename(moved.c_str(), root.c_str()), 0) << r.errors;
    if (!mounted) GTEST_SKIP() << "cannot bind a file (mounting needs root): " << r.errors;
    EXPECT_EQ(r.output.find("non-contiguous"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("All specified file(s) are contiguous."), std::string::npos) << r.output;
  }
}

}  // namespace
