// VELDIN as a host user first meets it: --help and --version, unknown
// options and "--", a tree named by its host path from anywhere, a bare
// name of the current directory, "." and "..", a file named alone beside
// its lookalikes, a name that matches no file (249), a path that names
// nothing, a shell's expansion of a pattern, the hint for a DOS form that
// names a directory, a known switch before a directory of the same name,
// /po, /fo, /co and /ls values that hold ">" and "|", and the host list, in
// both forms, fed to xargs -0. Trees live in the build tree, whose file
// system keeps extent maps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../c1controls.h"
#include "dos_limits.h"
#include "harness.h"
#include "trees.h"

namespace {

using e2e::fileLine;
using e2e::isFileLine;
using e2e::lines;

// Trees for these tests, below the build directory.
std::string treeBase() {
  const std::string base = std::string(VELDIN_BUILD_DIR) + "/e2e-trees";
  mkdir(base.c_str(), 0755);
  return base;
}

// The fragmented-file lines among `all`, after the scan's heading when it
// is there (the interpreter's prompt before "echo off" also has ':' second).
std::vector<std::string> fileLinesOf(const std::vector<std::string>& all) {
  auto from = std::find(all.begin(), all.end(), "searching for fragmented file names from CHKDSK");
  from = from == all.end() ? all.begin() : from + 1;
  std::vector<std::string> found;
  for (auto line = from; line != all.end(); ++line)
    if (isFileLine(*line)) found.push_back(*line);
  std::sort(found.begin(), found.end());
  return found;
}

unsigned blocksOf(const std::vector<std::string>& fileLines) {
  unsigned blocks = 0;
  for (const std::string& line : fileLines) {
    const size_t at = line.find("    Contains ");
    if (at != std::string::npos) blocks += static_cast<unsigned>(std::stoul(line.substr(at + 13)));
  }
  return blocks;
}

std::vector<std::string> totalLines(size_t files, unsigned blocks) {
  return {"fragmentation file  count = " + std::to_string(files),
          "fragmentation block count = " + std::to_string(blocks)};
}

std::vector<std::string> lastTwo(const std::vector<std::string>& all) {
  return all.size() < 2 ? all : std::vector<std::string>(all.end() - 2, all.end());
}

bool holdsLine(const std::vector<std::string>& all, const std::string& line) {
  return std::find(all.begin(), all.end(), line) != all.end();
}

// The host path that a fragmented-file line names: its DOS path, up to the
// first blank, with every presented byte ("~" and two hex digits) decoded.
std::string hostPathOfLine(const std::string& line) {
  const std::string dos = line.substr(0, line.find(' '));
  std::string host;
  for (size_t i = 2; i < dos.size(); ++i) {
    if (dos[i] == '~' && i + 2 < dos.size()) {
      host += static_cast<char>(std::stoi(dos.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      host += dos[i] == '\\' ? '/' : dos[i];
    }
  }
  return host;
}

// The records of a host list, each ended by a NUL.
std::vector<std::string> recordsOf(const std::string& list) {
  std::vector<std::string> records;
  size_t start = 0;
  for (size_t end; (end = list.find('\0', start)) != std::string::npos; start = end + 1)
    records.push_back(list.substr(start, end - start));
  EXPECT_EQ(start, list.size()) << "the last record ends with a NUL";
  return records;
}

class VeldinHost : public ::testing::Test {
 protected:
  e2e::RunResult veldin(const std::vector<std::string>& args, const std::string& cwd) {
    return e2e::runOnTerminal(e2e::program("veldin"), args, e2e::standardEnvironment(), cwd);
  }

  // A tree with two fragmented files at the top and one in a sub-directory.
  // Returns why it cannot be made here, or "".
  std::string makeTree(const std::string& tree) {
    e2e::makeDir(tree);
    e2e::makeDir(tree + "/sub");
    e2e::writeFile(tree + "/small.txt", "contiguous\r\n");
    fragmented = {tree + "/a.dat", tree + "/b.dat", tree + "/sub/c.dat"};
    return e2e::makeFragmented(fragmented);
  }

  std::vector<std::string> expectedLines() const {
    std::vector<std::string> out;
    for (const std::string& f : fragmented) out.push_back(fileLine(f));
    std::sort(out.begin(), out.end());
    return out;
  }

  // The run searched `tree` whole and counted its three fragmented files.
  void expectTreeSearched(const e2e::RunResult& r, const std::string& tree) {
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    EXPECT_TRUE(holdsLine(all, "#1  " + e2e::dosPath(tree) + "\\")) << r.output;
    EXPECT_TRUE(holdsLine(all, "#2  " + e2e::dosPath(tree) + "\\sub\\")) << r.output;
    const std::vector<std::string> found = fileLinesOf(all);
    EXPECT_EQ(found, expectedLines()) << r.output;
    const unsigned blocks = blocksOf(found);
    EXPECT_EQ(lastTwo(all), totalLines(3, blocks)) << r.output;
    EXPECT_EQ(r.status, blocks > 200 ? 200 : 3);
  }

  e2e::TempDir base{treeBase()};
  std::vector<std::string> fragmented;
};

// --help is the host's usage, in LF text on standard output, before any
// check whatever else is given; /h stays the DOS screen.
TEST_F(VeldinHost, HelpOptionShowsTheHostsUsage) {
  const e2e::RunResult help =
      e2e::runPiped(e2e::program("veldin"), {"--help"}, e2e::standardEnvironment(), base.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.find("Usage: veldin [OPTION]... [PATH | DOS-SPEC] [/SWITCH]...\n"), 0u) << help.output;
  EXPECT_EQ(help.output.find('\r'), std::string::npos) << "LF line ends";
  EXPECT_EQ(help.output.back(), '\n');
  for (const char* part : {"--host-list=FILE", "--host-list FILE", "-q, --quiet", "--version", "\n  213 ",
                           "\n  250 ", "veldin /h", "man veldin"})
    EXPECT_NE(help.output.find(part), std::string::npos) << part;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-v", "nodir/", "/x", "--help"}, {"a.jpg", "b.jpg", "--help", "/h"},
        {"nodir\\", "/lsx", "--help"}}) {
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), args, e2e::standardEnvironment(), base.path());
    EXPECT_EQ(r.output, help.output) << args.front();
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(e2e::entries(base.path()).empty()) << "help makes no work file";

  const std::vector<std::string> dosHelp = lines(veldin({"/h"}, base.path()).output);
  ASSERT_EQ(dosHelp.size(), 13u);
  EXPECT_EQ(dosHelp[0], "VELDIN : list fragmented files");
  EXPECT_EQ(dosHelp[2], " usage : VELDIN [drive:][path][filespec] [switches]");
}

TEST_F(VeldinHost, VersionOptionShowsTheProjectVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"/rs-", "--version"}}) {
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), args, e2e::standardEnvironment(), base.path());
    EXPECT_EQ(r.output, std::string("veldin ") + VELDIN_VERSION + "\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(e2e::entries(base.path()).empty());
}

TEST_F(VeldinHost, AbsoluteHostPathIsSearchedFromAnotherDirectory) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  e2e::makeDir(base / "elsewhere");
  const auto before = e2e::snapshot(tree);

  const e2e::RunResult r = veldin({tree}, base / "elsewhere");
  expectTreeSearched(r, tree);
  EXPECT_EQ(e2e::snapshot(tree), before) << "the tree is left as it was";
  EXPECT_TRUE(e2e::entries(base / "elsewhere").empty()) << "the work files are gone";
}

TEST_F(VeldinHost, RelativeHostPathIsSearched) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  e2e::makeDir(base / "work");
  for (const char* typed : {"../tree", "../tree/", "./../tree/sub/.."}) {
    const e2e::RunResult r = veldin({typed}, base / "work");
    SCOPED_TRACE(typed);
    expectTreeSearched(r, tree);
  }
  EXPECT_TRUE(e2e::entries(base / "work").empty());
}

TEST_F(VeldinHost, HostPathWithABlankStaysOnePath) {
  const std::string tree = base / "my tree";
  e2e::makeDir(tree);
  e2e::writeFile(tree + "/one.txt", "x");
  e2e::makeDir(base / "work");

  const e2e::RunResult r = veldin({tree, "/ck-"}, base / "work");
  const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
  ASSERT_FALSE(all.empty());
  // One directory; ".", "..", one.txt.
  EXPECT_NE(r.output.find("  sub-dirs=1   files=3"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

// What a first parameter names, in a tree with fragmented files in Photos/,
// ./a.dat beside sub/a.dat, and "core" only below: the files counted, as
// filefrag counts their pieces, or the one line that refuses it.
TEST_F(VeldinHost, FirstParameterNamesWhatTheUserMeant) {
  const std::string work = base / "work";
  e2e::makeDir(work);
  e2e::makeDir(work + "/Photos");
  e2e::makeDir(work + "/sub");
  const std::string p1 = work + "/Photos/p1.jpg", p2 = work + "/Photos/p2.jpg", aDat = work + "/a.dat",
                    subADat = work + "/sub/a.dat", subCore = work + "/sub/core", other = work + "/other.dat";
  if (std::string why = e2e::makeFragmented({p1, p2, aDat, subADat, subCore, other}); !why.empty())
    GTEST_SKIP() << why;
  const std::vector<std::string> before = e2e::entries(work);

  struct Counted {
    std::string typed;
    std::vector<std::string> files;   // the fragmented files reported
  };
  for (const Counted& c : {Counted{"Photos", {p1, p2}}, Counted{"a.dat", {aDat}}, Counted{"core", {subCore}}}) {
    SCOPED_TRACE(c.typed);
    const e2e::RunResult r = veldin({c.typed}, work);
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    std::vector<std::string> expected;
    for (const std::string& f : c.files) expected.push_back(fileLine(f));
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> found = fileLinesOf(all);
    EXPECT_EQ(found, expected) << r.output;
    for (const std::string& f : c.files) {
      if (std::optional<unsigned> pieces = e2e::filefragCount(f)) {
        EXPECT_NE(r.output.find(e2e::dosPath(f) + "    Contains " + std::to_string(*pieces) + " non-contiguous"),
                  std::string::npos)
            << f << "\n" << r.output;
      }
    }
    EXPECT_EQ(lastTwo(all), totalLines(c.files.size(), blocksOf(found))) << r.output;
    EXPECT_EQ(r.status, static_cast<int>(c.files.size())) << r.output;
    EXPECT_EQ(r.output.find("veldin: "), std::string::npos) << "no hint: " << r.output;
  }
  EXPECT_EQ(e2e::entries(work), before);

  // A bare word that names nothing here is a DOS file spec over the tree,
  // which here matches no file: the command file checks every directory
  // for it, and the run ends before it is run.
  const std::string kept = base / "kept.bat";
  const e2e::RunResult pattern = veldin({"nonexist", "/fo" + kept}, work);
  const std::string commands = e2e::readFile(kept);
  for (const std::string& dir : {work, work + "/Photos", work + "/sub"})
    EXPECT_NE(commands.find("chkdsk " + e2e::dosPath(dir) + "\\nonexist.* >> "), std::string::npos)
        << dir << "\n" << commands;
  EXPECT_TRUE(holdsLine(lines(e2e::withoutBells(pattern.output)), "249 : no file matches nonexist"))
      << pattern.output;
  EXPECT_EQ(pattern.status, 249) << pattern.output;
  unlink(kept.c_str());

  // A relative path that names nothing: the one line, before any walk. One
  // that begins with "/" stays a switch.
  const std::string missing = base / "missing";
  struct Refused {
    std::string typed;
    std::string line;
    int status;
  };
  for (const Refused& c :
       {Refused{"./Photso", "213 : cannot find sub-dir ./Photso - error 3", 213},
        Refused{"nodir/", "213 : cannot find sub-dir nodir/ - error 3", 213},
        Refused{"Photos/missing.jpg", "213 : cannot find sub-dir Photos/missing.jpg - error 3", 213},
        Refused{"a.dat/x", "213 : cannot find sub-dir a.dat/x - error 3", 213},
        Refused{missing, "204 : unknown switch " + missing, 204}}) {
    SCOPED_TRACE(c.typed);
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), {c.typed}, e2e::standardEnvironment(), work);
    EXPECT_EQ(lines(e2e::withoutBells(r.output)), std::vector<std::string>{c.line});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(e2e::entries(work), before) << "nothing made";
  }
}

// The error number is the host's: 5 below a directory closed to the user.
TEST_F(VeldinHost, PathBelowAClosedDirectoryIsNotFoundWithTheHostsError) {
  if (std::string why = e2e::whyNotUnprivileged(base.path()); !why.empty()) GTEST_SKIP() << why;
  e2e::makeDir(base / "locked");
  e2e::makeDir(base / "locked/x");
  ASSERT_EQ(chmod((base / "locked").c_str(), 0), 0);
  const e2e::Command command = e2e::unprivileged(e2e::program("veldin"), {"locked/x"});
  const e2e::RunResult r = e2e::runPiped(command.program, command.args, e2e::standardEnvironment(), base.path());
  chmod((base / "locked").c_str(), 0755);
  EXPECT_EQ(lines(e2e::withoutBells(r.output)),
            std::vector<std::string>{"213 : cannot find sub-dir locked/x - error 5"})
      << r.errors;
  EXPECT_EQ(r.status, 213);
}

// A name of the current directory is the file alone; its DOS form is
// always the DOS pattern over the tree.
TEST_F(VeldinHost, DosFormOfANameIsAlwaysAPattern) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/sub");
  if (std::string why = e2e::makeFragmented({tree + "/core", tree + "/sub/core"}); !why.empty()) GTEST_SKIP() << why;
  for (const auto& [typed, files] : {std::pair<std::string, int>{"core", 1}, {".\\core", 2}, {"core\\", 0}}) {
    const e2e::RunResult r = veldin({typed}, tree);
    size_t reported = 0;
    for (const std::string& line : fileLinesOf(lines(e2e::withoutBells(r.output))))
      reported += line.find(" non-contiguous blocks") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reported, static_cast<size_t>(files)) << typed << "\n" << r.output;
    EXPECT_EQ(r.status, typed == "core\\" ? 213 : files) << typed << "\n" << r.output;
  }
}

// What a shell makes of veldin *.jpg: every word after the first that is
// no switch is refused by name, in its place, before anything is made.
TEST_F(VeldinHost, ExpandedPatternIsRefusedWordByWord) {
  const std::string work = base / "work";
  e2e::makeDir(work);
  for (const char* name : {"a.jpg", "my b.jpg", "c.jpg", "-d.jpg"}) e2e::writeFile(work + "/" + name, "x");
  const std::vector<std::string> before = e2e::entries(work);
  const auto refusal = [](const std::string& word) {
    return "204 : word " + word + " after the first parameter - quote a pattern (veldin '*.jpg') or name one directory";
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  for (const Case& c :
       {Case{{"a.jpg", "my b.jpg", "missing.jpg", "/ck-", "c.jpg"},
             {refusal("my~20b.jpg"), refusal("missing.jpg"), refusal("c.jpg")}},
        Case{{"/ck-", "a.jpg"}, {refusal("a.jpg")}},
        Case{{"a.jpg", "/x", "c.jpg"}, {"204 : unknown switch /x", refusal("c.jpg")}},
        Case{{"--", "a.jpg", "-d.jpg"}, {refusal("./-d.jpg")}}}) {
    SCOPED_TRACE(c.args[1]);
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), c.args, e2e::standardEnvironment(), work);
    EXPECT_EQ(lines(e2e::withoutBells(r.output)), c.lines);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(e2e::entries(work), before) << "nothing made";
  }
}

// A word beginning with "-" that is no host option is refused as an
// unknown "/" switch is: in its order among them, the start-up checks
// still made, the last error's number the status.
TEST_F(VeldinHost, RefusedOptionIsReportedAmongTheSwitches) {
  e2e::makeDir(base / "work");
  const std::string hint = "veldin: -v is no option of veldin";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> first;   // the first lines of standard output
    int status;
  };
  for (const Case& c :
       {Case{{"/x", "-v", "/y"},
             {"204 : unknown switch /x", "204 : unknown switch -v", "204 : unknown switch /y"}, 204},
        Case{{"nodir\\", "-v"}, {"204 : unknown switch -v", "213 : cannot find sub-dir nodir - error 3"}, 213},
        Case{{"-v", "nodir/"}, {"204 : unknown switch -v", "213 : cannot find sub-dir nodir/ - error 3"}, 213},
        Case{{"/x", "/h", "-v"},
             {"204 : unknown switch /x", "204 : unknown switch -v", "VELDIN : list fragmented files"}, 0}}) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const e2e::RunResult r =
        e2e::runPiped(e2e::program("veldin"), c.args, e2e::standardEnvironment(), base / "work");
    std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    if (all.size() > c.first.size()) all.resize(c.first.size());
    EXPECT_EQ(all, c.first) << r.output;
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.errors.find(hint), std::string::npos) << r.errors;
    EXPECT_TRUE(e2e::entries(base / "work").empty()) << "nothing made";
  }
}

// A hint quotes a name the shell may have expanded: its control
// characters are escaped as in a presented name, and nothing else changes.
TEST_F(VeldinHost, AHintEscapesTheControlCharactersOfTheNameItQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"t\x1B[2J", "t~1B[2J"}, {"t\x9B" "2J", "t~9B2J"}, {"t\xC2\x9B" "2J", "t~C2~9B2J"}};
  for (const auto& [name, shown] : cases) {
    e2e::makeDir(base / name);
    const e2e::RunResult r = veldin({".\\" + name, "/ck-"}, base.path());
    // Standard error shares the terminal; its line ends with a plain line feed.
    EXPECT_EQ(r.output.find("veldin: .\\" + shown + " is taken as a file pattern; to search the directory, give ./" +
                            shown + " or '.\\" + shown + "\\'\n"),
              0u)
        << r.output;
    EXPECT_EQ(r.output.find('\x1B'), std::string::npos) << r.output;
    EXPECT_EQ(testtext::firstC1Control(r.output), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 249) << "the pattern matches the directory and no file";
  }
}

// A directory whose name begins like a known switch: the switch wins. The
// name is made unique below the host root, so only a user who may write
// there (CI's root) runs this.
TEST_F(VeldinHost, KnownSwitchWinsOverADirectoryOfTheSameName) {
  char pattern[] = "/hhveldin-XXXXXX";
  if (mkdtemp(pattern) == nullptr) GTEST_SKIP() << "cannot make a directory in / (not root)";
  const std::string collision = pattern;
  struct Remove {
    std::string path;
    ~Remove() { rmdir(path.c_str()); }
  } remove{collision};

  const e2e::RunResult r = e2e::runToFile(e2e::program("veldin"), {collision}, e2e::standardEnvironment(),
                                          base.path(), base / "help.txt");
  const e2e::RunResult dos = e2e::runToFile(e2e::program("veldin"), {"/hh"}, e2e::standardEnvironment(),
                                            base.path(), base / "dos.txt");
  EXPECT_EQ(r.status, 0);
  const std::string help = e2e::readFile(base / "help.txt");
  EXPECT_EQ(help, e2e::readFile(base / "dos.txt")) << "the long help, as /hh gives it";
  EXPECT_NE(help.find(" /hh  long help screen"), std::string::npos) << help;
  EXPECT_EQ(help.find("press any key"), std::string::npos) << "no pause into a file";
  EXPECT_NE(r.errors.find(collision + " is taken as the switch /hh; to search " + collision + ", give /" +
                          collision),
            std::string::npos)
      << r.errors;
}

// Values that a command line cannot carry as typed reach the command file
// presented: no line does anything else, nothing stray appears, and the kept
// files and the report stand where the user named them.
TEST_F(VeldinHost, SwitchValuesHoldingRedirectionsAndPipesMakeNothingStray) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  const std::string work = base / "w>1|2";
  e2e::makeDir(work);
  const auto before = e2e::snapshot(base.path());

  const e2e::RunResult r = veldin(
      {tree, "/po./w>1|2", "/fok>x.bat", "/co" + work + "/list|z>q.chk", "/lsreport>r|s.txt"}, base.path());
  const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
  EXPECT_TRUE(fileLinesOf(all).empty()) << "with a list file nothing is echoed\n" << r.output;
  const unsigned blocks = blocksOf(expectedLines());
  EXPECT_EQ(lastTwo(all), totalLines(3, blocks)) << r.output;
  EXPECT_EQ(r.status, blocks > 200 ? 200 : 3) << r.output;

  // Exactly the three named files are new, each where it was named: the
  // kept files in the work directory (a bare name goes there), the report
  // in the current directory.
  auto after = e2e::snapshot(base.path());
  std::vector<std::string> added;
  for (const auto& entry : after) {
    const std::string& path = entry.first;
    if (std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == path; }) == before.end())
      added.push_back(path);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"/report>r|s.txt", "/w>1|2/k>x.bat", "/w>1|2/list|z>q.chk"}))
      << r.output;
  for (const auto& entry : before) {
    if (entry.first == "/w>1|2") continue;  // the work directory gains the kept files
    EXPECT_TRUE(std::find(after.begin(), after.end(), entry) != after.end()) << entry.first << " changed";
  }

  EXPECT_EQ(fileLinesOf(lines(e2e::readFile(base / "report>r|s.txt"))), expectedLines());
  EXPECT_EQ(fileLinesOf(lines(e2e::readFile(work + "/list|z>q.chk"))), expectedLines());
  const std::string batch = e2e::readFile(work + "/k>x.bat");
  const std::vector<std::string> batchLines = lines(batch);
  ASSERT_GE(batchLines.size(), 3u) << batch;
  EXPECT_NE(batchLines[1].find("  (k~3Ex.bat)"), std::string::npos) << batchLines[1];
  EXPECT_NE(batchLines[2].find("\\w~3E1~7C2\\list~7Cz~3Eq.chk)"), std::string::npos) << batchLines[2];
  for (const std::string& line : batchLines)
    EXPECT_EQ(line.find_first_of("|<"), std::string::npos) << "a line that pipes: " << line;
}

TEST_F(VeldinHost, DotAndDotDotAreTheCurrentAndTheParentDirectory) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  for (const auto& [typed, cwd] : {std::pair<std::string, std::string>{".", tree}, {"..", tree + "/sub"}}) {
    SCOPED_TRACE(typed);
    const e2e::RunResult r = veldin({typed}, cwd);
    expectTreeSearched(r, tree);
    EXPECT_EQ(r.output.find("veldin: "), std::string::npos) << "no hint: " << r.output;
  }
  EXPECT_EQ(e2e::entries(tree), (std::vector<std::string>{"a.dat", "b.dat", "small.txt", "sub"}));
}

// Any word before "--" that begins with "-" and is no host option is an
// unknown switch: refused before anything is made, the hint on standard
// error.
TEST_F(VeldinHost, UnknownOptionsAreUnknownSwitchesAndMakeNothing) {
  e2e::makeDir(base / "work");
  for (const char* option : {"--verbose", "-v", "-V", "--helpp"}) {
    SCOPED_TRACE(option);
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), {option}, e2e::standardEnvironment(), base / "work");
    EXPECT_EQ(e2e::withoutBells(r.output), std::string("204 : unknown switch ") + option + "\n");
    EXPECT_EQ(r.status, 204);
    EXPECT_NE(r.errors.find(std::string("veldin: ") + option + " is no option of veldin: VELDIN's switches begin "
                                                               "with / (veldin /h lists them)"),
              std::string::npos)
        << r.errors;
    EXPECT_TRUE(e2e::entries(base / "work").empty()) << "nothing made on disk";
  }
  // On a terminal the tone comes first, as for every error.
  const e2e::RunResult r = veldin({"/ck-", "--verbose"}, base / "work");
  EXPECT_NE(r.output.find("\a204 : unknown switch --verbose\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(e2e::entries(base / "work").empty());
}

// After "--" a word that begins with "-" is a DOS parameter: the file -x
// alone, or the pattern -x* over the tree.
TEST_F(VeldinHost, DoubleDashEndsTheHostOptions) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/sub");
  fragmented = {tree + "/-x", tree + "/sub/-xa", tree + "/other.dat"};
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  for (const auto& [typed, files] :
       {std::pair<std::string, std::vector<std::string>>{"-x", {tree + "/-x"}},
        {"-x*", {tree + "/-x", tree + "/sub/-xa"}}}) {
    const e2e::RunResult r = veldin({"--", typed}, tree);
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    std::vector<std::string> expected;
    for (const std::string& f : files) expected.push_back(fileLine(f));
    EXPECT_EQ(fileLinesOf(all), expected) << r.output;
    EXPECT_EQ(lastTwo(all), totalLines(files.size(), blocksOf(expected))) << r.output;
    EXPECT_EQ(r.status, static_cast<int>(files.size())) << r.output;
  }
}

// A host path that names a file checks that file alone: not the file of
// the same name below it, nor another name its pattern might take.
TEST_F(VeldinHost, HostFilePathChecksThatFileAlone) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/sub");
  const std::vector<std::string> named = {tree + "/a.dat", tree + "/data", tree + "/.hist"};
  fragmented = named;
  for (const char* twin : {"/sub/a.dat", "/sub/data", "/data.bak", "/sub/.hist", "/x.hist"})
    fragmented.push_back(tree + twin);
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;

  for (const std::string& file : named) {
    const std::string typed = "tree" + file.substr(tree.size());
    SCOPED_TRACE(typed);
    const e2e::RunResult r = veldin({typed}, base.path());
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    EXPECT_EQ(fileLinesOf(all), std::vector<std::string>{fileLine(file)}) << r.output;
    EXPECT_NE(r.output.find("  sub-dirs=1   files=1\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 1) << r.output;
  }

  // Named by a link, the file it leads to is checked: the checker follows none.
  ASSERT_EQ(symlink("a.dat", (tree + "/link to a").c_str()), 0);
  const e2e::RunResult linked = veldin({"tree/link to a"}, base.path());
  EXPECT_EQ(fileLinesOf(lines(e2e::withoutBells(linked.output))), std::vector<std::string>{fileLine(tree + "/a.dat")})
      << linked.output;
  EXPECT_EQ(linked.status, 1) << linked.output;
}

// The line that ends with the walk's two counts, or "".
std::string countsLine(const std::vector<std::string>& all) {
  for (const std::string& line : all)
    if (line.find("  sub-dirs=") != std::string::npos) return line.substr(line.find("  sub-dirs="));
  return "";
}

// A file named by its host path is checked alone, exactly, beside names
// that a DOS pattern for it would take too (a leading dot, "~", no
// extension, another case), every one of them fragmented: the report, the
// walk's count and the totals hold the named file alone, with filefrag's
// count of its pieces.
TEST_F(VeldinHost, AFileNamedByItsHostPathIsCheckedAloneBesideItsLookalikes) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  const char* const names[] = {".env", "xenv", "a~b", "a~7Eb", "data", "data.", "DATA", "Data"};
  for (const char* name : names) fragmented.push_back(tree + "/" + name);
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;

  for (const std::string& file : fragmented) {
    const std::string typed = "./" + file.substr(tree.size() + 1);
    SCOPED_TRACE(typed);
    const e2e::RunResult r = veldin({typed}, tree);
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    const std::vector<std::string> found = fileLinesOf(all);
    ASSERT_EQ(found.size(), 1u) << r.output;
    EXPECT_EQ(hostPathOfLine(found[0]), file) << r.output;
    std::string why;
    const unsigned pieces = e2e::filefragCount(file).value_or(e2e::extentPieces(file, &why).value_or(0));
    EXPECT_EQ(blocksOf(found), pieces) << r.output;
    EXPECT_EQ(countsLine(all), "  sub-dirs=1   files=1") << r.output;
    EXPECT_EQ(lastTwo(all), totalLines(1, pieces)) << r.output;
    EXPECT_EQ(r.status, 1) << r.output;
  }
  EXPECT_EQ(e2e::entries(tree).size(), fragmented.size()) << "the work files are gone";
}

// A first parameter typed without "*" or "?" that matches no file in the
// tree ends the run after the walk, before the command file runs, with 249
// and the parameter named; the work files are gone and the totals are 0.
// A name found only below, or a pattern that matches nothing, is a run
// like any other.
TEST_F(VeldinHost, ANameThatMatchesNoFileEndsWith249) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/sub");
  e2e::makeDir(tree + "/photos");
  fragmented = {tree + "/sub/core", tree + "/a.dat"};
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> before = e2e::entries(tree);
  const std::string missingDos = e2e::dosPath(tree) + "\\nonexist.txt";

  struct Case {
    std::vector<std::string> args;
    std::string named;   // as the 249 line names it; empty for a run that goes on
  };
  for (const Case& c : {Case{{"nonexist"}, "nonexist"}, Case{{"nonexist", "/ck-"}, "nonexist"},
                        Case{{missingDos}, missingDos}, Case{{".\\photos"}, ".\\photos"}}) {
    SCOPED_TRACE(c.args[0]);
    const e2e::RunResult r = veldin(c.args, tree);
    const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
    const auto error = std::find(all.begin(), all.end(), "249 : no file matches " + c.named);
    ASSERT_NE(error, all.end()) << r.output;
    EXPECT_EQ(std::vector<std::string>(error + 1, all.end()), totalLines(0, 0)) << r.output;
    EXPECT_FALSE(holdsLine(all, "shell to run batch command file - do NOT interrupt")) << r.output;
    EXPECT_EQ(r.status, 249) << r.output;
    EXPECT_EQ(e2e::entries(tree), before) << "no work file left";
  }

  const e2e::RunResult below = veldin({"core"}, tree);
  const std::vector<std::string> found = fileLinesOf(lines(e2e::withoutBells(below.output)));
  ASSERT_EQ(found.size(), 1u) << below.output;
  EXPECT_EQ(hostPathOfLine(found[0]), tree + "/sub/core");
  EXPECT_EQ(below.status, 1) << below.output;

  const e2e::RunResult pattern = veldin({"*.nothing"}, tree);
  EXPECT_EQ(lastTwo(lines(e2e::withoutBells(pattern.output))), totalLines(0, 0)) << pattern.output;
  EXPECT_EQ(pattern.output.find("249 : "), std::string::npos) << pattern.output;
  EXPECT_EQ(pattern.status, 0) << pattern.output;
  EXPECT_EQ(e2e::entries(tree), before);
}

// A file named by its host path that is gone by the time the walk looks
// for it (here the verify run's checker, first on PATH, removes it) is a
// name that matches no file: 249, naming the file's form in the run.
TEST_F(VeldinHost, AFileGoneBeforeTheWalkEndsWith249) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(base / "bin");
  e2e::writeFile(tree + "/data", "x");
  e2e::writeFile(base / "bin/chkdsk.com", "#!/bin/sh\nrm -f '" + tree + "/data'\nexit 0\n");
  ASSERT_EQ(chmod((base / "bin/chkdsk.com").c_str(), 0755), 0);

  const e2e::RunResult r =
      e2e::runOnTerminal(e2e::program("veldin"), {"./data"},
                         e2e::withVariable(e2e::standardEnvironment(), "PATH", base / "bin" + ":/usr/bin:/bin"), tree);

  const std::vector<std::string> all = lines(e2e::withoutBells(r.output));
  EXPECT_EQ(countsLine(all), "  sub-dirs=1   files=0") << r.output;
  const auto error = std::find(all.begin(), all.end(), "249 : no file matches " + e2e::dosPath(tree) + "\\=.data");
  ASSERT_NE(error, all.end()) << r.output;
  EXPECT_EQ(std::vector<std::string>(error + 1, all.end()), totalLines(0, 0)) << r.output;
  EXPECT_EQ(r.status, 249);
  EXPECT_TRUE(e2e::entries(tree).empty()) << "no work file left";
}

// The host list holds every reported file's real host path, whatever its
// name holds, in the order of the report, and nothing else: xargs -0 hands
// filefrag exactly those files, and filefrag counts for each the pieces
// its line reports.
TEST_F(VeldinHost, HostListFeedsExactlyTheReportedFilesToXargs) {
  const std::string tree = base / "tree";
  e2e::makeDir(tree);
  e2e::makeDir(tree + "/a b");
  e2e::writeFile(tree + "/small.txt", "contiguous\r\n");
  fragmented = {tree + "/a b/two  blanks.dat", tree + "/new\nline.dat", tree + "/esc\x1b[31m.dat",
                tree + "/til~de~7E.dat",        tree + "/high\xe9\xff.dat"};
  // A path past 4,000 bytes, below elements of 200.
  std::string deep = tree;
  while (deep.size() + 201 < 4000) e2e::makeDir(deep += "/" + std::string(200, 'd'));
  e2e::makeDir(deep += "/" + std::string(4000 - deep.size() + 20, 'e'));
  fragmented.push_back(deep + "/deep.dat");
  ASSERT_GT(fragmented.back().size(), 4000u);
  ASSERT_LT(fragmented.back().size(), 4096u);
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  const std::string list = base / "frag.list";

  const e2e::RunResult r = veldin({"--host-list=../frag.list", tree}, base / "tree");
  std::vector<std::string> echoed;
  for (const std::string& line : lines(e2e::withoutBells(r.output)))
    if (isFileLine(line) && line.find("    Contains ") != std::string::npos) echoed.push_back(line);
  EXPECT_EQ(r.status, blocksOf(echoed) > 200 ? 200 : 6) << r.output.substr(0, 3000);

  const std::vector<std::string> records = recordsOf(e2e::readFile(list));
  std::vector<std::string> fromLines;
  for (const std::string& line : echoed) fromLines.push_back(hostPathOfLine(line));
  EXPECT_EQ(records, fromLines) << "the order of the report";
  std::vector<std::string> sorted = records, expected = fragmented;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected) << "every fragmented file of the tree and nothing else";

  if (!e2e::filefragCount(tree + "/small.txt")) GTEST_SKIP() << "no filefrag to feed";
  const e2e::RunResult fed = e2e::runPiped("/bin/sh", {"-c", "xargs -0 -r filefrag < '" + list + "'"},
                                           {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"}, base.path());
  EXPECT_EQ(fed.status, 0) << fed.errors;
  size_t found = 0;
  for (size_t at = 0; (at = fed.output.find(" found\n", at)) != std::string::npos; ++at) ++found;
  EXPECT_EQ(found, fragmented.size()) << fed.output.substr(0, 3000);
  for (const std::string& line : echoed) {
    const std::string count = line.substr(line.find("    Contains ") + 13);
    const std::string pieces = count.substr(0, count.find(' '));
    EXPECT_NE(fed.output.find(hostPathOfLine(line) + ": " + pieces + " extents found\n"), std::string::npos)
        << line.substr(0, 200) << "\n" << fed.output.substr(0, 3000);
  }
}

// Whenever the scan runs the host list is written, empty where nothing is
// fragmented; after 247 there was no scan and there is no list.
TEST_F(VeldinHost, HostListIsEmptyWithNothingFragmentedAndMissingAfter247) {
  e2e::makeDir(base / "tree");
  e2e::writeFile(base / "tree/small.txt", "contiguous\r\n");
  const e2e::RunResult clean = veldin({"--host-list=" + base / "clean.list", "tree/"}, base.path());
  EXPECT_EQ(clean.status, 0) << clean.output;
  EXPECT_TRUE(e2e::readFile(base / "clean.list").empty());

  const e2e::RunResult r = e2e::runOnTerminal(e2e::program("veldin"), {"--host-list=none.list", "tree/"},
                                              e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", ""),
                                              base.path());
  EXPECT_NE(r.output.find("247 : search shell error #2"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 247);
  EXPECT_EQ(e2e::entries(base.path()), (std::vector<std::string>{"clean.list", "tree"})) << "no none.list";
}

// An existing host list is replaced only with /ow+, as a list file is.
TEST_F(VeldinHost, ExistingHostListIsRefusedWithout207UnlessOverwriting) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  e2e::writeFile(base / "old list", "kept");

  const e2e::RunResult refused = veldin({"--host-list=old list", "tree/"}, base.path());
  EXPECT_NE(lines(e2e::withoutBells(refused.output))
                .back()
                .find("207 : file " + e2e::dosPath(base.path()) + "\\old~20list already exists - use /ow+"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.status, 207);
  EXPECT_EQ(e2e::readFile(base / "old list"), "kept");
  EXPECT_EQ(refused.output.find("shell to verify"), std::string::npos) << "the second gate stops the run";

  const e2e::RunResult replaced = veldin({"--host-list=old list", "tree/", "/ow+"}, base.path());
  expectTreeSearched(replaced, tree);
  std::vector<std::string> records = recordsOf(e2e::readFile(base / "old list"));
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, fragmented);
}

// The host list, made at start, is no list file too: the two would be
// written over each other in one file, so the list file is refused where
// it is made and the unfilled host list goes.
TEST_F(VeldinHost, HostListNamedAsTheListFileIsNeitherWrittenOver) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--host-list=same.list", "tree/", "/lssame.list"},
        {"--host-list=same.list", "tree/", "/lssame.list", "/ow+"}}) {
    SCOPED_TRACE(args.back());
    const e2e::RunResult r = veldin(args, base.path());
    EXPECT_NE(r.output.find("Runtime error 005 at "), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 250);
    EXPECT_EQ(e2e::entries(base.path()), std::vector<std::string>{"tree"}) << "no mixed same.list";
  }
}

// "--host-list FILE" is "--host-list=FILE"; without its file the word is
// refused as an unknown switch, before anything is made.
TEST_F(VeldinHost, HostListIsNamedInEitherForm) {
  const std::string tree = base / "tree";
  if (std::string why = makeTree(tree); !why.empty()) GTEST_SKIP() << why;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--host-list=joined.list", "tree/"}, {"--host-list", "apart.list", "tree/"}}) {
    SCOPED_TRACE(args.front());
    const e2e::RunResult r = veldin(args, base.path());
    expectTreeSearched(r, tree);
    const std::string list = base / (args.size() == 2 ? "joined.list" : "apart.list");
    std::vector<std::string> records = recordsOf(e2e::readFile(list));
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, fragmented);
  }

  const std::vector<std::string> before = e2e::entries(base.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tree/", "--host-list"}, {"--host-list=", "tree/"}}) {
    const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), args, e2e::standardEnvironment(), base.path());
    const std::string word = args[0] == "tree/" ? args[1] : args[0];
    EXPECT_EQ(lines(e2e::withoutBells(r.output)), std::vector<std::string>{"204 : unknown switch " + word});
    EXPECT_NE(r.errors.find("veldin: " + word + " names no file: give --host-list=FILE or --host-list FILE"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(e2e::entries(base.path()), before) << "nothing made";
  }
}

// A link in the host list's place, dangling or not, is never written
// through, as a list file's is not: in a directory that others may write,
// one put there would aim the list at any file the user may change.
TEST_F(VeldinHost, HostListNamedByALinkIsNeverWrittenThrough) {
  e2e::makeDir(base / "tree");
  e2e::writeFile(base / "tree/small.txt", "contiguous\r\n");
  e2e::writeFile(base / "victim", "kept");
  ASSERT_EQ(symlink((base / "victim").c_str(), (base / "linked.list").c_str()), 0);
  ASSERT_EQ(symlink((base / "made").c_str(), (base / "dangling.list").c_str()), 0);

  const e2e::RunResult refused = veldin({"--host-list=dangling.list", "tree/"}, base.path());
  EXPECT_EQ(refused.status, 207) << refused.output;
  for (const char* list : {"--host-list=dangling.list", "--host-list=linked.list"}) {
    const e2e::RunResult r = veldin({list, "tree/", "/ow+"}, base.path());
    EXPECT_NE(r.output.find("Runtime error 003 at 0007:0001."), std::string::npos) << list << "\n" << r.output;
    EXPECT_NE(r.status, 0) << list;
  }
  EXPECT_EQ(e2e::readFile(base / "victim"), "kept");
  const std::vector<std::string> made = e2e::entries(base.path());
  EXPECT_EQ(std::find(made.begin(), made.end(), "made"), made.end()) << "nothing made where the dangling link points";
}

// A host list that cannot be made stops the run as a list file in a
// missing directory does.
TEST_F(VeldinHost, HostListInAMissingDirectoryIsARuntimeStop) {
  e2e::makeDir(base / "tree");
  const e2e::RunResult r = veldin({"--host-list=missing/x.list", "tree/"}, base.path());
  EXPECT_NE(r.output.find("Runtime error 003 at 0007:0001."), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("fragmentation file  count"), std::string::npos) << r.output;
  EXPECT_NE(r.status, 0);
}

TEST_F(VeldinHost, PathValueTooLongToCarryIsRefusedBeforeAnything) {
  // Longer than a command line holds on the host: more than two paths of
  // 4096 bytes, every byte shown in three characters.
  const std::string value = "/fo" + std::string(3 * 3 * 4096, 'k') + ">>>.bat";
  const e2e::RunResult r = veldin({"/rs-", value}, base.path());
  EXPECT_EQ(r.output, "\a204 : unknown switch " + value + "\n");
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(e2e::entries(base.path()).empty());
}

}  // namespace
