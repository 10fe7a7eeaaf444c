// The checked text channels: delivery on the console, buffering into a file,
// and the runtime stop after a failed operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "run/channel.h"
#include "run/console.h"
#include "world.h"

namespace {

using world::Op;
using world::StdOutTarget;
using world::World;

// The console is sampled inside the run, between the calls, because a look after the close could
// not tell an immediate write from a buffered one.
TEST(ChannelDelivery, EachWriteReachesTheConsoleAtOnce) {
  World w;
  std::string afterFirst;
  std::string afterSecond;
  w.runFunction([&] {
    attachStdOut(stdOut);
    put(stdOut, "building");
    afterFirst = w.console();
    put(stdOut, '-');
    afterSecond = w.console();
    putLine(stdOut, "done");
    closeChannel(stdOut);
  });
  EXPECT_EQ(afterFirst, "building");
  EXPECT_EQ(afterSecond, "building-");
  // The list pins the number of writes as well as the text: putLine sends its text and line end as
  // one write, and the close adds none since nothing is pending.
  EXPECT_EQ(w.consoleWrites(), (std::vector<std::string>{"building", "-", "done\r\n"}));
}

// No close here, so the text can only have arrived through the put itself.
TEST(ChannelDelivery, ACharacterDeviceGetsEachWriteAtOnce) {
  World w;
  w.setStdOut(StdOutTarget::Printer);
  std::string afterFirst;
  w.runFunction([&] {
    attachStdOut(stdOut);
    put(stdOut, "abc");
    afterFirst = w.printer();
  });
  EXPECT_EQ(afterFirst, "abc");
}

TEST(ChannelDelivery, AFileIsBufferedAndCompleteAfterTheClose) {
  World w;
  w.setStdOut(StdOutTarget::File, "C:\\OUT.TXT");
  // Long enough to force output before the close: 7 bytes for "first" and its line end plus 302
  // for this line make 309, of which 256 are out before the close and 53 wait for it.
  const std::string longLine(300, 'x');
  std::string afterShortWrite;
  std::string beforeClose;
  w.runFunction([&] {
    attachStdOut(stdOut);
    putLine(stdOut, "first");
    afterShortWrite = w.contents("C:\\OUT.TXT");
    putLine(stdOut, longLine.c_str());
    beforeClose = w.contents("C:\\OUT.TXT");
    closeChannel(stdOut);
  });
  const std::string all = "first\r\n" + longLine + "\r\n";
  EXPECT_EQ(afterShortWrite, "");
  // Only whole buffers have gone out before the close.
  EXPECT_EQ(beforeClose, all.substr(0, 256));
  EXPECT_EQ(w.contents("C:\\OUT.TXT"), all);
  EXPECT_EQ(w.console(), "");
}

// One stop and the line it must print; site and operation appear there as four hexadecimal digits
// each.
struct StopCase {
  uint16_t code;
  uint16_t site;
  uint16_t operation;
  // Without its line end, since the text also serves to name the case.
  const char* line;
};

class ChannelStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(ChannelStopTest, WritesTheStopLineAndEndsWithTheNumber) {
  World w;
  const StopCase& c = GetParam();
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    runtimeStop(c.code, c.site, c.operation);
  });
  EXPECT_EQ(outcome.console, std::string(c.line) + "\r\n");
  // Holds where dos::kRuntimeStopEndsWithItsNumber is set; elsewhere a code up to 200, such as 3,
  // ends with 250 instead.
  EXPECT_EQ(outcome.exitStatus, c.code & 0xFF);
  // A single event: the line is assembled first and goes out in one write, with nothing before or
  // after it.
  EXPECT_EQ(w.events(), (std::vector<std::string>{"out " + std::string(c.line) + "\r\n"}));
}

// Code 3 shows the padding to three digits, and 0xBEEF, with letters among its digits, shows upper
// case and the order from the highest digit down.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ChannelStopTest,
    ::testing::Values(StopCase{3, kSiteStdOut, kOpWrite, "Runtime error 003 at 0001:0002."},
                      StopCase{2, kSiteListing, kOpOpen, "Runtime error 002 at 0003:0001."},
                      StopCase{101, kSiteListFile, kOpLineEnd, "Runtime error 101 at 0004:0003."},
                      StopCase{202, kSiteWalk, 0xBEEF, "Runtime error 202 at 0005:BEEF."}),
    [](const auto& info) { return testnames::caseName(info.index, info.param.line); });

// The stop writes to the handle directly, past the channel's buffer, and ends the process without
// flushing it, so the line put before it never reaches the file.
TEST(ChannelStop, GoesToHandleOneAndLeavesWhatStdOutHeld) {
  World w;
  w.setStdOut(StdOutTarget::File, "C:\\OUT.TXT");
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    putLine(stdOut, "held in the buffer");
    runtimeStop(5, kSiteCommandFile, kOpClose);
  });
  EXPECT_EQ(outcome.exitStatus, 5);
  EXPECT_EQ(w.contents("C:\\OUT.TXT"), "Runtime error 005 at 0002:0006.\r\n");
}

TEST(ChannelStop, AFailedWriteOnTheConsoleStopsAtThatWrite) {
  World w;
  // Write 1 is "one" and write 2 its line end; the stop line is the third and gets through,
  // following "one" directly because the line end was lost.
  w.failCall(Op::Write, 2, dos::kGeneralFailure);
  bool reachedAfter = false;
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    put(stdOut, "one");
    endLine(stdOut);
    reachedAfter = true;
  });
  EXPECT_FALSE(reachedAfter);
  EXPECT_EQ(outcome.exitStatus, 162);
  EXPECT_EQ(outcome.console, "oneRuntime error 162 at 0001:0003.\r\n");
}

// Creating a file reports the same operation, 0001, as opening one.
TEST(ChannelStop, AListFileInAMissingDirectoryStopsWith003) {
  World w;
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listFile;
    createChecked(listFile, "C:\\NODIR\\LIST.TXT", kSiteListFile);
  });
  EXPECT_EQ(outcome.console, "Runtime error 003 at 0004:0001.\r\n");
  EXPECT_EQ(outcome.exitStatus, 3);
}

TEST(ChannelStop, AFullDiskUnderTheListFileStopsWith101) {
  World w;
  w.addDrive('D');
  w.setDriveCapacity('D', 100);
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listFile;
    createChecked(listFile, "D:\\LIST.TXT", kSiteListFile);
    // Each line takes 53 bytes with its line end, 1060 in all, so the buffer has to be written out
    // during the loop and the stop names the write (0002), not the close (0006).
    for (int i = 0; i < 20; ++i) putLine(listFile, "D:\\DIR\\FILE.EXT    Contains 3 non-contiguous blocks");
    closeChannel(listFile);
  });
  EXPECT_EQ(outcome.console, "Runtime error 101 at 0004:0002.\r\n");
  EXPECT_EQ(outcome.exitStatus, 101);
  // The part that fitted stays on the disk; a write that delivers fewer bytes than asked is what
  // stops the run.
  EXPECT_EQ(w.contents("D:\\LIST.TXT").size(), 100u);
}

TEST(ChannelStop, AFullDiskAtTheCloseStopsAtTheClose) {
  World w;
  w.addDrive('D');
  w.setDriveCapacity('D', 4);
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listFile;
    createChecked(listFile, "D:\\LIST.TXT", kSiteListFile);
    // These 23 bytes stay in the buffer, so the full disk is first met when the close writes them
    // out.
    putLine(listFile, "too long for the disk");
    closeChannel(listFile);
  });
  EXPECT_EQ(outcome.console, "Runtime error 101 at 0004:0006.\r\n");
}

TEST(ChannelReading, ReadsEveryByteAndTellsTheEnd) {
  World w;
  const std::string contents = std::string(200, 'a') + "\r\nlast";
  w.addFile("C:\\LISTING.CHK", contents);
  std::string got;
  char peeked = 0;
  bool endSeen = false;
  w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listing;
    openForReading(listing, "C:\\LISTING.CHK", kSiteListing);
    // Peeking must not consume: the loop below still has to deliver this first byte, or got would
    // lack one "a".
    peekByte(listing, &peeked);
    char c = 0;
    while (getByte(listing, &c)) got += c;
    // Asks once more after getByte has already reported the end, which must hold on a repeated
    // call.
    endSeen = !peekByte(listing, &c);
    closeChannel(listing);
  });
  EXPECT_EQ(peeked, 'a');
  EXPECT_EQ(got, contents);
  EXPECT_TRUE(endSeen);
  EXPECT_EQ(w.openHandles(), 0u);
}

TEST(ChannelReading, AMissingListingStopsWith002AtTheOpen) {
  World w;
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listing;
    openForReading(listing, "C:\\NONE.CHK", kSiteListing);
  });
  EXPECT_EQ(outcome.console, "Runtime error 002 at 0003:0001.\r\n");
  EXPECT_EQ(outcome.exitStatus, 2);
}

// The open succeeds here, so the stop carries the read's operation, 0004, unlike the missing
// file's 0001.
TEST(ChannelReading, AFailedReadStopsAtTheRead) {
  World w;
  w.addFile("C:\\LISTING.CHK", "text");
  w.failCall(Op::Read, 1, dos::kDriveNotReady);
  const world::Outcome outcome = w.runFunction([&] {
    attachStdOut(stdOut);
    TextChannel listing;
    openForReading(listing, "C:\\LISTING.CHK", kSiteListing);
    char c = 0;
    getByte(listing, &c);
  });
  EXPECT_EQ(outcome.console, "Runtime error 152 at 0003:0004.\r\n");
  EXPECT_EQ(outcome.exitStatus, 152);
}

}  // namespace
