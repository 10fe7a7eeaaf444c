// The error reporter and the console test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "run/console.h"
#include "world.h"

namespace {

using world::StdOutTarget;
using world::World;

LineText text(const std::string& s) {
  LineText t;
  t.assign(s.c_str());
  return t;
}

TEST(ConsoleReportError, BeepsThenWritesTheNumberedLine) {
  World w;
  // Starts as the opposite of the expected value, so the check below passes only if reportError
  // really cleared runOk.
  bool okAfter = true;
  uint16_t statusAfter = 0;
  const world::Outcome outcome = w.runFunction([&] {
    // The reporter is called without the program's start-up, so the test itself attaches the
    // output and sets the two globals that reportError changes.
    attachStdOut(stdOut);
    runOk = true;
    exitStatus = 0;
    reportError(kErrUnknownSwitch, text("unknown switch /x"));
    okAfter = runOk;
    statusAfter = exitStatus;
  });

  EXPECT_EQ(outcome.exitStatus, -1);  // reporting never ends the program
  // The events are kept in order: the sound is switched off again before the line is written.
  EXPECT_EQ(w.events(), (std::vector<std::string>{
                            "sound 3000", "delay 100", "nosound",
                            "out 204 : unknown switch /x\r\n"}));
  EXPECT_FALSE(okAfter);
  EXPECT_EQ(statusAfter, 204);
}

TEST(ConsoleReportError, TwoErrorsGiveTwoBeepsAndKeepTheSecondNumber) {
  World w;
  uint16_t statusAfter = 0;
  w.runFunction([&] {
    attachStdOut(stdOut);
    runOk = true;
    exitStatus = 0;
    reportError(kErrUnknownSwitch, text("unknown switch /x"));
    // The second report replaces 204 with 213, so the exit status ends up naming the last error,
    // not the first.
    reportError(kErrSearchRoot, text("cannot find sub-dir \\NO - error 3"));
    statusAfter = exitStatus;
  });

  EXPECT_EQ(w.events(), (std::vector<std::string>{
                            "sound 3000", "delay 100", "nosound",
                            "out 204 : unknown switch /x\r\n",
                            "sound 3000", "delay 100", "nosound",
                            "out 213 : cannot find sub-dir \\NO - error 3\r\n"}));
  EXPECT_EQ(statusAfter, 213);
}

TEST(ConsoleReportError, ALongTextIsCutTo255Characters) {
  World w;
  // The change of letter at 250 makes the cut visible: 255 characters keep all the a's and exactly
  // five b's. The "240 : " in front is not counted in the 255.
  const std::string longText = std::string(250, 'a') + std::string(50, 'b');
  w.runFunction([&] {
    attachStdOut(stdOut);
    reportError(kErrDelete, text(longText));
  });
  EXPECT_EQ(w.console(), "240 : " + longText.substr(0, 255) + "\r\n");
}

TEST(ConsoleReportError, ALineThatCannotBeWrittenStopsTheRun) {
  World w;
  w.setStdOut(StdOutTarget::File, "C:\\OUT.TXT");
  // With no room on the drive the report itself seems to succeed, as the line is still buffered;
  // the write fails when the channel is closed.
  w.setDriveCapacity('C', 0);
  // The line goes out at the close of stdOut; the full disk stops the run.
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    reportError(kErrUnknownSwitch, text("unknown switch /x"));
    closeChannel(stdOut);
  });
  // 101 is the stop for a full disk. It replaces the 204 that reportError had set.
  EXPECT_EQ(outcome.exitStatus, 101);
}

// Names of the StdOutTarget values, in their order.
constexpr const char* kTargetNames[] = {"console", "file", "nul", "printer"};

struct ConsoleCase {
  StdOutTarget target;
  const char* file;
  bool console;
};

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, OnlyTheConsoleIsTheConsole) {
  World w;
  // Needed by the row that sends the output to B:\OUT.TXT; the other rows ignore the drive.
  w.addDrive('B');
  w.setStdOut(GetParam().target, GetParam().file);
  // Begins with the wrong answer, so the test cannot pass unless isConsole was called and gave the
  // right one.
  bool answer = !GetParam().console;
  w.runFunction([&] {
    attachStdOut(stdOut);
    answer = isConsole(stdOut);
  });
  EXPECT_EQ(answer, GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Targets, ConsoleTest,
                         ::testing::Values(ConsoleCase{StdOutTarget::Console, "", true},
                                           ConsoleCase{StdOutTarget::File, "C:\\OUT.TXT", false},
                                           ConsoleCase{StdOutTarget::File, "B:\\OUT.TXT", false},
                                           ConsoleCase{StdOutTarget::Nul, "", false},
                                           ConsoleCase{StdOutTarget::Printer, "", false}),
    [](const auto& info) {
      // The enum value serves as the index, so a target added or moved in StdOutTarget needs the
      // same change in kTargetNames.
      const char* target = kTargetNames[static_cast<int>(info.param.target)];
      // The text holds blanks, colons and backslashes, which GoogleTest does not accept in a test
      // name, so it goes through caseName first.
      return testnames::caseName(info.index, std::string(target) + " " + info.param.file);
    });

}  // namespace
