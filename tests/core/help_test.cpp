// The help screens on whole command lines: the short screen, the long one
// with its three justified pages, and the pauses that only the console gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "startup_world.h"
#include "world.h"

namespace {

using startup_world::lines;
using startup_world::loggedInWork;
using world::Op;
using world::StdOutTarget;
using world::World;
using Lines = std::vector<std::string>;

// The eleven switch lines that close both help screens. Tests compare them whole, blanks included,
// so a change to the program's wording or spacing has to be made here as well. On the short screen
// they follow the banner and the by-line, which gives 2 + 11 = 13 lines.
const char* const kUsage[] = {
    " usage : VELDIN [drive:][path][filespec] [switches]",
    " /rs+ Recurse into Subdirectories, +/-",
    " /ck+ actually shell to execute temp.BAT, +/-",
    " /fc+ return code as file vs block fragmentation count, +/-",
    " /lsX list fragmentation report to X=filename vs STDOUT",
    " /poX build temp files in X=D:\\PATH",
    " /foX save temp.BAT as X=filename",
    " /coX save temp.CHK as X=filename",
    " /ow- OverWrite existing list/save files, +/-",
    " /h   short help screen",
    " /hh  long help screen",
};

// The last five of the third page's twelve lines, right under its seven lines of text. They aren't
// part of a paragraph, so the column checks further down don't cover them.
const char* const kExamples[] = {
    "      d:          search *.* from logged directory",
    "      d:\\dir\\     search *.* from \\DIR",
    "                  closing backslash indicates dir vs file",
    "      d:\\dir\\*.*  search file spec from \\DIR",
    "      *.*         search file spec from logged directory",
};

// Compared as a whole line, so the 29 leading blanks count too.
const std::string kPrompt = std::string(29, ' ') + "press any key to continue";
const std::string kBanner = "VELDIN : list fragmented files";

Lines usage() { return Lines(std::begin(kUsage), std::end(kUsage)); }

// Nothing checks the range, and running past the end is undefined. Callers therefore assert the
// number of lines first: an ASSERT stops the test, where an EXPECT would go on into the slice.
Lines slice(const Lines& all, size_t from, size_t count) {
  return Lines(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(from + count));
}

// The screen and key events, in order.
Lines screenAndKeys(const World& w) {
  // Tones and delays are events too and are dropped here. What is left keeps its order, so a key
  // can be placed against the lines around it.
  Lines seen;
  for (const std::string& event : w.events())
    if (event.rfind("out ", 0) == 0 || event.rfind("key ", 0) == 0) seen.push_back(event);
  return seen;
}

// GoogleTest builds a new fixture for each test, so keys, files and events don't leak from one
// test to another. Within a test the world carries over from run to run.
class Help : public ::testing::Test {
 protected:
  void SetUp() override { loggedInWork(w); }

  // Keeps the outcome as well as returning it, because expectNoWork() looks at the latest one and
  // means nothing before a run.
  world::Outcome run(const std::string& commandLine) {
    outcome = w.run(commandLine);
    return outcome;
  }

  // Help never gets as far as the work files or the verify run.
  void expectNoWork() {
    EXPECT_EQ(outcome.exitStatus, 0);
    // Holds only while the test itself puts nothing there; the redirected screens go to
    // C:\HELP.TXT, outside this directory.
    EXPECT_TRUE(w.list("C:\\WORK").empty());
    EXPECT_TRUE(w.executions().empty());
  }

  World w;
  world::Outcome outcome;
};

// ---- The short screen -------------------------------------------------------------

TEST_F(Help, ShortHelpIsTheBannerTheUsageAndTheSwitches) {
  w.pressKeys({'x'});
  run("/h");
  const Lines out = lines(outcome.console);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[0], kBanner);
  EXPECT_FALSE(out[1].empty());  // the by-line
  EXPECT_EQ(slice(out, 2, 11), usage());
  EXPECT_TRUE(startup_world::endsWith(outcome.console, "\r\n"));
  // The queued key is there to be left alone: a pause would have taken it and the count would be
  // 0.
  EXPECT_EQ(w.keysLeft(), 1u);  // no pause
  expectNoWork();
}

TEST_F(Help, AnUnknownSwitchBeepsAndShowsItsLineBeforeTheHelp) {
  run("/h /x");
  const Lines events = w.events();
  ASSERT_GE(events.size(), 6u);
  // The beep is three events, then comes the message, so the banner is the fifth. Each `out` event
  // compared here is one whole line with its CR LF.
  EXPECT_EQ(slice(events, 0, 5), (Lines{"sound 3000", "delay 100", "nosound",
                                        "out 204 : unknown switch /x\r\n",
                                        "out " + kBanner + "\r\n"}));
  const Lines out = lines(outcome.console);
  // One line more than the plain short help, so the switches start at index 3 instead of 2.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(slice(out, 3, 11), usage());
  expectNoWork();
}

TEST_F(Help, FollowsTheDirectoryErrorsAndStillEndsWithZero) {
  run("\\NODIR\\ /h");
  const Lines out = lines(outcome.console);
  // The error line and then the 13 lines of the short help: a bad directory doesn't keep the help
  // from being shown.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0], "213 : cannot find sub-dir \\NODIR - error 3");
  EXPECT_EQ(out[1], kBanner);
  expectNoWork();
}

TEST_F(Help, FollowsAFailedReadOfTheLoggedDirectory) {
  // The failure injected here is the one the message reports as error 152.
  w.failCall(Op::GetCurrentDir, 1, dos::kDriveNotReady);
  run("/h");
  EXPECT_EQ(lines(outcome.console)[0], "210 : cannot find logged sub-dir - error 152");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST_F(Help, RedirectedHelpGoesIntoTheFileWithout219) {
  w.setStdOut(StdOutTarget::File, "C:\\HELP.TXT");
  run("/h");
  const Lines file = lines(w.contents("C:\\HELP.TXT"));
  ASSERT_EQ(file.size(), 13u);
  EXPECT_EQ(file.back(), " /hh  long help screen");
  // Redirected output is moved, not copied: the whole screen is in the file and nothing is shown.
  EXPECT_EQ(outcome.console, "");
  expectNoWork();
}

// ---- The long screen ----------------------------------------------------------------

// Where the parts of the long help stand among its lines on the console.
constexpr size_t kPage1At = 3;    // banner, by-line, one blank
// Ten lines of page 1, then a pause of three lines (blank, prompt, blank): 3 + 10 + 3 = 16. The
// next two go on the same way to 37 and 52, and with the eleven switch lines the console holds 63.
// A line added to one page moves everything after it.
constexpr size_t kPage2At = kPage1At + 10 + 3;
constexpr size_t kPage3At = kPage2At + 18 + 3;
constexpr size_t kUsageAt = kPage3At + 12 + 3;

TEST_F(Help, LongHelpPausesAfterEachPageOnTheConsole) {
  // A function key (0 and its code) at the first pause is one press.
  w.pressKeys({0, 59, 'a', 0, 72});
  run("/hh");
  const Lines out = lines(outcome.console);
  ASSERT_EQ(out.size(), kUsageAt + 11);
  EXPECT_EQ(out[0], kBanner);
  EXPECT_EQ(out[2], " ");
  const Lines pause{" ", kPrompt, " "};
  EXPECT_EQ(slice(out, kPage2At - 3, 3), pause);
  EXPECT_EQ(slice(out, kPage3At - 3, 3), pause);
  EXPECT_EQ(slice(out, kUsageAt - 3, 3), pause);
  // 52 - 8 = 44: the five examples, then the three lines of the last pause.
  EXPECT_EQ(slice(out, kUsageAt - 8, 5), Lines(std::begin(kExamples), std::end(kExamples)));
  EXPECT_EQ(slice(out, kUsageAt, 11), usage());
  EXPECT_EQ(w.keysLeft(), 0u);
  expectNoWork();

  // Each wait comes after its prompt and before the blank line under it.
  const Lines seen = screenAndKeys(w);
  const std::string promptOut = "out " + kPrompt + "\r\n";
  std::vector<Lines> waits;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] != promptOut) continue;
    Lines wait;
    // Takes the key events right after the prompt and stops at the next screen line. A function
    // key gives two events, a letter one.
    for (size_t k = i + 1; k < seen.size() && seen[k].rfind("key ", 0) == 0; ++k) wait.push_back(seen[k]);
    // Guards the index below: a prompt with nothing after it would read past the end.
    ASSERT_LT(i + 1 + wait.size(), seen.size());
    EXPECT_EQ(seen[i + 1 + wait.size()], "out  \r\n");
    waits.push_back(wait);
  }
  // 'a' is 97. With one code read per pause the lists would be {0}, {59}, {97}, and 0 and 72 would
  // be left over.
  EXPECT_EQ(waits, (std::vector<Lines>{{"key 0", "key 59"}, {"key 97"}, {"key 0", "key 72"}}));
}

TEST_F(Help, AFunctionKeyAtTheFirstPauseDoesNotSkipTheSecond) {
  w.pressKeys({0, 59, 'a', 'b', 'c'});
  run("/hh");
  // If the first pause took the 0 alone, 59 would answer the second and 'a' the third, leaving two
  // keys instead of one.
  EXPECT_EQ(w.keysLeft(), 1u);  // three presses taken, 'c' left over
}

TEST_F(Help, LongHelpRedirectedRunsThroughWithoutWaiting) {
  w.setStdOut(StdOutTarget::File, "C:\\HELP.TXT");
  w.pressKeys({'a', 'b', 'c'});
  run("/hh");
  const Lines file = lines(w.contents("C:\\HELP.TXT"));
  // Each pause is one blank line: 2 + 1 + 10 + 1 + 18 + 1 + 12 + 1 + 11.
  ASSERT_EQ(file.size(), 57u);
  // 2 + 1 + 10 = 13 is the first pause, 13 + 1 + 18 = 32 the second and 32 + 1 + 12 = 45 the
  // third.
  EXPECT_EQ(file[13], " ");
  EXPECT_EQ(file[32], " ");
  EXPECT_EQ(file[45], " ");
  EXPECT_EQ(slice(file, 46, 11), usage());
  for (const std::string& line : file) EXPECT_NE(line, kPrompt);
  EXPECT_EQ(w.keysLeft(), 3u);
  expectNoWork();
}

TEST_F(Help, OnAPrinterNoPauseWaitsEither) {
  w.setStdOut(StdOutTarget::Printer);
  w.pressKeys({'a'});
  run("/hh");
  // The same 57 lines as in a file, so here too a pause shrinks to one blank line.
  EXPECT_EQ(lines(w.printer()).size(), 57u);
  EXPECT_EQ(w.keysLeft(), 1u);
}

TEST_F(Help, ShortAndLongTogetherAreTheLongHelp) {
  w.pressKeys({'a', 'b', 'c'});
  const std::string longAlone = run("/hh").console;
  // The run before has used up its three keys, one per pause, so each run gets three new ones.
  w.pressKeys({'a', 'b', 'c'});
  EXPECT_EQ(run("/h /hh").console, longAlone);
  w.pressKeys({'a', 'b', 'c'});
  EXPECT_EQ(run("/hh /h").console, longAlone);
}

// ---- The five paragraphs, set to 57 columns ---------------------------------------

struct Paragraph {
  size_t at;      // first line among the console lines
  size_t count;   // lines
};

class HelpParagraphs : public Help {
 protected:
  void SetUp() override {
    Help::SetUp();
    w.pressKeys({'a', 'b', 'c'});
    out = lines(run("/hh").console);
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can cut out
    // paragraphs without checking the count again.
    ASSERT_EQ(out.size(), kUsageAt + 11);
  }

  Lines paragraph(const Paragraph& p) const { return slice(out, p.at, p.count); }

  Lines out;
};

// By index: 3-7 and 8-12 on the first page, 16-24 and 25-33 on the second, 37-43 on the third.
// Keep the order, since the test of the last lines picks paragraphs by their place here.
const Paragraph kParagraphs[] = {
    {kPage1At, 5}, {kPage1At + 5, 5}, {kPage2At, 9}, {kPage2At + 9, 9}, {kPage3At, 7}};

// Splits at blanks only. A run of blanks counts as one gap, and blanks at either end give no empty
// word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

// The words of a line with one blank between them, its indent kept.
size_t setTight(const std::string& line) {
  // Example: "   a  bc" is 8 long but gives 3 + 1 + 1 + 2 = 7, as the second blank between the
  // words isn't counted.
  size_t width = line.rfind("   ", 0) == 0 ? 3 : 0;
  const std::vector<std::string> ws = words(line);
  for (size_t i = 0; i < ws.size(); ++i) width += ws[i].size() + (i > 0 ? 1 : 0);
  return width;
}

TEST_F(HelpParagraphs, EachParagraphBeginsWithThreeBlanksAndNoOtherLineDoes) {
  for (const Paragraph& p : kParagraphs) {
    const Lines text = paragraph(p);
    // The first non-blank must stand at index 3. Fewer blanks give a smaller index, four or more
    // give npos.
    EXPECT_EQ(text[0].substr(0, 4).find_first_not_of(' '), 3u) << text[0];
    for (size_t i = 1; i < text.size(); ++i) EXPECT_NE(text[i][0], ' ') << text[i];
  }
}

TEST_F(HelpParagraphs, EveryFullLineIsSpreadToExactly57Columns) {
  for (const Paragraph& p : kParagraphs) {
    const Lines text = paragraph(p);
    // Stops before the last line, which has no following line to take a word from.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      const std::string& line = text[i];
      EXPECT_EQ(line.size(), 57u) << line;
      EXPECT_NE(line.back(), ' ') << line;
      // Full: the next line's first word would not have fitted.
      EXPECT_GT(setTight(line) + 1 + words(text[i + 1])[0].size(), 57u) << line;
    }
  }
}

TEST_F(HelpParagraphs, LastLinesAreFilledWithBlanksExceptTheTwoShortOnes) {
  for (size_t n : {0u, 1u, 3u}) {
    const Paragraph& p = kParagraphs[n];
    const std::string last = out[p.at + p.count - 1];
    EXPECT_EQ(last.size(), 57u) << last;
    // Leaves the trailing blanks out of the length. What remains equals the tight width only if no
    // gap between the words was widened.
    EXPECT_EQ(last.find_last_not_of(' ') + 1, setTight(last)) << last;  // words set tight, then blanks
  }
  const std::string third = out[kParagraphs[2].at + kParagraphs[2].count - 1];
  // One column short of 57 and without a trailing blank, unlike the three last lines above.
  EXPECT_EQ(third.size(), 56u) << third;
  EXPECT_NE(third.back(), ' ');
  EXPECT_EQ(out[kParagraphs[4].at + kParagraphs[4].count - 1], "and/or file spec :");
}

TEST_F(HelpParagraphs, TheTextSaysWhatTheErrorlevelCarries) {
  std::string page1;
  for (size_t i = kPage1At; i < kPage1At + 10; ++i) {
    // Joining the words with one blank undoes the justification, so a phrase is found even when it
    // is spread out or broken over two lines.
    for (const std::string& word : words(out[i])) page1 += word + " ";
  }
  EXPECT_NE(page1.find("201 to 255"), std::string::npos) << page1;
  EXPECT_NE(page1.find("CHKDSK"), std::string::npos);
  EXPECT_NE(page1.find("defragmenter"), std::string::npos);
}

}  // namespace
