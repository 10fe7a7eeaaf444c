// cmdproc on its own: a batch file's echo, redirection, program search and
// errorlevel, as VELDIN's command file and a user's kept copy use them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

class CmdprocAlone : public ::testing::Test {
 protected:
  // Writes the lines as a batch file with CR LF line ends and runs it.
  e2e::RunResult runBatch(const std::vector<std::string>& batchLines,
                          const std::string& name = "job.bat") {
    std::string text;
    for (const std::string& line : batchLines) text += line + "\r\n";
    e2e::writeFile(dir / name, text);
    return e2e::runPiped(e2e::program("cmdproc"), {"/c", e2e::dosPath(dir / name)},
                         e2e::standardEnvironment(), dir.path());
  }

  void writeScript(const std::string& name, const std::string& body) {
    e2e::writeFile(dir / name, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod((dir / name).c_str(), 0755), 0);
  }

  std::string prompt() const { return e2e::dosPath(dir.path()) + ">"; }

  e2e::TempDir dir;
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
  EXPECT_EQ(r.output, "on screen\r\n");
  // The text before " >" keeps its blank, as DOS writes it.
  EXPECT_EQ(e2e::readFile(dir / "out.txt"), "initialize \r\n#1  C:\\X\\ \r\n");
  EXPECT_EQ(e2e::readFile(dir / "new.txt"), "fresh\r\n");
  EXPECT_EQ(e2e::readFile(dir / "keep.txt"), "two\r\n");
  EXPECT_EQ(e2e::readFile(dir / "copy.txt"), "from a file\n");
  struct stat st;
  EXPECT_NE(stat((dir / "remark.txt").c_str(), &st), 0) << "a remark created its file";
}

TEST_F(CmdprocAlone, EndsWithTheErrorlevelOfTheLastCommand) {
  writeScript("seven", "exit 7");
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

TEST_F(CmdprocAlone, FindsProgramsByDosRules) {
  // The current directory first, then PATH; NAME.BAT runs as a batch file
  // and its errorlevel carries back; chkdsk is chkdsk.com beside cmdproc.
  writeScript("true", "exit 3");
  e2e::writeFile(dir / "inner.bat", "@echo off\r\necho inner ran\r\nseven\r\n");
  writeScript("seven", "exit 7");
  e2e::RunResult r = runBatch({"@echo off", "true", "echo %~%", "inner"});
  EXPECT_EQ(r.status, 7) << r.errors;
  EXPECT_EQ(r.output, "%~%\r\ninner ran\r\n");

  r = runBatch({"@echo off", "true"});
  EXPECT_EQ(r.status, 3) << "the current directory comes before PATH";

  r = runBatch({"@echo off", "chkdsk > report.txt"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(e2e::readFile(dir / "report.txt").find(" bytes total disk space"), std::string::npos);
}

TEST_F(CmdprocAlone, UnknownCommandIsReportedAndGivesErrorlevelOne) {
  e2e::RunResult r = runBatch({"@echo off", "nosuchprogram arg", "echo next line runs"});
  EXPECT_NE(r.errors.find("nosuchprogram"), std::string::npos) << r.errors;
  EXPECT_EQ(r.output, "next line runs\r\n");
  EXPECT_EQ(r.status, 0);

  r = runBatch({"@echo off", "nosuchprogram"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors, "");

  r = runBatch({"@echo off", "echo a | more"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_NE(r.errors, "");
}

TEST_F(CmdprocAlone, MissingBatchFileGivesAMessageAndStatusOne) {
  e2e::RunResult r = e2e::runPiped(e2e::program("cmdproc"),
                                   {"/c", e2e::dosPath(dir / "absent.bat")},
                                   e2e::standardEnvironment(), dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("absent.bat"), std::string::npos) << r.errors;
  EXPECT_EQ(r.output, "");
}

}  // namespace
