// The host's DOS view in complete runs over real files in the build tree:
// every entry is checked under the one name that reaches it, the report
// names files a user can find, device names mean devices, a current
// directory that cannot be read stops the run, a file spec finds a name
// typed as it is or presented, and names reach the terminal as they are,
// their control characters escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../c1controls.h"
#include "../casename.h"
#include "harness.h"

namespace {

// The test trees live beside the programs, on the build tree's file system.
std::string buildTree() { return e2e::binDir() + "/.."; }

// The host name that one presented element stands for.
std::string decoded(const std::string& element) {
  std::string out;
  for (size_t i = 0; i < element.size(); ++i) {
    if (element[i] == '~' && i + 2 < element.size()) {
      out += static_cast<char>(std::stoi(element.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += element[i];
    }
  }
  return out;
}

// The host path of a DOS-view path on drive C:.
std::string hostPathOf(const std::string& dosPath) {
  std::string out;
  size_t pos = 3;   // after "C:\"
  while (pos <= dosPath.size()) {
    size_t end = dosPath.find('\\', pos);
    if (end == std::string::npos) end = dosPath.size();
    out += "/" + decoded(dosPath.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

const char kMarker[] = "    Contains ";

// The fragmented-file lines of a report: host path of the file -> pieces.
struct Report {
  std::map<std::string, unsigned> pieces;   // each file's pieces
  size_t lines = 0;                         // fragmented-file lines seen
};

Report reportOf(const std::string& text) {
  Report report;
  for (const std::string& line : e2e::lines(e2e::withoutBells(text))) {
    if (line.size() < 2 || line[1] != ':') continue;
    const size_t marker = line.find(kMarker);
    if (marker == std::string::npos || line.find(" non-contiguous blocks", marker) == std::string::npos) continue;
    ++report.lines;
    const std::string path = line.substr(0, marker);
    EXPECT_EQ(path.find_first_of(" \x1B\x01\t"), std::string::npos) << "a report path carries " << path;
    report.pieces[hostPathOf(path)] = static_cast<unsigned>(std::stoul(line.substr(marker + sizeof kMarker - 1)));
  }
  return report;
}

// The pieces filefrag counts, or the extent map's when filefrag is missing.
unsigned truePieces(const std::string& path) {
  if (std::optional<unsigned> count = e2e::filefragCount(path)) return *count;
  std::string why;
  return e2e::extentPieces(path, &why).value_or(0);
}

// The report names exactly these files, each once, with filefrag's count,
// and the totals on the screen add up to them.
void expectReportOf(const std::vector<std::string>& files, const Report& report, const std::string& screen) {
  EXPECT_EQ(report.lines, files.size()) << screen;
  unsigned blocks = 0;
  for (const std::string& file : files) {
    ASSERT_EQ(report.pieces.count(file), 1u) << "no line for " << file << "\n" << screen;
    EXPECT_EQ(report.pieces.at(file), truePieces(file)) << file;
    blocks += report.pieces.at(file);
  }
  const std::vector<std::string> all = e2e::lines(e2e::withoutBells(screen));
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], "fragmentation file  count = " + std::to_string(files.size())) << screen;
  EXPECT_EQ(all[all.size() - 1], "fragmentation block count = " + std::to_string(blocks)) << screen;
}

class DosView : public ::testing::Test {
 protected:
  e2e::RunResult veldin(const std::vector<std::string>& args, const std::string& cwd,
                        const e2e::Environment& env = e2e::standardEnvironment()) {
    return e2e::runOnTerminal(e2e::program("veldin"), args, env, cwd);
  }
  void fragment(const std::vector<std::string>& files) {
    if (std::string why = e2e::makeFragmented(files); !why.empty()) GTEST_SKIP() << why;
  }

  e2e::TempDir top{buildTree()};
};

// Names that the old aliases folded together, as files and as directories.
TEST_F(DosView, NamesThatOnceSharedAnAliasAreEachCheckedOnce) {
  const std::string tree = top / "tree";
  e2e::makeDir(tree);
  std::vector<std::string> files = {tree + "/Photo 0336.jpg", tree + "/Photo 0348.jpg"};
  for (const char* dir : {"day 0078", "day 0315"}) {
    e2e::makeDir(tree + "/" + dir);
    files.push_back(tree + "/" + dir + "/f.dat");
  }
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({e2e::dosPath(tree) + "\\", "/lsREPORT.LST"}, top.path());
  expectReportOf(files, reportOf(e2e::readFile(top / "REPORT.LST")), r.output);
  EXPECT_NE(r.output.find("  sub-dirs=3   files="), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 4) << r.output;
}

// A directory "a~20b" beside "a b": each is its own, from outside and from
// inside, and keeping a file under the same name in one never touches the other.
TEST_F(DosView, ARealNameShapedLikeAnEscapeStaysApartFromItsTwin) {
  const std::string tree = top / "tree";
  const std::string spaced = tree + "/a b";
  const std::string shaped = tree + "/a~20b";
  e2e::makeDir(tree);
  std::vector<std::string> files;
  for (const std::string& dir : {spaced, shaped}) {
    e2e::makeDir(dir);
    e2e::writeFile(dir + "/notes.txt", "notes of " + dir + "\n");
    files.push_back(dir + "/frag.dat");
  }
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({"/ow+", "/fonotes.txt"}, tree);
  expectReportOf(files, reportOf(r.output), r.output);
  EXPECT_EQ(e2e::readFile(tree + "/notes.txt").rfind("echo off\r\n", 0), 0u) << "kept in the logged directory";
  for (const std::string& dir : {spaced, shaped})
    EXPECT_EQ(e2e::readFile(dir + "/notes.txt"), "notes of " + dir + "\n");

  // From inside each twin in turn: only that one is walked and written.
  for (const auto& [inside, other] : {std::pair{spaced, shaped}, std::pair{shaped, spaced}}) {
    const auto untouched = e2e::snapshot(other);
    r = veldin({"/ow+", "/fonotes.txt"}, inside);
    expectReportOf({inside + "/frag.dat"}, reportOf(r.output), r.output);
    EXPECT_EQ(e2e::readFile(inside + "/notes.txt").rfind("echo off\r\n", 0), 0u) << inside << "\n" << r.output;
    EXPECT_EQ(e2e::entries(inside), (std::vector<std::string>{"frag.dat", "notes.txt"})) << inside;
    EXPECT_EQ(e2e::snapshot(other), untouched) << other;
    EXPECT_EQ(r.status, 1) << r.output;
  }
}

TEST_F(DosView, TwentyThousandEscapedNamesInOneDirectory) {
  const std::string inner = top / "outer/inner dir";
  e2e::makeDir(top / "outer");
  e2e::makeDir(inner);
  constexpr int kNames = 20000;
  for (int i = 0; i < kNames; ++i) e2e::writeFile(inner + "/n " + std::to_string(i), "");
  const std::vector<std::string> files = {inner + "/frag 1.dat", inner + "/frag 2.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({e2e::dosPath(top / "outer") + "\\", "/lsREPORT.LST"}, top.path());
  expectReportOf(files, reportOf(e2e::readFile(top / "REPORT.LST")), r.output);
  // ".", ".." and "inner dir" in outer; ".", "..", the names and the two files below.
  EXPECT_NE(r.output.find("  sub-dirs=2   files=" + std::to_string(3 + 2 + kNames + 2)), std::string::npos)
      << r.output.substr(0, 2000);
  EXPECT_EQ(r.status, 2);
}

// A name that reads like a checker line, and one with a terminal control
// sequence: their blanks and controls are escaped, so neither changes a
// total nor reaches the terminal raw.
TEST_F(DosView, TheReportNamesRealFilesWhateverTheirNames) {
  const std::string tree = top / "tree";
  e2e::makeDir(tree);
  const std::vector<std::string> files = {tree + "/x    Contains 99 non-contiguous blocks",
                                          tree + "/e\x1B[2J\x1B]0;title\a.dat", tree + "/plain.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({e2e::dosPath(tree) + "\\", "/coLIST.CHK"}, top.path());
  expectReportOf(files, reportOf(r.output), r.output);
  EXPECT_EQ(r.output.find('\x1B'), std::string::npos) << "an escape byte reached the terminal";
  EXPECT_EQ(e2e::readFile(top / "LIST.CHK").find('\x1B'), std::string::npos);
  EXPECT_EQ(r.status, 3) << r.output;
}

// A file spec typed as the real name holding "~" or as its presented form
// finds the file: the walk counts it and the checker reports it, with
// filefrag's count.
TEST_F(DosView, AFileSpecFindsANameHoldingTildeTypedEitherWay) {
  const std::string tree = top / "tree";
  e2e::makeDir(tree);
  const std::vector<std::string> files = {tree + "/a~b", tree + "/a~bc.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  for (const char* typed : {"a~b", "a~7Eb", "A~B", "a~?", "a~7E?"}) {
    const e2e::RunResult r = veldin({typed, "/rs-"}, tree);
    expectReportOf({files[0]}, reportOf(r.output), r.output);
    EXPECT_NE(r.output.find("  sub-dirs=1   files=1\n"), std::string::npos) << typed << "\n" << r.output;
    EXPECT_EQ(r.status, 1) << typed << "\n" << r.output;
  }
  const e2e::RunResult both = veldin({"a~*.*", "/rs-"}, tree);
  expectReportOf(files, reportOf(both.output), both.output);
  EXPECT_NE(both.output.find("  sub-dirs=1   files=2\n"), std::string::npos) << both.output;
}

// Names holding C1 controls (a lone byte 0x9B, U+009B and U+009D in UTF-8)
// reach neither the terminal nor the report raw, in any locale, while their
// files are found and counted; a valid UTF-8 name whose bytes include 0x91
// stays as it is.
TEST_F(DosView, C1ControlsInNamesAreEscapedOnTheTerminalAndInTheReport) {
  const std::string tree = top / "tree";
  const std::string dir = tree + "/dir\xC2\x9B" "2J";
  e2e::makeDir(tree);
  e2e::makeDir(dir);
  const std::vector<std::string> files = {tree + "/csi\x9B" "2J.dat", tree + "/csi\xC2\x9B" "2J.dat",
                                          tree + "/osc\xC2\x9D" "0.dat",
                                          tree + "/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.dat", dir + "/f.dat"};
  const std::vector<std::string> shown = {"csi~9B2J.dat", "csi~C2~9B2J.dat", "osc~C2~9D0.dat",
                                          "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.dat", "dir~C2~9B2J\\f.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  std::vector<std::string> reports;
  for (const char* locale : {"C.UTF-8", "C"}) {
    const e2e::RunResult r = veldin({e2e::dosPath(tree) + "\\", "/coLIST.CHK", "/ow+"}, top.path(),
                                    e2e::withVariable(e2e::standardEnvironment(), "LC_ALL", locale));
    const std::string listing = e2e::readFile(top / "LIST.CHK");
    expectReportOf(files, reportOf(r.output), r.output);
    expectReportOf(files, reportOf(listing), r.output);
    EXPECT_EQ(testtext::firstC1Control(r.output), std::string::npos) << locale << ": a C1 control reached the terminal";
    EXPECT_EQ(testtext::firstC1Control(listing), std::string::npos) << locale << ": a C1 control is in the report";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string line = e2e::dosPath(tree) + "\\" + shown[i] + kMarker + std::to_string(truePieces(files[i]));
      EXPECT_NE(r.output.find(line), std::string::npos) << locale << ": " << line;
    }
    EXPECT_NE(r.output.find("  sub-dirs=2   files=" + std::to_string(2 + 5 + 2 + 1)), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 5) << r.output;
    std::string fragmentedLines;
    for (const std::string& line : e2e::lines(listing))
      if (line.find(kMarker) != std::string::npos) fragmentedLines += line + "\n";
    reports.push_back(fragmentedLines);
  }
  EXPECT_EQ(reports[0], reports[1]) << "the presented names depend on the locale";
}

// CON, NUL and PRN given to /ls, /fo and /co are devices; a host file that
// bears such a name is an ordinary entry, examined under its presented name.
TEST_F(DosView, DeviceNamesForTheOutputFiles) {
  const std::string work = top / "work";
  e2e::makeDir(work);
  const std::vector<std::string> files = {work + "/NUL", work + "/frag.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string hostNul = e2e::readFile(work + "/NUL");

  // Without /ow+ each device exists, as on DOS: three refusals, nothing made.
  e2e::RunResult r = veldin({"/lsNUL", "/foCON", "/coPRN"}, work);
  std::vector<std::string> refused;
  for (const std::string& line : e2e::lines(e2e::withoutBells(r.output)))
    if (line.rfind("207", 0) == 0) refused.push_back(line);
  EXPECT_EQ(refused, (std::vector<std::string>{"207 : file PRN already exists - use /ow+",
                                                "207 : file CON already exists - use /ow+",
                                                "207 : file NUL already exists - use /ow+"}))
      << r.output;
  EXPECT_EQ(r.status, 207);
  // The refused run leaves its two work files, empty, and nothing else.
  const std::regex workFile("[A-Z0-9]{8}\\.(bat|chk)");
  for (const std::string& name : e2e::entries(work)) {
    if (name == "NUL" || name == "frag.dat") continue;
    EXPECT_TRUE(std::regex_match(name, workFile)) << "left " << name;
    EXPECT_EQ(e2e::readFile(work + "/" + name), "") << name;
    unlink((work + "/" + name).c_str());
  }

  // /lsCON: the report on the terminal itself.
  r = veldin({"/ow+", "/lsCON"}, work);
  expectReportOf(files, reportOf(r.output), r.output);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(e2e::entries(work), (std::vector<std::string>{"NUL", "frag.dat"}));

  // /lsNUL: the report goes nowhere, the totals stay; keeping a work file
  // under a device name fails, and no file of that name appears.
  r = veldin({"/ow+", "/lsNUL", "/foCON", "/coprn"}, work);
  EXPECT_EQ(reportOf(r.output).lines, 0u) << r.output;
  std::vector<std::string> all = e2e::lines(e2e::withoutBells(r.output));
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], "fragmentation file  count = 2") << r.output;
  size_t renames = 0;
  for (const std::string& line : all)
    if (line.rfind("237 : error 5 renaming ", 0) == 0) ++renames;
  EXPECT_EQ(renames, 2u) << r.output;
  EXPECT_EQ(r.status, 237);
  EXPECT_EQ(e2e::readFile(work + "/NUL"), hostNul);
  for (const std::string& name : e2e::entries(work)) {
    EXPECT_NE(name, "CON");
    EXPECT_NE(name, "prn");
  }
}

// The shell sat in a directory that has since been removed.
TEST_F(DosView, ARemovedCurrentDirectoryEndsTheRunWith210) {
  e2e::makeDir(top / "gone");
  const auto rootBefore = e2e::entries("/");
  e2e::RunResult r = e2e::runOnTerminal("/bin/sh", {"-c", "cd gone && rmdir ../gone && exec \"$0\"", e2e::program("veldin")},
                                        e2e::standardEnvironment(), top.path());
  const std::vector<std::string> all = e2e::lines(e2e::withoutBells(r.output));
  ASSERT_FALSE(all.empty()) << r.output;
  EXPECT_EQ(all[0], "210 : cannot find logged sub-dir - error 3") << r.output;
  EXPECT_EQ(r.status, 210) << r.output;
  EXPECT_EQ(e2e::entries(top.path()), std::vector<std::string>{});
  EXPECT_EQ(e2e::entries("/"), rootBefore) << "nothing is made in the host root";
}

// On a UTF-8 terminal, names whose characters begin with 0xE9 or 0xEC reach
// it unchanged wherever they fall in a line (across the channel's 128-byte
// writes too), while the spinner still shows its own two glyphs.
TEST_F(DosView, Utf8NamesReachTheTerminalUnchanged) {
  const std::string tree = top / "tree";
  e2e::makeDir(tree);
  const std::string characters = "\xE9\x80\x80\xEC\x8B\x9C";   // 退시
  std::vector<std::string> dirs;
  for (size_t k = 0; k < 140; ++k) {
    dirs.push_back(std::string(k, 'y') + characters);
    e2e::makeDir(tree + "/" + dirs.back());
  }
  // Report lines with the first character at and around the 128-byte boundary.
  const size_t base = e2e::dosPath(tree).size() + 1;
  std::vector<std::string> files;
  for (size_t at = 124; at <= 130; ++at)
    files.push_back(tree + "/" + std::string(at - base, 'z') + characters + ".dat");
  if (base >= 124) GTEST_SKIP() << "the build tree's path is too long for this test";
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({e2e::dosPath(tree) + "\\"}, top.path(),
                            e2e::withVariable(e2e::standardEnvironment(), "LC_ALL", "C.UTF-8"));
  expectReportOf(files, reportOf(r.output), r.output);
  for (const std::string& file : files) {
    const std::string line = e2e::dosPath(file) + kMarker + std::to_string(truePieces(file)) + " non-contiguous blocks\n";
    EXPECT_NE(r.output.find(line), std::string::npos) << line;
  }
  for (const std::string& dir : dirs) {
    const std::string shown = "  " + e2e::dosPath(tree) + "\\" + dir + "\\\n";
    EXPECT_NE(r.output.find(shown), std::string::npos) << dir.size();
  }
  EXPECT_NE(r.output.find("building CHKDSK command file:\u0398\u0398\u0398\u0398\u0398\b\b\b\b\b\u221E"),
            std::string::npos);
  EXPECT_EQ(r.output.find("\xCE\x98\x80"), std::string::npos) << "a name's byte became a glyph";
}

// Two choices for a bare drive. As the work directory, "C:" is C's current
// directory: the work files are made there as C:NAME, and what is kept stays
// beside them. A drive whose host directory is missing (an unmounted medium)
// is not ready at the directory check, before anything is made.
TEST_F(DosView, ABareDriveIsItsCurrentDirectory) {
  const std::string work = top / "work";
  e2e::makeDir(work);
  const std::vector<std::string> files = {work + "/frag.dat"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({"/poC:", "/foKEEP.BAT", "/coKEEP.CHK"}, work);
  expectReportOf(files, reportOf(r.output), r.output);
  EXPECT_TRUE(std::regex_search(r.output, std::regex("VELDIN temp C:[A-Z0-9]{8}\\.bat  \\(KEEP\\.BAT\\)"))) << r.output;
  EXPECT_EQ(e2e::entries(work), (std::vector<std::string>{"KEEP.BAT", "KEEP.CHK", "frag.dat"})) << r.output;
  EXPECT_EQ(r.status, 1) << r.output;

  r = veldin({"E:\\"}, work, e2e::withVariable(e2e::standardEnvironment(), "DOSDRIVES", "E=" + top / "unmounted"));
  const std::vector<std::string> all = e2e::lines(e2e::withoutBells(r.output));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], "213 : cannot find sub-dir E: - error 152") << r.output;
  EXPECT_EQ(r.status, 213);
  EXPECT_EQ(e2e::entries(work), (std::vector<std::string>{"KEEP.BAT", "KEEP.CHK", "frag.dat"}));
}

// Directories whose names begin with a dot are walked like any other, and
// the checker reports what they hold: a fragmented pack of a repository, a
// cache, a dot file beside them.
TEST_F(DosView, DotDirectoriesAreWalkedAndTheirFragmentedFilesReported) {
  const std::string tree = top / "tree";
  for (const char* dir : {"", "/.cache", "/.git", "/.git/objects", "/.git/objects/pack", "/.git/objects/ab"})
    e2e::makeDir(tree + dir);
  const std::vector<std::string> files = {tree + "/.git/objects/pack/x.pack", tree + "/.git/objects/ab/cdef",
                                          tree + "/.cache/c.dat", tree + "/.profile"};
  fragment(files);
  if (HasFatalFailure() || IsSkipped()) return;

  e2e::RunResult r = veldin({e2e::dosPath(tree) + "\\", "/lsREPORT.LST"}, top.path());
  expectReportOf(files, reportOf(e2e::readFile(top / "REPORT.LST")), r.output);
  // Every entry counted: each of the six directories holds "." and ".."
  // besides its own, tree 3, .cache 1, .git 1, objects 2, pack 1, ab 1.
  EXPECT_NE(r.output.find("  sub-dirs=6   files=" + std::to_string(6 * 2 + 3 + 1 + 1 + 2 + 1 + 1)), std::string::npos)
      << r.output;
  EXPECT_EQ(r.status, 4) << r.output;

  // The checker alone on the pack's directory names the pack too.
  const e2e::RunResult checked = e2e::runPiped(e2e::program("chkdsk.com"),
                                               {e2e::dosPath(tree + "/.git/objects/pack") + "\\*.*"},
                                               e2e::standardEnvironment(), top.path());
  const Report packs = reportOf(checked.output);
  const std::string pack = tree + "/.git/objects/pack/x.pack";
  EXPECT_EQ(packs.pieces, (std::map<std::string, unsigned>{{pack, truePieces(pack)}})) << checked.output;
  EXPECT_EQ(packs.lines, 1u) << checked.output;
}

// A first parameter on another drive, relative to its current directory or
// from its root, with the work files there or not: the walk searches the
// directory the parameter named at the start, and the checker reports
// exactly the fragmented files the walk's directories hold.
struct OtherDriveCase {
  const char* parameter;              // the first parameter
  bool workOnD;                       // /poD: as well
  std::vector<std::string> walked;    // directories below D:'s root the walk must visit
};

class OtherDrive : public ::testing::TestWithParam<OtherDriveCase> {
 protected:
  e2e::TempDir top{buildTree()};
};

TEST_P(OtherDrive, TheWalkAndTheCheckerAgree) {
  const OtherDriveCase& c = GetParam();
  const std::string d = top / "d";
  for (const char* dir : {"", "/sub", "/sub/inner", "/sub/sub", "/other"}) e2e::makeDir(d + dir);
  e2e::makeDir(top / "logged");
  // One fragmented file in every directory, so a directory checked that the
  // walk did not name, or the other way round, shows in the report.
  const std::vector<std::string> all = {"/a.dat", "/sub/b.dat", "/sub/inner/c.dat", "/sub/sub/d.dat",
                                        "/other/e.dat"};
  std::vector<std::string> paths;
  for (const std::string& file : all) paths.push_back(d + file);
  if (std::string why = e2e::makeFragmented(paths); !why.empty()) GTEST_SKIP() << why;

  std::vector<std::string> args = {c.parameter, "/lsREPORT.LST"};
  if (c.workOnD) args.push_back("/poD:");
  const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), args,
                                              e2e::withVariable(e2e::standardEnvironment(), "DOSDRIVES", "D=" + d),
                                              top / "logged");

  std::vector<std::string> expected;
  for (const std::string& file : all)
    for (const std::string& dir : c.walked)
      if (file.substr(0, file.rfind('/')) == dir) expected.push_back(d + file);
  const Report report = reportOf(e2e::readFile(top / "logged/REPORT.LST"));
  std::map<std::string, unsigned> onD;
  for (const auto& [path, pieces] : report.pieces) onD[d + path] = pieces;
  expectReportOf(expected, Report{onD, report.lines}, r.output);
  EXPECT_NE(r.output.find("  sub-dirs=" + std::to_string(c.walked.size()) + "   files="), std::string::npos)
      << r.output;
  for (std::string dir : c.walked) {
    std::replace(dir.begin(), dir.end(), '/', '\\');
    EXPECT_NE(r.output.find("  D:" + dir + "\\\n"), std::string::npos) << dir << "\n" << r.output;
  }
  EXPECT_EQ(r.status, static_cast<int>(expected.size())) << r.output;
  // The work files went where /poD: put them, and nowhere stayed behind.
  for (const std::string& dir : {std::string(""), std::string("/sub")})
    for (const std::string& name : e2e::entries(d + dir))
      EXPECT_TRUE(name.find('.') == std::string::npos || name.find(".dat") != std::string::npos)
          << "left " << dir << "/" << name;
}

const std::vector<std::string> kSubTree = {"/sub", "/sub/inner", "/sub/sub"};
const std::vector<std::string> kWholeDrive = {"", "/other", "/sub", "/sub/inner", "/sub/sub"};

INSTANTIATE_TEST_SUITE_P(Forms, OtherDrive,
                         ::testing::Values(OtherDriveCase{"D:sub\\", false, kSubTree},
                                           OtherDriveCase{"D:sub\\", true, kSubTree},
                                           OtherDriveCase{"D:\\sub\\", false, kSubTree},
                                           OtherDriveCase{"D:\\sub\\", true, kSubTree},
                                           OtherDriveCase{"D:", false, kWholeDrive},
                                           OtherDriveCase{"D:", true, kWholeDrive}),
                         [](const auto& info) {
                           return testnames::caseName(info.index, std::string(info.param.parameter) +
                                                                      (info.param.workOnD ? " po" : ""));
                         });

}  // namespace
