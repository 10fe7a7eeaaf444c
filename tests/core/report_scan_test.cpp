// The listing scan on its own: a listing on the drive, the scan, then the
// echoed lines, the list file and the two totals.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "casename.h"
#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "report/report.h"
#include "run/console.h"
#include "run/totals.h"
#include "workfiles/workfiles.h"
#include "world/world.h"

namespace {

// The listing's full name in all scans except those that name a work file in TMP or test a missing
// listing. It lies in the directory the helpers make current, so relative names can lead to it as
// well.
const char* const kListing = "C:\\WORK\\LST.CHK";

// What one scan leaves behind. The totals are 16 bits wide like the ones they are copied from, so
// expected values above 65535 have to be given wrapped.
struct Scan {
  world::Outcome outcome;
  uint16_t files = 0;
  uint16_t blocks = 0;
};

// Scans `listing` as the run does after the command file, with the report
// going to `listName` (the console when empty).
Scan scan(world::World& w, const std::string& listing, const std::string& listName = "",
          uint16_t blocksBefore = 0) {
  // Has to be on the drive before the run starts, because the scan opens it by name.
  w.addFile(kListing, listing);
  w.setCurrentDir("C:\\WORK");
  Scan result;
  result.outcome = w.runFunction([&] {
    // Comes first, so that the names and the block count set below are the ones the scan finds.
    // The totals are globals, and each scan needs this fresh start.
    setInitialValues();
    attachStdOut(stdOut);
    listingFileName.assign(kListing);
    settings.listName.assign(listName.c_str());
    // Stands for blocks counted earlier: the scan adds to this number instead of starting at 0,
    // which the wrap test uses.
    runTotals.blockCount = blocksBefore;
    scanListing();
  });
  // Read after the run has ended, so the totals are also copied when the scan stopped with a
  // runtime error.
  result.files = runTotals.fileCount;
  result.blocks = runTotals.blockCount;
  return result;
}

// One listing and everything the scan should make of it. The name also becomes the test's name
// with all but letters and digits removed, so two names must still differ after that.
struct ScanCase {
  const char* name;
  std::string listing;
  std::string echoed;   // what reaches the console
  uint16_t files;
  uint16_t blocks;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// In these cases a line is taken when its second character is a colon: "D:" counts, ":" and "X"
// don't. Without "Contains " the block text starts at the ninth character, so "C:\ABCDE12
// non-contiguous" gives 12. The signed case adds 10 - 3 + 31 = 38. Of 00000655401 the first ten
// digits give 65540, which adds 65540 - 65536 = 4. With 124 Qs the CR is byte 128 and the LF byte
// 129; with 125 the Ctrl-Z is byte 129. With 252 Xs the first marker starts at character 256, past
// the 255 that are used.
const ScanCase kScanCases[] = {
    {"one fragmented file",
     "C:\\DIR\\FILE.EXT    Contains 3 non-contiguous blocks\r\n",
     "C:\\DIR\\FILE.EXT    Contains 3 non-contiguous blocks\r\n", 1, 3},
    {"lines of the command file and of the checker are passed over",
     "initialize C:\\WORK\\LST.CHK\r\n#1  C:\\WORK\\\r\nVolume DATA created\r\n"
     "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n   1024 bytes total\r\n",
     "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n", 1, 2},
    {"a bare path has no markers and adds nothing",
     "D:\\DIR\\FILE.EXT\r\n", "D:\\DIR\\FILE.EXT\r\n", 1, 0},
    {"\"Contains \" without \" non-cont\" adds nothing",
     "C:\\F    Contains 7 blocks\r\n", "C:\\F    Contains 7 blocks\r\n", 1, 0},
    {"\" non-cont\" without \"Contains \" takes the text from the ninth character",
     "C:\\ABCDE12 non-contiguous\r\n", "C:\\ABCDE12 non-contiguous\r\n", 1, 12},
    {"\" non-cont\" before the ninth character leaves no block text",
     "C:\\X non-contiguous\r\n", "C:\\X non-contiguous\r\n", 1, 0},
    {"markers match exactly, capitals included",
     "C:\\F    contains 4 non-contiguous\r\nC:\\G    Contains 4 Non-contiguous\r\n",
     "C:\\F    contains 4 non-contiguous\r\nC:\\G    Contains 4 Non-contiguous\r\n", 2, 0},
    {"a blank before the number is skipped",
     "C:\\F    Contains  5 non-contiguous blocks\r\n",
     "C:\\F    Contains  5 non-contiguous blocks\r\n", 1, 5},
    {"a blank after the number makes it no number",
     "C:\\F    Contains 5  non-contiguous blocks\r\n",
     "C:\\F    Contains 5  non-contiguous blocks\r\n", 1, 0},
    {"signs and hexadecimal",
     "C:\\A Contains +10 non-cont\r\nC:\\B Contains -3 non-cont\r\nC:\\C Contains $1F non-cont\r\n",
     "C:\\A Contains +10 non-cont\r\nC:\\B Contains -3 non-cont\r\nC:\\C Contains $1F non-cont\r\n",
     3, 38},
    {"more than ten digits: the first ten count",
     "C:\\A Contains 00000655401 non-cont\r\n", "C:\\A Contains 00000655401 non-cont\r\n", 1, 4},
    {"ten digits beyond a signed 32-bit number add nothing",
     "C:\\A Contains 9999999999 non-cont\r\n", "C:\\A Contains 9999999999 non-cont\r\n", 1, 0},
    {"ten digits within 32 bits add their low 16 bits",
     "C:\\A Contains 1234567890 non-cont\r\n", "C:\\A Contains 1234567890 non-cont\r\n", 1,
     static_cast<uint16_t>(1234567890u & 0xFFFFu)},
    {"nothing after a Ctrl-Z is read, the part of its line before it is",
     "C:\\A Contains 2 non-cont\r\nC:\\B Contains 4 non-cont\x1Atail\r\nC:\\C Contains 8 non-cont\r\n",
     "C:\\A Contains 2 non-cont\r\nC:\\B Contains 4 non-cont\r\n", 2, 6},
    {"a Ctrl-Z at the start of a line ends the listing",
     "C:\\A Contains 2 non-cont\r\n\x1A" "C:\\C Contains 8 non-cont\r\n",
     "C:\\A Contains 2 non-cont\r\n", 1, 2},
    {"LF alone is part of the line: one line up to the CR",
     "C:\\A Contains 2 non-cont\nC:\\B Contains 3 non-cont\n\r\n",
     "C:\\A Contains 2 non-cont\nC:\\B Contains 3 non-cont\n\r\n", 1, 2},
    {"CR alone ends a line",
     "C:\\A Contains 1 non-cont\rC:\\B Contains 2 non-cont\r",
     "C:\\A Contains 1 non-cont\r\nC:\\B Contains 2 non-cont\r\n", 2, 3},
    {"an LF after a CR LF starts the next line",
     "x\r\n\nC:\\A Contains 9 non-cont\r\n", "", 0, 0},
    {"the last line is read without a line end",
     "C:\\Z Contains 5 non-cont", "C:\\Z Contains 5 non-cont\r\n", 1, 5},
    {"empty and one-character lines never count",
     "\r\n:\r\nX\r\nD:\r\n", "D:\r\n", 1, 0},
    {"an empty listing", "", "", 0, 0},
    {"a line end split between two reads of the listing",
     "C:\\" + repeat('Q', 124) + "\r\nC:\\N Contains 1 non-cont\r\n",
     "C:\\" + repeat('Q', 124) + "\r\nC:\\N Contains 1 non-cont\r\n", 2, 1},
    {"a Ctrl-Z just after a read of the listing ends it",
     "C:\\" + repeat('Q', 125) + "\x1A" "C:\\N Contains 1 non-cont\r\n", "C:\\" + repeat('Q', 125) + "\r\n", 1, 0},
    {"300 characters: the first 255 are used, the rest of the line is skipped",
     "C:\\" + repeat('X', 252) + "Contains 9 non-contiguous" + repeat('Y', 20) + "\r\n" +
         "C:\\N    Contains 1 non-contiguous blocks\r\n",
     "C:\\" + repeat('X', 252) + "\r\n" + "C:\\N    Contains 1 non-contiguous blocks\r\n", 2, 1},
    {"300 characters with the markers within the first 255",
     "C:\\F Contains 6 non-contiguous" + repeat('Z', 270) + "\r\n",
     "C:\\F Contains 6 non-contiguous" + repeat('Z', 225) + "\r\n", 1, 6},
    {"a marker cut by the 255th character is not found",
     "C:\\F Contains 6" + repeat(' ', 240) + " non-contiguous\r\n",
     "C:\\F Contains 6" + repeat(' ', 240) + "\r\n", 1, 0},
};

class ScanTable : public testing::TestWithParam<ScanCase> {};

// Each case runs in a world of its own with no list file named, so the taken lines go to the
// console and can be compared byte for byte.
TEST_P(ScanTable, EchoesFragmentedLinesAndTotalsThem) {
  const ScanCase& c = GetParam();
  world::World w;
  const Scan result = scan(w, c.listing);
  // -1 marks a function that came back by itself; a runtime error would leave its own number here,
  // such as 2 for a missing listing.
  EXPECT_EQ(result.outcome.exitStatus, -1) << "the scan returns";
  EXPECT_EQ(result.outcome.console, c.echoed);
  EXPECT_EQ(result.files, c.files);
  EXPECT_EQ(result.blocks, c.blocks);
  EXPECT_EQ(w.contents(kListing), c.listing) << "the scan leaves the listing as it was";
  // The listing must be closed again when the scan returns.
  EXPECT_EQ(w.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Listing, ScanTable, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so blanks, quotes and commas are dropped. The cast matters because
                           // isalnum is undefined for a negative char.
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The run's own work files, under the names the run holds them by.
struct WorkFiles {
  // May be relative or in other capitals, as long as it leads to one of the files
  // scanWithWorkFiles() puts on the drive.
  const char* commandFile = "C:\\WORK\\CMD.BAT";
  const char* listing = kListing;
  bool trueNameFails = false;   // the system cannot complete the names
};

// Like scan(), but with the command file's name set too, so the scan can recognise lines about
// both work files. The report goes to the console.
Scan scanWithWorkFiles(world::World& w, const std::string& listing, const WorkFiles& names) {
  w.addFile("C:\\WORK\\CMD.BAT", "echo off\r\n");
  w.addFile("C:\\WORK\\TMP\\CMD.BAT", "echo off\r\n");
  // The same text stands in TMP and in C:\WORK, so the scan reads the same lines whichever of the
  // two the listing's name leads to.
  w.addFile("C:\\WORK\\TMP\\LST.CHK", listing);
  // Armed before the run, so it is the scan's own request for the full names that fails.
  if (names.trueNameFails) w.failCall(world::Op::TrueName, 1, dos::kPathNotFound, true);
  w.addFile(kListing, listing);
  // The base for names such as TMP\CMD.BAT and c:lst.chk: they become full names only together
  // with this directory.
  w.setCurrentDir("C:\\WORK");
  Scan result;
  result.outcome = w.runFunction([&] {
    setInitialValues();
    attachStdOut(stdOut);
    commandFileName.assign(names.commandFile);
    listingFileName.assign(names.listing);
    scanListing();
  });
  result.files = runTotals.fileCount;
  result.blocks = runTotals.blockCount;
  return result;
}

// One user file between the two work files. With the work files left out it makes 1 file and 2
// blocks; with all lines counted, 3 files and 3 + 2 + 4 = 9 blocks.
const char* const kAboutWorkFiles =
    "C:\\WORK\\CMD.BAT    Contains 3 non-contiguous blocks\r\n"
    "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n"
    "C:\\WORK\\LST.CHK    Contains 4 non-contiguous blocks\r\n";

// The checker's lines about the run's two work files are the run's own:
// neither echoed nor counted.
TEST(ScanWorkFiles, LinesAboutTheWorkFilesAreNeitherEchoedNorCounted) {
  world::World w;
  const Scan result = scanWithWorkFiles(w, kAboutWorkFiles, {});
  EXPECT_EQ(result.outcome.console, "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n");
  EXPECT_EQ(result.files, 1);
  EXPECT_EQ(result.blocks, 2);
}

// Work files named relative to the current directory (/poTMP), or in
// other capitals, are known by the full names the checker gives them.
TEST(ScanWorkFiles, WorkFilesAreKnownByTheirFullNames) {
  // The listing is part of the case because the lines must carry the full names: a run working in
  // TMP has its files reported under C:\WORK\TMP.
  struct Case {
    WorkFiles names;
    const char* listing;
  };
  // Relative to the current directory, then lower case and a drive without a path, then names with
  // ".." and "." in them and one without a drive. All have to be completed before they match the
  // checker's lines.
  const Case cases[] = {
      {{"TMP\\CMD.BAT", "TMP\\LST.CHK"},
       "C:\\WORK\\TMP\\CMD.BAT    Contains 3 non-contiguous blocks\r\n"
       "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n"
       "C:\\WORK\\TMP\\LST.CHK    Contains 4 non-contiguous blocks\r\n"},
      {{"c:\\work\\cmd.bat", "c:lst.chk"}, kAboutWorkFiles},
      {{"C:\\WORK\\TMP\\..\\CMD.BAT", "\\WORK\\.\\LST.CHK"}, kAboutWorkFiles},
  };
  for (const Case& c : cases) {
    // A new world for each case, so no file or console output of the case before is left in it.
    world::World w;
    const Scan result = scanWithWorkFiles(w, c.listing, c.names);
    EXPECT_EQ(result.outcome.console, "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n")
        << c.names.commandFile;
    EXPECT_EQ(result.files, 1) << c.names.commandFile;
    EXPECT_EQ(result.blocks, 2) << c.names.commandFile;
  }
}

// Only a path that is a work file's whole name, ended by a blank or by the
// line's end, is one: a longer name beginning the same way is the user's.
TEST(ScanWorkFiles, ANameThatOnlyBeginsLikeAWorkFilesIsTheUsers) {
  world::World w;
  // Two names run on past a work file's, and one stops a letter before its end: all three stay.
  // The bare LST.CHK line is ended by the line's end and is the only one dropped.
  const Scan result = scanWithWorkFiles(w,
                                        "C:\\WORK\\LST.CHK2    Contains 2 non-contiguous blocks\r\n"
                                        "C:\\WORK\\CMD.BATS    Contains 5 non-contiguous blocks\r\n"
                                        "C:\\WORK\\LST.CHK\r\n"
                                        "C:\\WORK\\LST.CH    Contains 7 non-contiguous blocks\r\n",
                                        {});
  EXPECT_EQ(result.outcome.console,
            "C:\\WORK\\LST.CHK2    Contains 2 non-contiguous blocks\r\n"
            "C:\\WORK\\CMD.BATS    Contains 5 non-contiguous blocks\r\n"
            "C:\\WORK\\LST.CH    Contains 7 non-contiguous blocks\r\n");
  EXPECT_EQ(result.files, 3);
  // 2 + 5 + 7; the dropped line had no block count, so only the file count of 3 and the echo show
  // that it is gone.
  EXPECT_EQ(result.blocks, 14);
}

// Without the system's full names nothing can be told apart: every line
// counts, as the checker wrote it.
TEST(ScanWorkFiles, WithoutFullNamesEveryLineCounts) {
  world::World w;
  WorkFiles names;
  names.trueNameFails = true;
  const Scan result = scanWithWorkFiles(w, kAboutWorkFiles, names);
  EXPECT_EQ(result.outcome.console, kAboutWorkFiles);
  EXPECT_EQ(result.files, 3);
  // 3 + 2 + 4: the lines about the two work files are in the total this time.
  EXPECT_EQ(result.blocks, 9);
}

// The total is kept modulo 65536: 65535 + 5 = 65540 becomes 4, and 1 - 3 = -2 becomes 65534. A
// negative number in the listing is really subtracted and not turned into 0.
TEST(Scan, BlockCountWrapsBothWays) {
  {
    world::World w;
    EXPECT_EQ(scan(w, "C:\\A Contains 5 non-cont\r\n", "", 65535).blocks, 4);
  }
  {
    world::World w;
    EXPECT_EQ(scan(w, "C:\\A Contains -3 non-cont\r\n", "", 1).blocks, 65534);
  }
}

TEST(Scan, FileCountWraps) {
  world::World w;
  std::string listing;
  // "C:" is enough for a line to count. 65537 of them go once round the 16 bits and leave 1; with
  // a list file named, none of them reaches the console.
  for (int i = 0; i < 65537; ++i) listing += "C:\r\n";
  EXPECT_EQ(scan(w, listing, "C:\\WORK\\FRAG.LST").files, 1);
}

TEST(Scan, ListFileHoldsOnlyTheFragmentedLines) {
  world::World w;
  // A longer old file would show through if the scan wrote over its start or added to its end
  // instead of emptying it first.
  w.addFile("C:\\WORK\\FRAG.LST", "old contents that must go\r\n");
  const Scan result =
      scan(w,
           "initialize C:\\WORK\\LST.CHK\r\n#1  C:\\WORK\\\r\n"
           "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\nsummary line\r\n"
           "C:\\WORK\\B.DAT    Contains 5 non-contiguous blocks\r\n",
           "C:\\WORK\\FRAG.LST");
  EXPECT_EQ(result.outcome.console, "") << "nothing is echoed to the console";
  // Neither the command file's lines nor the summary line get in, and the order is that of the
  // listing.
  EXPECT_EQ(w.contents("C:\\WORK\\FRAG.LST"),
            "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n"
            "C:\\WORK\\B.DAT    Contains 5 non-contiguous blocks\r\n");
  EXPECT_EQ(result.files, 2);
  EXPECT_EQ(result.blocks, 7);
  EXPECT_EQ(w.openHandles(), 0u);
}

TEST(Scan, EmptyListingWithListFileLeavesItEmpty) {
  world::World w;
  const Scan result = scan(w, "", "C:\\WORK\\FRAG.LST");
  // The list file is created even though no line goes into it, so a run without fragmented files
  // still leaves one.
  EXPECT_TRUE(w.exists("C:\\WORK\\FRAG.LST"));
  EXPECT_EQ(w.contents("C:\\WORK\\FRAG.LST"), "");
  EXPECT_EQ(result.outcome.console, "");
  EXPECT_EQ(result.files, 0);
  EXPECT_EQ(result.blocks, 0);
}

TEST(Scan, ListFileInMissingDirectoryStopsWith003) {
  world::World w;
  const Scan result = scan(w, "C:\\A Contains 1 non-cont\r\n", "C:\\NOWHERE\\FRAG.LST");
  // The list file can't be created, so the run stops with the error's number as its exit status.
  // The message is compared whole, address included, and nothing has been echoed before it.
  EXPECT_EQ(result.outcome.console, "Runtime error 003 at 0004:0001.\r\n");
  EXPECT_EQ(result.outcome.exitStatus, 3);
}

TEST(Scan, MissingListingStopsWith002) {
  world::World w;
  // Set up by hand and not through scan(), which would put a listing on the drive.
  w.setCurrentDir("C:\\");
  const world::Outcome outcome = w.runFunction([] {
    setInitialValues();
    attachStdOut(stdOut);
    listingFileName.assign("C:\\GONE.CHK");
    scanListing();
  });
  // The address differs from that of a list file that can't be created, so the two failures can be
  // told apart by more than the error number.
  EXPECT_EQ(outcome.console, "Runtime error 002 at 0003:0001.\r\n");
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(Scan, FullListFileDiskStopsWith101) {
  world::World w;
  w.addDrive('E');
  // Room for ten bytes, less than the one report line needs, so the write fails partway.
  w.setDriveCapacity('E', 10);
  const Scan result =
      scan(w, "C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n", "E:\\FRAG.LST");
  EXPECT_EQ(result.outcome.exitStatus, 101);
  // Only the start of the message is compared. The part of the address after the colon may change
  // without breaking this test.
  EXPECT_EQ(result.outcome.console.rfind("Runtime error 101 at 0004:", 0), 0u)
      << result.outcome.console;
  EXPECT_EQ(w.contents("E:\\FRAG.LST").size(), 10u) << "what fit is left on the disk";
}

TEST(Scan, FailedReadOfListingStops) {
  world::World w;
  // The listing opens, but the first read from it fails. The scan must stop there with 152 and not
  // take the failure for an empty listing.
  w.failCall(world::Op::Read, 1, dos::kDriveNotReady);
  const Scan result = scan(w, "C:\\A Contains 1 non-cont\r\n");
  EXPECT_EQ(result.outcome.console, "Runtime error 152 at 0003:0005.\r\n");
  EXPECT_EQ(result.outcome.exitStatus, 152);
}

// The value is the full signed 32-bit result, before it is cut down to 16 bits for the total.
struct BlockTextCase {
  const char* text;
  int32_t value;
};

// Leading blanks are skipped, but a tab isn't, and a blank after the number spoils it. One sign
// may come first, then digits or "$" with hex digits in either case. Hex may fill all 32 bits, so
// $FFFFFFFF is -1, while decimal ends at 2147483647 and one more gives 0. No number at all gives 0
// as well, so the result can't tell a wrong text from a real zero. 0000065540 stays 65540 here.
const BlockTextCase kBlockTexts[] = {
    {"", 0},          {"5", 5},           {"  5", 5},            {" -5", -5},
    {"5 ", 0},        {"+7", 7},          {"-3", -3},            {"- 3", 0},
    {"+", 0},         {"-", 0},           {"$", 0},              {"-$", 0},
    {"$1F", 31},      {"$1f", 31},        {"-$10", -16},         {"+$a", 10},
    {"$G", 0},        {"$FFFFFFFF", -1},  {"$7FFFFFFF", 2147483647},
    {"$100000000", 0},                    {"2147483647", 2147483647},
    {"2147483648", 0}, {"9999999999", 0}, {"0000065540", 65540}, {"12a", 0},
    {"0x10", 0},      {"1.5", 0},         {"\t5", 0},            {"--5", 0},
    {"007", 7},
};

TEST(BlockText, ConvertsLikeTheTable) {
  for (const BlockTextCase& c : kBlockTexts) {
    // Ten characters are enough for each text in the table; the longest, such as $100000000, fill
    // it.
    Text<10> text;
    text.assign(c.text);
    EXPECT_EQ(convertBlockText(text), c.value) << "block text \"" << c.text << "\"";
  }
}

// Where the interpreter's exit code does not carry the checker's, the
// listing is believed only with every directory's report there, not empty,
// and closed where this build's checker began it.
struct ReportEndsCase {
  const char* name;
  std::vector<std::string> lines;   // the listing's lines, in order
  uint16_t dirCount;                // directories the walk wrote lines for
  uint16_t firstShort;              // the answer: 0 when every report is whole
};

// A report that opens must also close, each with the exact line: "CHKDSK report complete." doesn't
// close one. An opening counts only right after the "#" line, so after "Volume X" it is ordinary
// text and the answer is 0. Where no report opens, one line is enough, but an opening line cut
// short is not. The first gap wins: with #1 unclosed and #2 whole the answer is 1. With #1 whole
// and three directories walked it is 2, and the same when #3 follows #1.
const ReportEndsCase kReportEndsCases[] = {
    {"every report begun and closed",
     {"initialize X", "#1  A:\\", "CHKDSK report begins", "  1 bytes", "CHKDSK report complete", "#2  A:\\SUB\\",
      "CHKDSK report begins", "A:\\SUB\\F.DAT    Contains 2 non-contiguous blocks", "CHKDSK report complete"}, 2, 0},
    {"the last report cut mid-line", {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete", "#2  A:\\SUB\\",
                                      "CHKDSK report begins", "A:\\SUB\\F.D"}, 2, 2},
    {"the only report cut short", {"#1  A:\\", "CHKDSK report begins", "  1 bytes", "A:\\F.DAT    Cont"}, 1, 1},
    {"the only report cut in its opening line", {"#1  A:\\", "CHKDSK rep"}, 1, 1},
    {"a report cut in the middle of the listing",
     {"#1  A:\\", "CHKDSK report begins", "  1 bytes", "#2  A:\\SUB\\", "CHKDSK report begins",
      "CHKDSK report complete"}, 2, 1},
    {"the last directories never reached the listing",
     {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete"}, 3, 2},
    {"a directory left out between two", {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete", "#3  A:\\B\\",
                                          "CHKDSK report begins", "CHKDSK report complete"}, 3, 2},
    {"a progress line cut after its number",
     {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete", "#2"}, 2, 2},
    {"an empty listing", {}, 1, 1},
    {"the closing line with more after it is another line",
     {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete."}, 1, 1},
    {"a checker that begins no report: every report there",
     {"#1  A:\\", "Volume X", "#2  A:\\SUB\\", "A:\\SUB\\F.DAT    Contains 2 non-contiguous blocks"}, 2, 0},
    {"a checker that begins no report: an empty report", {"#1  A:\\", "Volume X", "#2  A:\\SUB\\"}, 2, 2},
    {"a checker that begins no report: a directory left out", {"#1  A:\\", "Volume X", "#3  A:\\B\\", "Volume X"}, 3, 2},
    {"a line that only holds the opening text later is no opening",
     {"#1  A:\\", "Volume X", "CHKDSK report begins"}, 1, 0},
    {"an empty report, then whole ones", {"#1  A:\\", "CHKDSK report begins", "CHKDSK report complete",
                                         "#2  A:\\B\\", "#3  A:\\C\\", "CHKDSK report begins", "Volume X",
                                         "CHKDSK report complete"}, 3, 2},
};

class ReportEndsTable : public testing::TestWithParam<ReportEndsCase> {};

TEST_P(ReportEndsTable, FindsTheFirstDirectoryWithoutAWholeReport) {
  const ReportEndsCase& c = GetParam();
  // Carries what is known so far from line to line, so each listing needs a new one.
  ReportEnds ends;
  for (const std::string& text : c.lines) {
    LineText line;
    line.assign(text.c_str());
    // Must see the lines in listing order: what a line means depends on the "#" line and the
    // opening before it.
    noteReportEnd(ends, line);
  }
  // Asked only after the last line. The walk's count has to be passed in because the listing can't
  // show that directories are missing at its end.
  EXPECT_EQ(firstShortReport(ends, c.dirCount), c.firstShort);
}

INSTANTIATE_TEST_SUITE_P(Listing, ReportEndsTable, testing::ValuesIn(kReportEndsCases),
                         [](const testing::TestParamInfo<ReportEndsCase>& info) {
                           // The index goes in with the text, so the helper has more than the
                           // wording to build the test's name from.
                           return testnames::caseName(info.index, info.param.name);
                         });

}  // namespace
