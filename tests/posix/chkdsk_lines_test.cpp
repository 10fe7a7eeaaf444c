// The lines of the disk checker's report, as VELDIN's listing scan reads
// them: only a fragmented file's line has ':' as its second character.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "../../tools/chkdsk/reportlines.h"

namespace {

// Checks the report's text as a reader of the listing meets it. crlfLines cuts the text into lines
// and looksFragmented applies the scan's test to each, which must hold for a fragmented file's
// line and fail for summary and closing lines. Separate tests pin the exact wording and column
// width, and the sums that turn a statvfs into figures.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    // EXPECT_NE does not stop the function. Without this break, npos + 2 would wrap to 1 and the
    // loop would start over from there without end.
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

bool looksFragmented(const std::string& line) { return line.size() >= 2 && line[1] == ':'; }

TEST(ChkdskLines, SummaryShowsTheFiguresAndNoLineLooksLikeAFile) {
  // Only the formatting is tested, so the figures in a row need not agree with one another, as in
  // the last one.
  const chkdsk::VolumeFigures cases[] = {
      {0, 0, 0, 512, 0, 0},
      {270550614016ull, 16987787264ull, 85757464576ull, 4096, 66052396, 20937857},
      // Figures too wide for the column still start with a digit.
      {123456789012345678ull, 1, 2, 65536, 99999999999999ull, 3},
  };
  for (const chkdsk::VolumeFigures& f : cases) {
    std::string text = chkdsk::summaryLines(f);
    std::vector<std::string> lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 9u);
    for (const std::string& line : lines) {
      EXPECT_FALSE(looksFragmented(line)) << line;
      // An empty line is allowed, but its line[0] is the closing NUL, which would fail the test
      // below.
      if (!line.empty()) {
        EXPECT_TRUE(line[0] == ' ' || isdigit(static_cast<unsigned char>(line[0]))) << line;
      }
    }
    EXPECT_NE(text.find(std::to_string(f.totalBytes) + " bytes total disk space"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(f.usedBytes) + " bytes in use"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(f.availableBytes) + " bytes available on disk"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(f.unitBytes) + " bytes in each allocation unit"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(f.totalUnits) + " total allocation units on disk"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(f.availableUnits) + " available allocation units on disk"),
              std::string::npos);
  }
}

TEST(ChkdskLines, FiguresLineUpInOneColumn) {
  // Figures are set right in 14 columns: ten blanks before 4096, thirteen before 0. An 18-digit
  // figure overflows the column and then starts the line with a digit.
  EXPECT_EQ(chkdsk::figureLine(4096, "bytes in each allocation unit"),
            "          4096 bytes in each allocation unit\r\n");
  EXPECT_EQ(chkdsk::figureLine(0, "bytes in use"), "             0 bytes in use\r\n");
}

TEST(ChkdskLines, FiguresComeFromTheFileSystemsBlocks) {
  struct statvfs vfs {};
  vfs.f_bsize = 8192;
  // Differs from f_bsize so that the test shows which of the two is taken as the unit.
  vfs.f_frsize = 4096;
  vfs.f_blocks = 1000;
  vfs.f_bfree = 300;
  vfs.f_bavail = 250;   // 50 blocks kept for the superuser
  chkdsk::VolumeFigures f = chkdsk::figuresOf(vfs);
  EXPECT_EQ(f.unitBytes, 4096u);
  EXPECT_EQ(f.totalBytes, 1000u * 4096);
  // Used space is 1000 - 300 = 700 blocks, from f_bfree, while available space is the 250 of
  // f_bavail. The 50 reserved blocks are in neither, so the two do not add up to the total.
  EXPECT_EQ(f.usedBytes, 700u * 4096);
  EXPECT_EQ(f.availableBytes, 250u * 4096);
  EXPECT_EQ(f.totalUnits, 1000u);
  EXPECT_EQ(f.availableUnits, 250u);

  vfs.f_frsize = 0;   // a file system that reports only its block size
  EXPECT_EQ(chkdsk::figuresOf(vfs).unitBytes, 8192u);
}

TEST(ChkdskLines, FragmentedFileLineCarriesPathAndCount) {
  struct Case {
    const char* path;
    uint32_t pieces;
    const char* line;
  };
  // The scan takes the count from between "Contains " and " non-cont", at most 10 bytes, which is
  // just enough for the largest uint32_t, 4294967295.
  const Case cases[] = {
      {"C:\\tmp\\x\\FILE", 2, "C:\\tmp\\x\\FILE    Contains 2 non-contiguous blocks\r\n"},
      {"D:\\A~1B2C3D.TXT", 1234567, "D:\\A~1B2C3D.TXT    Contains 1234567 non-contiguous blocks\r\n"},
  };
  for (const Case& c : cases) {
    std::string line = chkdsk::fragmentedLine(c.path, c.pieces);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(looksFragmented(line));
  }
}

TEST(ChkdskLines, ClosingLinesAreNotFileLines) {
  // 4000000000 is beyond a signed 32-bit number, so a count handled as one would come out
  // negative.
  for (const std::string& text : {chkdsk::allContiguousLine(), chkdsk::notExaminedLine(1),
                                  chkdsk::notExaminedLine(4000000000u), chkdsk::directoryNotExaminedLine()}) {
    std::vector<std::string> lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(looksFragmented(lines[0])) << lines[0];
  }
  EXPECT_EQ(chkdsk::allContiguousLine(), "All specified file(s) are contiguous.\r\n");
}

}  // namespace
