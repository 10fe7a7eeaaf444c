// The switch parser: keys, signs and values, one command line per case.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "casename.h"
#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "run/console.h"
#include "world.h"

namespace {

using world::World;

// What one run of the switch parser leaves behind: a copy of the global settings, exit status and
// run flag, and the text on the console. The tests read this copy rather than the globals.
struct Parsed {
  RunSettings settings{};
  std::string console;
  uint16_t exitStatus = 0;
  bool runOk = true;
};

// Every "/" parameter of the command line through the switch parser.
Parsed parse(const std::string& commandLine) {
  // Each call gets a world of its own, so console text from one case cannot show up in another.
  World w;
  Parsed parsed;
  w.runFunction(
      [&] {
        attachStdOut(stdOut);
        // The settings are globals that outlive a case, so they go back to their start values
        // before parsing; after it, this call would wipe out what the switches had set.
        setInitialValues();
        parseSwitches();
        parsed.settings = settings;
        parsed.exitStatus = exitStatus;
        parsed.runOk = runOk;
      },
      commandLine);
  parsed.console = w.console();
  return parsed;
}

// One accepted command line. `holds` looks only at the settings the case is about, and `what`
// serves both as the failure text and as the source of the test's name.
struct SwitchCase {
  const char* commandLine;
  std::function<bool(const RunSettings&)> holds;
  const char* what;
};

class SwitchesTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchesTest, SetsItsSettingSilently) {
  const Parsed p = parse(GetParam().commandLine);
  EXPECT_TRUE(GetParam().holds(p.settings)) << GetParam().commandLine << ": " << GetParam().what;
  // An unknown switch would print a 204 line, so an empty console shows that every key in the case
  // was recognised.
  EXPECT_EQ(p.console, "");
  EXPECT_TRUE(p.runOk);
}

// Many cases first move a setting away from its default, so that the last switch has something to
// change. In "/rs- /rs", recurse starts true, the first switch makes it false and the second true
// again; "/rs" alone would pass even if it did nothing. The defaults decide which sign counts: rs,
// ck and fc are on unless "-" follows the key, ow is off unless "+" follows.
const SwitchCase kSwitchCases[] = {
    {"/rs-", [](const RunSettings& s) { return !s.recurse; }, "recurse off"},
    {"/rs- /rs", [](const RunSettings& s) { return s.recurse; }, "no sign sets true"},
    {"/rs- /rs+", [](const RunSettings& s) { return s.recurse; }, "last one decides"},
    {"/rs- /rsx", [](const RunSettings& s) { return s.recurse; }, "any sign but - sets true"},
    {"/ck-", [](const RunSettings& s) { return !s.runBatch; }, "runBatch off"},
    {"/ck-x", [](const RunSettings& s) { return !s.runBatch; }, "only the fourth character is the sign"},
    {"/fc-", [](const RunSettings& s) { return !s.countFiles; }, "count blocks"},
    {"/fc- /fc", [](const RunSettings& s) { return s.countFiles; }, "no sign counts files"},
    {"/ow+", [](const RunSettings& s) { return s.overwrite; }, "overwrite on"},
    {"/ow+ /ow", [](const RunSettings& s) { return !s.overwrite; }, "no sign sets ow false"},
    {"/ow+ /owx", [](const RunSettings& s) { return !s.overwrite; }, "only + sets ow"},
    {"/ow+ /ow-", [](const RunSettings& s) { return !s.overwrite; }, "- clears ow"},
    {"/lsA /lsB", [](const RunSettings& s) { return s.listName.equals("B"); }, "last value wins"},
    {"/lsA /ls", [](const RunSettings& s) { return s.listName.empty(); }, "empty value clears"},
    {"/lsMiXeD.TxT", [](const RunSettings& s) { return s.listName.equals("MiXeD.TxT"); }, "value as typed"},
    {"/ls+x", [](const RunSettings& s) { return s.listName.equals("+x"); }, "a sign is part of a value"},
    {"/foC:\\KEEP.BAT", [](const RunSettings& s) { return s.keepBatchAs.equals("C:\\KEEP.BAT"); }, "fo"},
    {"/coKEEP.CHK", [](const RunSettings& s) { return s.keepListingAs.equals("KEEP.CHK"); }, "co"},
    {"/poD:\\TMP\\", [](const RunSettings& s) { return s.workDir.equals("D:\\TMP\\"); }, "po keeps its backslash"},
    {"/fo /co /po", [](const RunSettings& s) {
       // A key with nothing after it is still a known switch: it stores an empty value and reports
       // nothing.
       return s.keepBatchAs.empty() && s.keepListingAs.empty() && s.workDir.empty();
     }, "empty values"},
    {"/h", [](const RunSettings& s) { return s.shortHelp && !s.longHelp; }, "short help"},
    {"/hh", [](const RunSettings& s) { return s.longHelp && !s.shortHelp; }, "long help"},
    {"/hhh", [](const RunSettings& s) { return s.longHelp; }, "the key is hh"},
    {"/h /hh", [](const RunSettings& s) { return s.shortHelp && s.longHelp; }, "help flags only set"},
    {"\t/rs-\x01/ck-", [](const RunSettings& s) { return !s.recurse && !s.runBatch; }, "control characters separate"},
    {"", [](const RunSettings& s) {
       // With no switches to parse, these are the values that setInitialValues() stored.
       return s.recurse && s.runBatch && s.countFiles && !s.overwrite && !s.shortHelp && !s.longHelp;
     }, "defaults"},
};

INSTANTIATE_TEST_SUITE_P(Keys, SwitchesTest, ::testing::ValuesIn(kSwitchCases),
    [](const auto& info) { return testnames::caseName(info.index, info.param.what); });

// A command line with at least one unknown switch, and the whole console text expected for it, CR
// LF included.
struct UnknownCase {
  const char* commandLine;
  const char* console;
};

class SwitchesUnknownTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(SwitchesUnknownTest, Reports204WithTheWholeArgument) {
  const Parsed p = parse(GetParam().commandLine);
  EXPECT_EQ(p.console, GetParam().console);
  EXPECT_EQ(p.exitStatus, 204);
  EXPECT_FALSE(p.runOk);
}

// Keys are case-sensitive, so "/RS-" is unknown although "/rs-" is not. "/h" takes nothing after
// it, which makes "/h+" and "/hx" unknown, while "/hhh" above passes as hh. Each unknown switch
// gets its own line, in command-line order, and the valid "/rs-" between two of them adds none.
INSTANTIATE_TEST_SUITE_P(
    Keys, SwitchesUnknownTest,
    ::testing::Values(UnknownCase{"/RS-", "204 : unknown switch /RS-\r\n"},
                      UnknownCase{"/h+", "204 : unknown switch /h+\r\n"},
                      UnknownCase{"/hx", "204 : unknown switch /hx\r\n"},
                      UnknownCase{"/", "204 : unknown switch /\r\n"},
                      UnknownCase{"/x /rs- /Y", "204 : unknown switch /x\r\n204 : unknown switch /Y\r\n"}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.commandLine); });

// The switches after the unknown one still take effect, and their success does not reset the exit
// status.
TEST(Switches, AnUnknownSwitchDoesNotStopTheOthers) {
  const Parsed p = parse("/x /ck- /lsOUT");
  EXPECT_FALSE(p.settings.runBatch);
  EXPECT_TRUE(p.settings.listName.equals("OUT"));
  EXPECT_EQ(p.exitStatus, 204);
}

// Runs the whole of startUp() instead of parseSwitches() alone. The file specification must still
// be "*.*" afterwards, which shows that "/ck-" in first place was not taken for one.
TEST(Switches, TheFirstParameterIsASwitchLikeAnyOther) {
  World w;
  RunSettings seen{};
  w.runFunction(
      [&] {
        attachStdOut(stdOut);
        startUp();
        seen = settings;
      },
      "/ck- /h");
  EXPECT_FALSE(seen.runBatch);
  EXPECT_TRUE(seen.shortHelp);
  EXPECT_STREQ(seen.fileSpec.c_str(), "*.*");
}

}  // namespace
