// The settings record: defaults, the logged directory and the first
// parameter.
#include <gtest/gtest.h>

#include <string>

#include "casename.h"
#include "cmdline/settings.h"
#include "run/console.h"
#include "run/totals.h"
#include "startup_world.h"
#include "walk/walk.h"
#include "workfiles/workfiles.h"
#include "world.h"

namespace {

using world::Op;
using world::World;

// Start-up on a world logged in at D:\WORK; the settings as it left them.
RunSettings startUpAt(World& w, const std::string& commandLine) {
  // The order matters: the directory needs its drive, and has to exist before it can be made
  // current. Afterwards D: is the logged drive, so a parameter without a drive is resolved against
  // D:\WORK.
  w.addDrive('D');
  w.makeDir("D:\\WORK");
  w.setCurrentDir("D:\\WORK");
  RunSettings seen{};
  // Only start-up runs here, without the verify run, the walk or the totals, so the console holds
  // nothing but what start-up itself writes.
  w.runFunction(
      [&] {
        // Start-up reports errors such as 210 through stdOut, and tests read them back with
        // console(), so the output has to be attached first.
        attachStdOut(stdOut);
        startUp();
        // `settings` is a program-wide record, so it is copied as soon as start-up has filled it
        // and the test can examine it after the run.
        seen = settings;
      },
      commandLine);
  return seen;
}

TEST(SettingsDefaults, NoParametersLeaveEveryDefault) {
  World w;
  const RunSettings s = startUpAt(w, "");
  EXPECT_TRUE(s.recurse);
  EXPECT_TRUE(s.runBatch);
  EXPECT_TRUE(s.countFiles);
  EXPECT_FALSE(s.overwrite);
  EXPECT_FALSE(s.shortHelp);
  EXPECT_FALSE(s.longHelp);
  EXPECT_STREQ(s.listName.c_str(), "");
  EXPECT_STREQ(s.keepBatchAs.c_str(), "");
  EXPECT_STREQ(s.keepListingAs.c_str(), "");
  EXPECT_STREQ(s.loggedDir.c_str(), "D:\\WORK");
  EXPECT_STREQ(s.searchRoot.c_str(), "D:\\WORK");
  EXPECT_STREQ(s.fileSpec.c_str(), "*.*");
  EXPECT_STREQ(s.verifyTarget.c_str(), "");
}

TEST(SettingsDefaults, EveryProgramWideRecordStartsAfresh) {
  World w;
  // Each local starts with a value the test does not accept, so a check passes only if the lambda
  // really ran and copied out what start-up had set.
  uint16_t dirs = 1, files = 1, blocks = 1, step = 1;
  uint8_t glyph = 0;
  bool ok = false;
  bool spinnerShown = true;
  uint16_t status = 1;
  std::string commandName = "x", listingName = "x";
  w.runFunction(
      [&] {
        attachStdOut(stdOut);
        // Leftovers that start-up must not trust.
        runTotals = RunTotals{7, 8, 9};
        spinner = Spinner{3, 0, true};
        runOk = false;
        exitStatus = 99;
        commandFileName.assign("old");
        listingFileName.assign("old");
        startUp();
        // The records are read inside the run, straight after start-up, before anything else can
        // change them.
        dirs = runTotals.dirCount;
        files = runTotals.fileCount;
        blocks = runTotals.blockCount;
        step = spinner.spinnerStep;
        glyph = spinner.spinnerGlyph;
        spinnerShown = spinner.shown;
        ok = runOk;
        status = exitStatus;
        commandName = commandFileName.c_str();
        listingName = listingFileName.c_str();
      },
      "/h");
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(glyph, 0xE9);
  EXPECT_FALSE(spinnerShown) << "the walk decides where the spinner goes";
  EXPECT_TRUE(ok);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(commandName, "");  // /h stops start-up before the work files
  EXPECT_EQ(listingName, "");
}

TEST(SettingsLoggedDir, AFailedReadReports210AndSearchesFromDot) {
  World w;
  // Only the first read of the current directory fails. Start-up reports it with the DOS error,
  // 152, leaves loggedDir empty and falls back to "." as the search root.
  w.failCall(Op::GetCurrentDir, 1, dos::kDriveNotReady);
  const RunSettings s = startUpAt(w, "");
  EXPECT_EQ(w.console(), "210 : cannot find logged sub-dir - error 152\r\n");
  EXPECT_STREQ(s.loggedDir.c_str(), "");
  EXPECT_STREQ(s.searchRoot.c_str(), ".");
}

TEST(SettingsLoggedDir, AFailedReadEndsTheRunWith210) {
  World w;
  startup_world::loggedInWork(w);
  w.failCall(Op::GetCurrentDir, 1, dos::kDriveNotReady);
  // In a complete run the same failure is final: the 210 line is all the console shows, with no
  // verify run heading and no totals after it.
  const world::Outcome outcome = w.run("");
  EXPECT_EQ(outcome.exitStatus, 210);
  EXPECT_EQ(outcome.console, "210 : cannot find logged sub-dir - error 152\r\n");
  EXPECT_EQ(w.currentDir('C'), "C:\\WORK");  // returning to "" changed nothing
}

struct FirstParameterCase {
  const char* parameter;
  const char* searchRoot;
  const char* fileSpec;
  // The directory part of the parameter with its closing "\" or ":". If it starts with a drive, no
  // more than three characters of it remain: "d:\dir\" gives "d:\" and "d:dir\" gives "d:d". It is
  // empty where the parameter names no directory or drive.
  const char* verifyTarget;
};

class SettingsFirstParameter : public ::testing::TestWithParam<FirstParameterCase> {};

TEST_P(SettingsFirstParameter, NamesTheSearch) {
  World w;
  const FirstParameterCase& c = GetParam();
  const RunSettings s = startUpAt(w, c.parameter);
  EXPECT_STREQ(s.searchRoot.c_str(), c.searchRoot) << c.parameter;
  EXPECT_STREQ(s.fileSpec.c_str(), c.fileSpec) << c.parameter;
  EXPECT_STREQ(s.verifyTarget.c_str(), c.verifyTarget) << c.parameter;
}

// The file spec is what follows the last "\" or the drive's colon. A name without an extension
// gets ".*", and an overlong one is cut to eight and three characters: "verylongname.text" becomes
// "verylong.tex". The search root is the directory part less its closing "\", so "\" alone gives
// an empty root. "d:\dir" without a closing "\" is read as the name "dir" in "d:".
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFirstParameter,
    ::testing::Values(FirstParameterCase{"/rs-", "D:\\WORK", "*.*", ""},
                      FirstParameterCase{"*.*", "D:\\WORK", "*.*", ""},
                      FirstParameterCase{"*.txt", "D:\\WORK", "*.txt", ""},
                      FirstParameterCase{"report", "D:\\WORK", "report.*", ""},
                      FirstParameterCase{"verylongname.text", "D:\\WORK", "verylong.tex", ""},
                      FirstParameterCase{"a.b.c", "D:\\WORK", "a.b.c", ""},
                      FirstParameterCase{"\\", "", "*.*", "\\"},
                      FirstParameterCase{"\\dir\\", "\\dir", "*.*", "\\dir\\"},
                      FirstParameterCase{"dir\\", "dir", "*.*", "dir\\"},
                      FirstParameterCase{"..\\", "..", "*.*", "..\\"},
                      FirstParameterCase{"d:\\", "d:", "*.*", "d:\\"},
                      FirstParameterCase{"d:\\dir\\", "d:\\dir", "*.*", "d:\\"},
                      FirstParameterCase{"d:\\dir\\*.*", "d:\\dir", "*.*", "d:\\"},
                      FirstParameterCase{"d:\\dir", "d:", "dir.*", "d:\\"},
                      FirstParameterCase{"d:dir\\", "d:dir", "*.*", "d:d"},
                      // A bare drive searches that drive's current directory,
                      // named in full once start-up has checked it.
                      FirstParameterCase{"d:", "D:\\WORK", "*.*", "d:"},
                      FirstParameterCase{"d:*.txt", "D:\\WORK", "*.txt", "d:"},
                      FirstParameterCase{"verylongname", "D:\\WORK", "verylong.*", ""},
                      FirstParameterCase{"x.longext", "D:\\WORK", "x.lon", ""}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.parameter); });

TEST(SettingsFirstParameter, IsCutTo79CharactersBeforeTheSplit) {
  World w;
  // 83 characters: the cut at 79 leaves "ab" of the name "ab.txt".
  const std::string directory = "\\" + std::string(75, 'p');
  // The directory is 76 characters long, so the cut at 79 keeps it, the "\" and "ab". The
  // extension is lost before the split, which is why the file spec becomes "ab.*" and not
  // "ab.txt".
  const RunSettings s = startUpAt(w, directory + "\\ab.txt");
  // The directory part is cut to 67, its 67th character dropped.
  EXPECT_STREQ(s.searchRoot.c_str(), directory.substr(0, 66).c_str());
  EXPECT_STREQ(s.fileSpec.c_str(), "ab.*");
  EXPECT_STREQ(s.verifyTarget.c_str(), directory.substr(0, 67).c_str());
}

// A file spec typed without "*" or "?" names a file, though its pattern
// may end with one; a directory, a bare drive or a switch names none.
TEST(SettingsFirstParameter, TellsWhetherAFileIsNamed) {
  const std::pair<const char*, bool> cases[] = {
      {"report", true},   {"report.txt", true}, {".txt", true},     {"d:\\dir", true}, {"dir\\a.b.c", true},
      {"*.*", false},     {"rep*", false},      {"report.t?t", false}, {"dir\\", false}, {"\\", false},
      {"d:", false},      {"d:*.txt", false},   {"/rs-", false},    {"", false}};
  for (const auto& [parameter, names] : cases) {
    // A new world for each parameter, because startUpAt adds the drive and the directory itself.
    World w;
    EXPECT_EQ(startUpAt(w, parameter).namesFile, names) << parameter;
  }
}

TEST(SettingsFirstParameter, OnlyTheFirstParameterNamesTheSearch) {
  World w;
  // The first parameter is a switch here, so the search keeps its defaults and the later "*.txt"
  // is not taken as a file spec. Switches, by contrast, are obeyed in any of the positions tried
  // here: /rs- works as the first parameter and as the third.
  const RunSettings afterSwitch = startUpAt(w, "/rs- *.txt");
  EXPECT_STREQ(afterSwitch.fileSpec.c_str(), "*.*");
  EXPECT_FALSE(afterSwitch.recurse);

  World v;
  const RunSettings withExtra = startUpAt(v, "*.txt extra /rs-");
  EXPECT_STREQ(withExtra.fileSpec.c_str(), "*.txt");
  EXPECT_FALSE(withExtra.recurse);
  EXPECT_EQ(v.console().find("extra"), std::string::npos);  // ignored silently
}

}  // namespace
