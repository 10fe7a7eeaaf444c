// The in-memory DOS world behaves as DOS does where VELDIN's tests rely on
// it: search order and masks, device words, renames, drive states, planned
// faults and breaks, and its interpreter and disk checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "world.h"

namespace {

using world::Op;
using world::World;

// Every name a search for `pattern` with `mask` returns, or "error N".
std::vector<std::string> searchAll(World& w, const std::string& pattern, uint8_t mask) {
  // The list ends with the error that stopped the search, even after matches: the names and then
  // "error 18", or the error alone when the first call already fails.
  std::vector<std::string> found;
  w.runFunction([&] {
    dos::DirSearch search;
    dos::DosError e = dos::firstDirEntry(pattern.c_str(), mask, &search);
    while (e == 0) {
      found.push_back(search.name);
      e = dos::nextDirEntry(&search);
    }
    found.push_back("error " + std::to_string(e));
  });
  return found;
}

TEST(WorldSearch, ReturnsEntriesInOrderWithDotsFirstAndHonoursTheMask) {
  World w;
  w.addFile("C:\\W\\B.TXT");
  w.makeDir("C:\\W\\SUB");
  w.addFile("C:\\W\\HID.SYS", "", dos::kAttrHidden);
  w.addFile("C:\\W\\A.EXE", "", dos::kAttrReadOnly);
  w.makeDir("C:\\W\\SECRET", dos::kAttrDirectory | dos::kAttrHidden);
  w.addVolumeLabel('C', "DISK1");

  // Mask 0 finds plain files, the read-only A.EXE among them; 16 adds directories and the dot
  // entries, 63 adds hidden entries too, and 8 finds the volume label. The root has no dot
  // entries. A search that runs out gives 18, one without a match in an existing directory 2, and
  // a missing directory or drive 3.
  struct Case {
    std::string pattern;
    uint8_t mask;
    std::vector<std::string> expected;
  } cases[] = {
      {"C:\\W\\*.*", 0, {"B.TXT", "A.EXE", "error 18"}},
      {"C:\\W\\*.*", 16, {".", "..", "B.TXT", "SUB", "A.EXE", "error 18"}},
      {"C:\\W\\*.*", 63, {".", "..", "B.TXT", "SUB", "HID.SYS", "A.EXE", "SECRET", "error 18"}},
      {"C:\\W\\*.EXE", 63, {"A.EXE", "error 18"}},
      {"C:\\W\\*.COM", 63, {"error 2"}},
      {"C:\\W\\NONE\\*.*", 63, {"error 3"}},
      {"C:\\*.*", 16, {"W", "error 18"}},
      {"C:\\*.*", 8, {"DISK1", "error 18"}},
      {"Q:\\*.*", 63, {"error 3"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(searchAll(w, c.pattern, c.mask), c.expected) << c.pattern << " mask " << int(c.mask);
}

TEST(WorldSearch, SearchesStayIndependentWhileOthersRun) {
  World w;
  w.addFile("C:\\A\\1");
  w.addFile("C:\\A\\2");
  w.addFile("C:\\B\\3");
  std::string order;
  w.runFunction([&] {
    // Each search keeps its place in its own DirSearch, so a whole inner search must not move the
    // outer one: the outer finds 1, the inner 3, the outer 2 and the inner 3 again, which makes
    // "1323".
    dos::DirSearch outer, inner;
    for (dos::DosError e = dos::firstDirEntry("C:\\A\\*.*", 0, &outer); e == 0;
         e = dos::nextDirEntry(&outer)) {
      order += outer.name;
      for (dos::DosError f = dos::firstDirEntry("C:\\B\\*.*", 0, &inner); f == 0;
           f = dos::nextDirEntry(&inner))
        order += inner.name;
    }
  });
  EXPECT_EQ(order, "1323");
}

TEST(WorldSearch, ADriveThatIsNotReadyGives152) {
  World w;
  // The file makes drive D exist, so the 152 comes from the drive's state; an absent drive, like Q
  // above, gives 3.
  w.addFile("D:\\X");
  w.setDriveState('D', world::DriveState::NotReady);
  EXPECT_EQ(searchAll(w, "D:\\*.*", 63), std::vector<std::string>{"error 152"});
}

uint16_t deviceWordOf(World& w) {
  // Starts at 0, which matches none of the words expected below, so a run that sets nothing cannot
  // pass.
  uint16_t word = 0;
  w.runFunction([&] { dos::deviceInfo(dos::kStdOut, &word); });
  return word;
}

TEST(WorldDevices, StandardOutputCarriesTheDeviceWordOfItsTarget) {
  World w;
  w.makeDir("D:\\OUT");
  // The device words have bit 7 set. The word of a disk file has it clear and holds the drive
  // number in its low bits, counted from A as 0, so D gives 3.
  EXPECT_EQ(deviceWordOf(w), 0x80D3);
  w.setStdOut(world::StdOutTarget::Nul);
  EXPECT_EQ(deviceWordOf(w), 0x8084);
  w.setStdOut(world::StdOutTarget::Printer);
  EXPECT_EQ(deviceWordOf(w), 0x80A0);
  w.setStdOut(world::StdOutTarget::File, "D:\\OUT\\LOG.TXT");
  EXPECT_EQ(deviceWordOf(w), 3);  // a disk file on drive D
}

TEST(WorldDevices, DeviceNamesOpenFromAnyDirectory) {
  World w;
  w.makeDir("C:\\DEEP\\ER");
  // A bare word, lower case, a directory in front and an extension: no such files were added, so
  // an open that succeeds has recognised the device.
  for (const char* name : {"CON", "nul", "C:\\DEEP\\ER\\PRN", "NUL.TXT"}) {
    dos::DosError e = 99;
    w.runFunction([&] {
      dos::Handle h;
      e = dos::openRead(name, &h);
      if (e == 0) dos::closeHandle(h);
    });
    EXPECT_EQ(e, 0) << name;
  }
}

dos::DosError renamed(World& w, const char* from, const char* to) {
  dos::DosError e = 99;
  w.runFunction([&] { e = dos::renameFile(from, to); });
  return e;
}

TEST(WorldFiles, RenameNeverReplacesAndStaysOnOneDrive) {
  World w;
  w.addFile("C:\\W\\A", "a");
  w.addFile("C:\\W\\B", "b");
  // Drive D has to exist for the 17 below to stand for a rename across drives.
  w.addDrive('D');
  // Each refused rename leaves A in place for the next one to use, so the successful rename has to
  // come last. The refusals are 5 for a name already taken, 17 for another drive, 2 for a missing
  // source and 3 for a missing target directory.
  EXPECT_EQ(renamed(w, "C:\\W\\A", "C:\\W\\B"), 5);
  EXPECT_EQ(w.contents("C:\\W\\B"), "b");
  EXPECT_EQ(renamed(w, "C:\\W\\A", "D:\\A"), 17);
  EXPECT_EQ(renamed(w, "C:\\W\\NONE", "C:\\W\\C"), 2);
  EXPECT_EQ(renamed(w, "C:\\W\\A", "C:\\X\\A"), 3);
  EXPECT_EQ(renamed(w, "C:\\W\\A", "C:\\C"), 0);
  EXPECT_EQ(w.contents("C:\\C"), "a");
  EXPECT_FALSE(w.exists("C:\\W\\A"));
}

TEST(WorldFiles, DriveStatesAndCapacityShowInWrites) {
  World w;
  w.makeDir("D:\\");
  w.setDriveState('D', world::DriveState::WriteProtected);
  w.setDriveCapacity('E', 4);
  // Both start at values the test rejects, since protectedError must become 150 and fullError 0.
  dos::DosError protectedError = 0, fullError = 99;
  uint16_t written = 0;
  w.runFunction([&] {
    dos::Handle h;
    protectedError = dos::createFile("D:\\X", &h);
    fullError = dos::createFile("E:\\X", &h);
    // An empty file needs none of the 4 bytes, so the create succeeds and the shortage shows in
    // the count: 6 bytes asked for, 4 written.
    if (fullError == 0) dos::writeHandle(h, "123456", 6, &written);
  });
  EXPECT_EQ(protectedError, 150);
  EXPECT_EQ(fullError, 0);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(w.contents("E:\\X"), "1234");
}

TEST(WorldFiles, UniqueNamesAreFreshAndForeseeable) {
  World w;
  w.makeDir("C:\\W");
  // Asked before the run, because the first createUnique takes this name and the second must get
  // another.
  std::string expected = w.nextUniqueName("C:\\W");
  char first[80] = {}, second[80] = {};
  w.runFunction([&] {
    dos::Handle h;
    dos::createUnique("C:\\W", first, sizeof first, &h);
    // The trailing backslash names the same directory. The first handle is overwritten without
    // being closed, so both files stay open and openHandles gives 2.
    dos::createUnique("C:\\W\\", second, sizeof second, &h);
  });
  EXPECT_EQ(std::string(first), "C:\\W\\" + expected);
  EXPECT_NE(std::string(first), std::string(second));
  EXPECT_EQ(std::string(first).size(), std::string("C:\\W\\").size() + 8);
  EXPECT_EQ(w.list("C:\\W").size(), 2u);
  EXPECT_EQ(w.openHandles(), 2u);
}

TEST(WorldFaults, APlannedFaultHitsTheNthCallOnceOrFromThenOn) {
  for (bool persistent : {false, true}) {
    // A new world for each round, so that calls are counted from the start again.
    World w;
    w.makeDir("C:\\W");
    // The second of four calls fails with 152; the third and fourth succeed again after a single
    // fault and fail as well under a persistent one.
    w.failCall(Op::GetAttributes, 2, 152, persistent);
    std::vector<dos::DosError> results;
    w.runFunction([&] {
      for (int i = 0; i < 4; ++i) {
        uint8_t a;
        results.push_back(dos::getAttributes("C:\\W", &a));
      }
    });
    std::vector<dos::DosError> expected = persistent ? std::vector<dos::DosError>{0, 152, 152, 152}
                                                     : std::vector<dos::DosError>{0, 152, 0, 0};
    EXPECT_EQ(results, expected) << (persistent ? "persistent" : "once");
  }
}

TEST(WorldFaults, ABreakEndsTheRunAtThatCallWith255) {
  World w;
  w.breakOnCall(Op::Write, 2);
  int writes = 0;
  world::Outcome outcome = w.runFunction([&] {
    uint16_t n;
    for (int i = 0; i < 5; ++i) {
      // The second write does not return: the break leaves the loop there, so writes stays at 1
      // and the console holds one "x".
      dos::writeHandle(dos::kStdOut, "x", 1, &n);
      ++writes;
    }
  });
  EXPECT_TRUE(outcome.brokenOff);
  EXPECT_EQ(outcome.exitStatus, 255);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(outcome.console, "x");
}

TEST(WorldFaults, TheHandleLimitGivesTooManyOpenFiles) {
  World w;
  w.addFile("C:\\A");
  // A DOS program starts with five standard handles, so a limit of 6 leaves room for one file. The
  // first open is not closed, and the second finds no handle left.
  w.setHandleLimit(6);
  dos::DosError first = 99, second = 99;
  w.runFunction([&] {
    dos::Handle h;
    first = dos::openRead("C:\\A", &h);
    second = dos::openRead("C:\\A", &h);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 4);
}

TEST(WorldPrograms, TheInterpreterCarriesOutACommandFileWithTheChecker) {
  World w;
  w.addProgram("C:\\DOS\\CHKDSK.COM", world::diskChecker());
  w.addProgram("C:\\COMMAND.COM", world::commandInterpreter());
  w.setEnv("PATH", "C:\\DOS");
  // The 3 is the number of pieces the file lies in, which the checker reports below; WHOLE.DAT is
  // added without it and counts as contiguous.
  w.addFile("C:\\W\\FRAG.DAT", "data", dos::kAttrArchive, 3);
  w.addFile("C:\\W\\WHOLE.DAT", "data");
  w.addFile("C:\\W\\RUN.BAT",
            "echo off\r\n"
            "echo on screen\r\n"
            "echo initialize > C:\\W\\LST\r\n"
            "echo #1  C:\\W\\ >> C:\\W\\LST\r\n"
            "chkdsk C:\\W\\*.DAT >> C:\\W\\LST\r\n");
  uint16_t exitWord = 99;
  w.runFunction([&] {
    dos::execute("C:\\COMMAND.COM", " /c C:\\W\\RUN.BAT");
    exitWord = dos::lastExitCode();
  });
  EXPECT_EQ(exitWord, 0);
  EXPECT_EQ(w.console(), "on screen\r\n");
  std::string listing = w.contents("C:\\W\\LST");
  // The two lines take 12 and 11 characters with their line ends, 23 together. The blank before
  // each redirection sign is not written.
  EXPECT_EQ(listing.substr(0, 23), "initialize\r\n#1  C:\\W\\\r\n");
  EXPECT_NE(listing.find("\r\nC:\\W\\FRAG.DAT    Contains 3 non-contiguous blocks\r\n"),
            std::string::npos);
  EXPECT_EQ(listing.find("WHOLE"), std::string::npos);
  // Only the fragmented file's line has ':' as its second character.
  size_t colonLines = 0;
  // The progress line has its colon further on, after "#1  C", so it is not counted.
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find("\r\n", start);
    if (end - start >= 2 && listing[start + 1] == ':') ++colonLines;
    start = end + 2;
  }
  EXPECT_EQ(colonLines, 1u);
  // The first execution is the interpreter, the second the checker it found through PATH. The name
  // keeps the case typed in the command file, and the tail keeps its leading blank but not the
  // redirection.
  ASSERT_EQ(w.executions().size(), 2u);
  EXPECT_EQ(w.executions()[1].program, "C:\\DOS\\chkdsk.COM");
  EXPECT_EQ(w.executions()[1].tail, " C:\\W\\*.DAT");
  EXPECT_FALSE(w.executions()[1].byVeldin);
}

TEST(WorldPrograms, TheCheckerSaysWhenAllFilesAreContiguousAndFailsOnABadPath) {
  World w;
  w.addProgram("C:\\CHKDSK.COM", world::diskChecker());
  w.addFile("C:\\W\\A.DAT", "data");
  w.makeDir("C:\\OUT");
  uint16_t good = 99, bad = 99;
  w.runFunction([&] {
    dos::execute("C:\\CHKDSK.COM", " C:\\W\\*.*");
    // Read before the next execute, which sets the exit code anew.
    good = dos::lastExitCode();
    dos::execute("C:\\CHKDSK.COM", " C:\\NOWHERE\\*.*");
    bad = dos::lastExitCode();
  });
  EXPECT_EQ(good, 0);
  EXPECT_EQ(bad, 255);
  EXPECT_NE(w.console().find("All specified file(s) are contiguous"), std::string::npos);
}

}  // namespace
