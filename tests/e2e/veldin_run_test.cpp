// VELDIN itself on a pseudo-terminal over temporary trees of real files:
// what a complete run shows, the switches that keep or redirect its
// results, and the runs that it refuses or cannot finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::fileLine;
using e2e::isFileLine;
using e2e::lines;

const char kVerifyHeading[] = "shell to verify disk structure";
const char kBuildHeading[] = "building CHKDSK command file:";
const char kRunHeading[] = "shell to run batch command file - do NOT interrupt";
const char kRunDone[] = "batch command file complete";
const char kScanHeading[] = "searching for fragmented file names from CHKDSK";

size_t indexOf(const std::vector<std::string>& all, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < all.size(); ++i)
    if (all[i] == line) return i;
  return all.size();
}

size_t indexOfPrefix(const std::vector<std::string>& all, const std::string& prefix) {
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].rfind(prefix, 0) == 0) return i;
  return all.size();
}

unsigned blocksOf(const std::string& line) {
  size_t at = line.find("    Contains ");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(line.substr(at + 13)));
}

// What the exit rule makes of the file and block totals by default.
int fileCountStatus(size_t files, unsigned blocks) {
  return blocks > 200 ? 200 : static_cast<int>(files);
}

// A run's console split into the parts that the run sequence prints.
struct Screen {
  std::vector<std::string> all;          // every line, bells taken out
  std::vector<std::string> verify;       // after the verify heading, up to the build line
  std::string build;                     // the building line with spinner and counts
  std::vector<std::string> interpreter;  // what the command file showed
  std::vector<std::string> found;        // after the scan heading, up to the totals
  std::vector<std::string> totals;       // the last two lines
};

Screen screenOf(const std::string& output) {
  Screen s;
  s.all = lines(e2e::withoutBells(output));
  const std::vector<std::string>& all = s.all;
  size_t build = indexOfPrefix(all, kBuildHeading);
  size_t verify = indexOf(all, kVerifyHeading);
  if (verify < build) s.verify.assign(all.begin() + verify + 1, all.begin() + build);
  if (build < all.size()) s.build = all[build];
  size_t run = indexOf(all, kRunHeading, build);
  size_t done = indexOf(all, kRunDone, build);
  if (run < done && done < all.size()) s.interpreter.assign(all.begin() + run + 1, all.begin() + done);
  size_t scan = indexOf(all, kScanHeading, build);
  if (all.size() >= 2) {
    s.totals.assign(all.end() - 2, all.end());
    if (scan + 1 < all.size() - 2) s.found.assign(all.begin() + scan + 1, all.end() - 2);
  }
  return s;
}

std::vector<std::string> totalLines(size_t files, unsigned blocks) {
  return {"fragmentation file  count = " + std::to_string(files),
          "fragmentation block count = " + std::to_string(blocks)};
}

class VeldinRun : public ::testing::Test {
 protected:
  e2e::RunResult veldin(const std::vector<std::string>& args,
                        const e2e::Environment& env = e2e::standardEnvironment()) {
    return e2e::runOnTerminal(e2e::program("veldin"), args, env, dir.path());
  }

  std::string root() const { return e2e::dosPath(dir.path()) + "\\"; }

  e2e::TempDir dir;
};

// The whole road of a default run: verify run, command file, child run,
// the fragmented files echoed in walk order, totals and the exit status.
TEST_F(VeldinRun, DefaultRunEchoesFragmentedFilesAndCountsThem) {
  e2e::makeDir(dir / "sub");
  std::string a = dir / "a.dat", b = dir / "b.dat";
  std::string c = dir / "sub/c.dat", d = dir / "sub/d.dat";
  if (std::string why = e2e::makeFragmented({a, b, c, d}); !why.empty()) GTEST_SKIP() << why;
  e2e::writeFile(dir / "small.txt", "contiguous\r\n");
  e2e::writeFile(dir / "sub/e.txt", "contiguous\r\n");
  for (const std::string& f : {a, c}) {
    if (std::optional<unsigned> extents = e2e::filefragCount(f)) {
      EXPECT_GT(*extents, 1u) << "filefrag sees " << f << " in one extent";
    }
  }

  e2e::RunResult r = veldin({});
  Screen s = screenOf(r.output);
  EXPECT_EQ(r.output.find('\a'), std::string::npos) << "no error, so no tone";
  ASSERT_GE(s.all.size(), 2u) << r.output;
  EXPECT_EQ(s.all[0], " ");
  EXPECT_EQ(s.all[1], kVerifyHeading);
  EXPECT_NE(std::find_if(s.verify.begin(), s.verify.end(),
                         [](const std::string& l) {
                           return l.find("bytes total disk space") != std::string::npos;
                         }),
            s.verify.end())
      << "the checker's own report of the verify run";
  // Two directories, two spinner glyphs; entries: ".", "..", the four files
  // and sub-directory of the root with the two work files, and ".", ".." and
  // three files in sub.
  EXPECT_EQ(s.build, std::string(kBuildHeading) + "\xE9\xE9  sub-dirs=2   files=13");

  size_t build = indexOfPrefix(s.all, kBuildHeading);
  ASSERT_LT(build + 2, s.all.size());
  EXPECT_EQ(s.all[build + 1], " ");
  EXPECT_EQ(s.all[build + 2], kRunHeading);
  EXPECT_NE(indexOf(s.interpreter, "#1  " + root()), s.interpreter.size()) << r.output;
  EXPECT_NE(indexOf(s.interpreter, "#2  " + root() + "sub\\"), s.interpreter.size()) << r.output;
  size_t done = indexOf(s.all, kRunDone);
  ASSERT_LT(done + 2, s.all.size());
  EXPECT_EQ(s.all[done + 1], " ");
  EXPECT_EQ(s.all[done + 2], kScanHeading);

  // The root's files come before those of sub; within a directory the
  // checker follows the directory's own order.
  ASSERT_EQ(s.found.size(), 4u) << r.output;
  std::vector<std::string> rootFound(s.found.begin(), s.found.begin() + 2);
  std::vector<std::string> subFound(s.found.begin() + 2, s.found.end());
  std::sort(rootFound.begin(), rootFound.end());
  std::sort(subFound.begin(), subFound.end());
  EXPECT_EQ(rootFound, (std::vector<std::string>{fileLine(a), fileLine(b)}));
  EXPECT_EQ(subFound, (std::vector<std::string>{fileLine(c), fileLine(d)}));

  unsigned blocks = 0;
  for (const std::string& line : s.found) blocks += blocksOf(line);
  EXPECT_EQ(s.totals, totalLines(4, blocks));
  EXPECT_EQ(r.status, fileCountStatus(4, blocks));
  EXPECT_EQ(e2e::entries(dir.path()),
            (std::vector<std::string>{"a.dat", "b.dat", "small.txt", "sub"}))
      << "the work files are deleted";
}

TEST_F(VeldinRun, ListFileHoldsExactlyTheFragmentedLines) {
  std::string a = dir / "a.dat", b = dir / "b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;

  e2e::RunResult r = veldin({"/lsreport.txt"});
  Screen s = screenOf(r.output);
  EXPECT_TRUE(s.found.empty()) << "nothing is echoed with a list file:\n" << r.output;
  ASSERT_GE(s.all.size(), 3u) << r.output;
  EXPECT_EQ(s.all[s.all.size() - 3], kScanHeading);

  std::string report = e2e::readFile(dir / "report.txt");
  std::vector<std::string> listed = lines(report);
  ASSERT_EQ(listed.size(), 2u) << report;
  EXPECT_EQ(report, listed[0] + "\n" + listed[1] + "\n");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{fileLine(a), fileLine(b)}));
  unsigned blocks = blocksOf(listed[0]) + blocksOf(listed[1]);
  EXPECT_EQ(s.totals, totalLines(2, blocks));
  EXPECT_EQ(r.status, fileCountStatus(2, blocks));
}

TEST_F(VeldinRun, BlockCountBecomesTheExitStatusOnRequest) {
  std::string a = dir / "a.dat", b = dir / "b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;
  unsigned blocks = blocksOf(fileLine(a)) + blocksOf(fileLine(b));

  e2e::RunResult r = veldin({"/fc-"});
  Screen s = screenOf(r.output);
  EXPECT_EQ(s.totals, totalLines(2, blocks)) << r.output;
  EXPECT_EQ(r.status, blocks > 200 ? 200 : static_cast<int>(blocks));
}

TEST_F(VeldinRun, KeptCommandAndListingFilesHoldWhatTheRunUsed) {
  e2e::makeDir(dir / "sub");
  std::string a = dir / "a.dat", b = dir / "b.dat";
  if (std::string why = e2e::makeFragmented({a, b}); !why.empty()) GTEST_SKIP() << why;

  e2e::RunResult r = veldin({"/foKEEP.BAT", "/coKEEP.CHK"});
  EXPECT_EQ(e2e::entries(dir.path()),
            (std::vector<std::string>{"KEEP.BAT", "KEEP.CHK", "a.dat", "b.dat", "sub"}))
      << r.output;

  std::string batch = e2e::readFile(dir / "KEEP.BAT");
  std::vector<std::string> batchLines = lines(batch);
  ASSERT_GE(batchLines.size(), 3u) << batch;
  std::smatch m;
  std::string workName = "C:\\\\.*\\\\[A-Z0-9]{8}\\.";
  std::regex second("echo VELDIN temp (" + workName + "bat)  \\(KEEP\\.BAT\\)");
  std::regex third("echo {13}(" + workName + "chk)  \\(KEEP\\.CHK\\)");
  ASSERT_TRUE(std::regex_match(batchLines[1], m, second)) << batchLines[1];
  std::string command = m[1];
  ASSERT_TRUE(std::regex_match(batchLines[2], m, third)) << batchLines[2];
  std::string listing = m[1];
  EXPECT_EQ(command.substr(0, root().size()), root());
  EXPECT_EQ(listing.substr(0, root().size()), root());
  EXPECT_EQ(batch,
            "echo off\r\n"
            "echo VELDIN temp " + command + "  (KEEP.BAT)\r\n"
            "echo             " + listing + "  (KEEP.CHK)\r\n"
            "echo initialize " + listing + " > " + listing + "\r\n"
            "echo #1  " + root() + "\r\n"
            "echo #1  " + root() + " >> " + listing + "\r\n"
            "chkdsk " + root() + "*.* >> " + listing + "\r\n"
            "echo #2  " + root() + "sub\\\r\n"
            "echo #2  " + root() + "sub\\ >> " + listing + "\r\n"
            "chkdsk " + root() + "sub\\*.* >> " + listing + "\r\n");

  std::vector<std::string> kept = lines(e2e::readFile(dir / "KEEP.CHK"));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0].rfind("initialize " + listing, 0), 0u) << kept[0];
  std::vector<std::string> progress, files;
  for (const std::string& line : kept) {
    if (line[0] == '#') progress.push_back(line);
    if (isFileLine(line)) files.push_back(line);
  }
  // The echo keeps the blank before " >>".
  EXPECT_EQ(progress, (std::vector<std::string>{"#1  " + root() + " ", "#2  " + root() + "sub\\ "}));
  Screen s = screenOf(r.output);
  EXPECT_EQ(files, s.found) << "the echoed lines are the listing's file lines";
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{fileLine(a), fileLine(b)}));
  size_t sub = indexOf(kept, "#2  " + root() + "sub\\ ");
  EXPECT_NE(indexOf(kept, "All specified file(s) are contiguous.", sub), kept.size())
      << "the empty sub-directory's report";
}

TEST_F(VeldinRun, WithoutTheChildRunOnlyTheCommandFileIsBuilt) {
  for (const char* sub : {"a", "b", "c", "a/a1", "a/a2", "b/b1"}) e2e::makeDir(dir / sub);
  e2e::RunResult r = veldin({"/ck-"});
  Screen s = screenOf(r.output);
  EXPECT_EQ(s.all[1], kVerifyHeading) << "the verify run still takes place";
  // Seven directories: five glyphs, five backspaces, two of the other glyph.
  // Entries: the root's ".", "..", three sub-directories and two work files;
  // a: 4, b: 3, and 2 in each of the four others.
  EXPECT_EQ(s.build, std::string(kBuildHeading) +
                         "\xE9\xE9\xE9\xE9\xE9\b\b\b\b\b\xEC\xEC  sub-dirs=7   files=22");
  EXPECT_EQ(indexOf(s.all, kRunHeading), s.all.size()) << r.output;
  EXPECT_EQ(indexOf(s.all, kScanHeading), s.all.size()) << r.output;
  EXPECT_EQ(s.totals, totalLines(0, 0));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::entries(dir.path()), (std::vector<std::string>{"a", "b", "c"}));

  // On a UTF-8 terminal the two glyphs are shown as such, one column each.
  r = veldin({"/ck-"}, e2e::withVariable(e2e::standardEnvironment(), "LC_ALL", "C.UTF-8"));
  s = screenOf(r.output);
  EXPECT_EQ(s.build, std::string(kBuildHeading) +
                         "\u0398\u0398\u0398\u0398\u0398\b\b\b\b\b\u221E\u221E"
                         "  sub-dirs=7   files=22");
}

// A directory line that does not fit a command-file line loses its end,
// and with it part of the listing's name after ">>": the interpreter then
// appends the checker's report to whatever file that part names.
TEST_F(VeldinRun, DirectoryLinesTooLongForTheCommandFileCreateNoStrayFile) {
  // "chkdsk " + root + name + "\*.* >> " + listing is cut at 255 characters
  // four characters into the listing's generated name.
  int rootLength = static_cast<int>(root().size());
  int nameLength = 236 - 2 * rootLength;
  if (nameLength < 1) GTEST_SKIP() << "the temporary directory's path is too long";
  e2e::makeDir(dir / std::string(static_cast<size_t>(nameLength), 'd'));

  e2e::RunResult r = veldin({});
  std::vector<std::string> left = e2e::entries(dir.path());
  EXPECT_EQ(left, std::vector<std::string>{std::string(static_cast<size_t>(nameLength), 'd')})
      << "VELDIN wrote directory lines cut inside the listing's name; the interpreter "
         "appended to files named by the cut names\n"
      << r.output;
}

// A host PATH longer than VELDIN reads still leaves the checker beside it
// to be found, for the verify run and for the command file's runs.
TEST_F(VeldinRun, ALongHostPathStillFindsTheCheckerBesideVeldin) {
  std::string path;
  for (int i = 10; i < 40; ++i) path += "/opt/tool-" + std::to_string(i) + "/bin:";
  path += "/usr/bin:/bin";
  e2e::RunResult r = veldin({}, e2e::withVariable(e2e::standardEnvironment(), "PATH", path));
  Screen s = screenOf(r.output);
  EXPECT_EQ(r.output.find("verify shell error"), std::string::npos) << r.output;
  EXPECT_NE(indexOf(s.all, kScanHeading), s.all.size()) << r.output;
  EXPECT_EQ(s.totals, totalLines(0, 0)) << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(VeldinRun, MissingSearchRootIsError213AndMakesNoWorkFile) {
  e2e::RunResult r = veldin({"nosuch\\"});
  EXPECT_EQ(r.output, "\a213 : cannot find sub-dir nosuch - error 3\n");
  EXPECT_EQ(r.status, 213);
  EXPECT_TRUE(e2e::entries(dir.path()).empty());
}

// Redirected, with or without a list file, the run goes on to its totals
// and disposes of its work files, as on a terminal.
TEST_F(VeldinRun, RedirectedOutputRunsToTheEndAndLeavesNoWorkFile) {
  e2e::TempDir elsewhere;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/lsreport.txt"}}) {
    e2e::RunResult r = e2e::runToFile(e2e::program("veldin"), args, e2e::standardEnvironment(),
                                      dir.path(), elsewhere / "out.txt");
    Screen s = screenOf(r.output);
    EXPECT_EQ(r.output.find("219 : "), std::string::npos) << r.output;
    EXPECT_NE(indexOf(s.all, kScanHeading), s.all.size()) << r.output;
    EXPECT_EQ(s.totals, totalLines(0, 0)) << r.output;
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(e2e::entries(dir.path()), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(e2e::readFile(dir / "report.txt"), "");
}

TEST_F(VeldinRun, EmptyComspecIsError247AndNoScan) {
  e2e::RunResult r = veldin({}, e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", ""));
  Screen s = screenOf(r.output);
  size_t build = indexOfPrefix(s.all, kBuildHeading);
  std::vector<std::string> after(s.all.begin() + std::min(build + 1, s.all.size()), s.all.end());
  EXPECT_EQ(after, (std::vector<std::string>{" ", kRunHeading, kRunDone,
                                             "247 : search shell error #2",
                                             "fragmentation file  count = 0",
                                             "fragmentation block count = 0"}))
      << r.output;
  EXPECT_NE(r.output.find("\a247 : "), std::string::npos) << "the tone comes before the line";
  EXPECT_EQ(r.status, 247);
  EXPECT_TRUE(e2e::entries(dir.path()).empty()) << "the work files are still deleted";
}

}  // namespace
