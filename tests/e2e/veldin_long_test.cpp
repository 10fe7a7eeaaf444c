// VELDIN on trees that DOS's limits could not hold: paths far past 255
// characters and near the host's 4096 bytes, more than 65,536 entries, a
// deep chain of directories, a current directory whose DOS path passes 255,
// totals past 16 bits, and a run whose own command file is fragmented. Each
// fragmented file is checked against its extent count as filefrag gives it.
// Trees live in the build tree, whose file system keeps extent maps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::lines;

const char kScanHeading[] = "searching for fragmented file names from CHKDSK";
const char kBuildHeading[] = "building CHKDSK command file:";

std::string treeBase() {
  const std::string base = std::string(VELDIN_BUILD_DIR) + "/e2e-trees";
  mkdir(base.c_str(), 0755);
  return base;
}

// A host name as the DOS view presents it: each byte a command line cannot
// carry, and "~", as "~" and two hexadecimal digits.
std::string presented(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || std::string(" \\\"<>|*?:;,=%~").find(static_cast<char>(c)) != std::string::npos) {
      out += '~';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The DOS view of a host path, every element presented.
std::string dosView(const std::string& hostPath) {
  std::string out = "C:";
  size_t pos = 1;
  while (pos <= hostPath.size()) {
    size_t end = hostPath.find('/', pos);
    if (end == std::string::npos) end = hostPath.size();
    out += "\\" + presented(hostPath.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The pieces of a file as filefrag counts its extents, or as the extent map
// gives them where filefrag is not installed.
unsigned piecesOf(const std::string& hostPath) {
  if (std::optional<unsigned> extents = e2e::filefragCount(hostPath)) return *extents;
  std::string why;
  return e2e::extentPieces(hostPath, &why).value_or(0);
}

std::string fileLine(const std::string& hostPath) {
  return dosView(hostPath) + "    Contains " + std::to_string(piecesOf(hostPath)) + " non-contiguous blocks";
}

// The fragmented-file lines that the run echoed after the scan's heading,
// sorted.
std::vector<std::string> echoedFileLines(const std::string& output) {
  const std::vector<std::string> all = lines(e2e::withoutBells(output));
  auto from = std::find(all.begin(), all.end(), kScanHeading);
  std::vector<std::string> found;
  if (from == all.end()) return found;
  for (auto line = from + 1; line != all.end(); ++line)
    if (line->size() >= 2 && (*line)[1] == ':') found.push_back(*line);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> totalsOf(const std::string& output) {
  const std::vector<std::string> all = lines(e2e::withoutBells(output));
  if (all.size() < 2) return all;
  return {all.end() - 2, all.end()};
}

std::vector<std::string> totalLines(size_t files, unsigned long blocks) {
  return {"fragmentation file  count = " + std::to_string(files),
          "fragmentation block count = " + std::to_string(blocks)};
}

// The line that ends with the walk's counts.
std::string countsLine(const std::string& output) {
  for (const std::string& line : lines(e2e::withoutBells(output)))
    if (line.rfind(kBuildHeading, 0) == 0) return line;
  return "";
}

// Makes `path` and every directory on the way below `from`, one element at a
// time (a host path may be longer than mkdir -p takes in one call).
void makeDirs(const std::string& from, const std::vector<std::string>& elements) {
  std::string path = from;
  for (const std::string& element : elements) e2e::makeDir(path += "/" + element);
}

std::string joined(const std::string& from, const std::vector<std::string>& elements) {
  std::string path = from;
  for (const std::string& element : elements) path += "/" + element;
  return path;
}

class VeldinLong : public ::testing::Test {
 protected:
  VeldinLong() : dir(treeBase()) {}

  e2e::RunResult veldin(const std::vector<std::string>& args, const std::string& cwd = "",
                        const e2e::Environment& env = e2e::standardEnvironment()) {
    return e2e::runOnTerminal(e2e::program("veldin"), args, env, cwd.empty() ? dir.path() : cwd);
  }

  // Fragmented files at `paths`; false (with the test skipped) where the
  // file system keeps them whole.
  bool fragment(const std::vector<std::string>& paths) {
    const std::string why = e2e::makeFragmented(paths);
    if (why.empty()) return true;
    skipReason = why;
    return false;
  }

  e2e::TempDir dir;
  std::string skipReason;
};

// Three fragmented files at the bottom of paths past 300 characters: each
// line the checker writes passes 255 characters and keeps its marker, so
// all three are counted with all their blocks.
TEST_F(VeldinLong, FragmentedFilesBelowPathsPast300CharactersAreEachCountedWhole) {
  const std::vector<std::string> elements = {std::string(90, 'a'), std::string(90, 'b'), std::string(90, 'c')};
  makeDirs(dir.path(), elements);
  const std::string bottom = joined(dir.path(), elements);
  std::vector<std::string> files;
  for (const char* name : {"one.dat", "two.dat", "three.dat"}) files.push_back(bottom + "/" + name);
  if (!fragment(files)) GTEST_SKIP() << skipReason;
  e2e::writeFile(bottom + "/small.txt", "contiguous\r\n");

  std::vector<std::string> expected;
  unsigned long blocks = 0;
  for (const std::string& file : files) {
    expected.push_back(fileLine(file));
    blocks += piecesOf(file);
    ASSERT_GT(expected.back().size(), 300u);
  }
  std::sort(expected.begin(), expected.end());

  const e2e::RunResult r = veldin({});
  EXPECT_EQ(echoedFileLines(r.output), expected) << r.output;
  EXPECT_EQ(totalsOf(r.output), totalLines(3, blocks)) << r.output;
  EXPECT_EQ(r.status, blocks > 200 ? 200 : 3);
  EXPECT_EQ(e2e::entries(dir.path()), std::vector<std::string>{elements[0]}) << "the work files are gone";
}

// A fragmented file whose host path comes within a few bytes of the host's
// 4096, one element of it full of blanks, so that its DOS view is longer
// still: the directory is checked, the file reported under its whole name.
TEST_F(VeldinLong, AFileNearTheHostsPathLimitIsCheckedAndReported) {
  std::vector<std::string> elements;
  elements.push_back("with" + std::string(60, ' ') + "blanks");
  size_t length = dir.path().size() + 1 + elements.back().size();
  const std::string fileName = "deep.dat";
  // Elements of 200 characters while the last one and the file's name
  // still have room to end the path at 4090 bytes.
  while (length + 1 + 200 + 1 + 1 + 1 + fileName.size() <= 4090) {
    elements.push_back(std::string(200, static_cast<char>('d' + elements.size() % 20)));
    length += 1 + 200;
  }
  const size_t last = 4090 - (length + 1 + 1 + fileName.size());
  elements.push_back(std::string(last, 'z'));
  makeDirs(dir.path(), elements);
  const std::string file = joined(dir.path(), elements) + "/" + fileName;
  ASSERT_GE(file.size(), 4089u);
  ASSERT_LT(file.size(), 4096u);
  if (!fragment({file, dir / "top.dat"})) GTEST_SKIP() << skipReason;

  const std::string deepLine = fileLine(file);
  ASSERT_GT(deepLine.size(), 4096u + 2 * 60);
  std::vector<std::string> expected = {deepLine, fileLine(dir / "top.dat")};
  std::sort(expected.begin(), expected.end());

  const e2e::RunResult r = veldin({});
  EXPECT_EQ(echoedFileLines(r.output), expected) << r.output.substr(0, 2000);
  EXPECT_EQ(totalsOf(r.output), totalLines(2, piecesOf(file) + piecesOf(dir / "top.dat")));
  EXPECT_NE(countsLine(r.output).find("  sub-dirs=" + std::to_string(elements.size() + 1) + "   "),
            std::string::npos)
      << countsLine(r.output);
}

// A chain of directories whose DOS path outgrows the walk's text (the host
// allows paths past its 4096 bytes below a directory one goes into): the
// directory that no longer fits is not walked, and since its files are
// then never checked, it is named and the run ends with 243, never with a
// count that passes for complete.
TEST_F(VeldinLong, ADirectoryPastTheWalksPathLimitIsNamedAndTheRunEndsWith243) {
  std::string chain;
  for (int level = 0; level < 60; ++level)
    chain += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level) + std::string(240, 'a');
  // mkdir -p goes into each directory in turn, so the path may pass 4096.
  const e2e::RunResult made = e2e::runPiped("/bin/mkdir", {"-p", chain}, e2e::standardEnvironment(), dir.path());
  ASSERT_EQ(made.status, 0) << made.errors;

  const e2e::RunResult r = e2e::runPiped(e2e::program("veldin"), {}, e2e::standardEnvironment(), dir.path());
  e2e::runPiped("/bin/rm", {"-rf", "d0" + std::string(240, 'a')}, e2e::standardEnvironment(), dir.path());
  EXPECT_EQ(r.status, 243) << r.errors.substr(0, 300);
  const std::vector<std::string> named = lines(r.errors);
  ASSERT_EQ(named.size(), 1u) << r.errors.substr(0, 300);
  EXPECT_EQ(named[0].rfind("243 : cannot search sub-dir " + dosView(dir.path()) + "\\d0", 0), 0u)
      << named[0].substr(0, 300);
  EXPECT_EQ(named[0].substr(named[0].size() - 10), " - error 3");
}

// More than 65,536 entries: the walk's count and the totals are wider than
// 16 bits on the host, and every fragmented file among the entries is found.
TEST_F(VeldinLong, MoreThan65536EntriesAreCountedWithoutWrapping) {
  constexpr int kDirs = 7;
  constexpr int kFilesPerDir = 10000;
  for (int d = 0; d < kDirs; ++d) {
    const std::string sub = dir / ("d" + std::to_string(d));
    e2e::makeDir(sub);
    for (int f = 0; f < kFilesPerDir; ++f) e2e::writeFile(sub + "/e" + std::to_string(f), "");
  }
  const std::vector<std::string> fragmented = {dir / "d3/frag1.dat", dir / "d5/frag2.dat"};
  if (!fragment(fragmented)) GTEST_SKIP() << skipReason;

  const e2e::RunResult r = veldin({});
  // The search root: ".", "..", seven directories and the two work files;
  // each directory: ".", "..", its files (and a fragmented one in two).
  const long entries = 2 + kDirs + 2 + kDirs * (kFilesPerDir + 2) + 2;
  EXPECT_EQ(countsLine(r.output), std::string(kBuildHeading) + "\xE9\xE9\xE9\xE9\xE9\b\b\b\b\b\xEC\xEC\xEC" +
                                      "  sub-dirs=8   files=" + std::to_string(entries))
      << r.output.substr(0, 2000);
  std::vector<std::string> expected = {fileLine(fragmented[0]), fileLine(fragmented[1])};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(echoedFileLines(r.output), expected);
  EXPECT_EQ(totalsOf(r.output), totalLines(2, piecesOf(fragmented[0]) + piecesOf(fragmented[1])));
}

// An interpreter that leaves the command file aside and fills the listing
// with `count` lines of the checker's form, one `blocks` each: the totals
// past 16 bits on their own, without a tree that size.
std::string fillingInterpreter(const std::string& where, long count, long blocks) {
  const std::string script = where + "/fill";
  e2e::writeFile(script,
                 "#!/bin/sh\n"
                 "bat=$(printf '%s' \"$2\" | sed 's/^C://; s/\\\\/\\//g')\n"
                 "listing=$(sed -n '4p' \"$bat\" | tr -d '\\r' | sed 's/^echo initialize //; s/ > .*//; "
                 "s/^C://; s/\\\\/\\//g')\n"
                 "awk 'BEGIN { for (i = 0; i < " + std::to_string(count) +
                     "; i++) printf \"C:\\\\W\\\\F%d    Contains " + std::to_string(blocks) +
                     " non-contiguous blocks\\r\\n\", i }' > \"$listing\"\n");
  chmod(script.c_str(), 0755);
  return script;
}

// The totals and the block number read from each line are at least 32 bits
// wide on the host; the exit status is the low 8 bits of the exit rule's
// value, as on DOS.
TEST_F(VeldinLong, TotalsPast16BitsAreShownWholeAndTheExitStatusTakesTheirLowByte) {
  struct Case {
    long lines;
    long blocksEach;
    int status;
  };
  const Case cases[] = {
      {65536 + 44, 0, 44},      // files counted: 65580, of which the system sees 44
      {3, 70000, 200},          // 210000 blocks: more than 200
  };
  for (const Case& c : cases) {
    e2e::TempDir tools(treeBase());
    const std::string interpreter = fillingInterpreter(tools.path(), c.lines, c.blocksEach);
    const e2e::RunResult r =
        veldin({"/rs-"}, "", e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", interpreter));
    EXPECT_EQ(totalsOf(r.output), totalLines(static_cast<size_t>(c.lines),
                                             static_cast<unsigned long>(c.lines * c.blocksEach)))
        << r.output.substr(0, 2000);
    EXPECT_EQ(r.status, c.status);
  }
}

// The current directory's DOS path passes 255 characters, and a sibling is
// named as its first 255 characters would be: the run walks the current
// directory, reports its fragmented file and leaves nothing in either.
TEST_F(VeldinLong, ACurrentDirectoryPast255CharactersIsWalkedWhole) {
  // Deep enough that the name the cut falls in has room to pass it.
  const std::string parent = dir / std::string(150, 'p');
  e2e::makeDir(parent);
  const std::string prefix = parent + "/";
  if (dosView(prefix).size() > 250) GTEST_SKIP() << "the build directory's path is too long for this test";
  const size_t room = 255 - dosView(prefix).size();   // characters of the name within 255
  const std::string here = prefix + std::string(room, 'h') + std::string(80, 'H');
  const std::string sibling = prefix + std::string(room, 'h');
  e2e::makeDir(here);
  e2e::makeDir(sibling);
  ASSERT_EQ(dosView(here).substr(0, 255), dosView(sibling));
  if (!fragment({here + "/mine.dat"})) GTEST_SKIP() << skipReason;
  e2e::writeFile(sibling + "/other.txt", "contiguous\r\n");

  const e2e::RunResult r = veldin({}, here);
  EXPECT_EQ(echoedFileLines(r.output), std::vector<std::string>{fileLine(here + "/mine.dat")}) << r.output;
  EXPECT_NE(r.output.find("#1  " + dosView(here) + "\\\n"), std::string::npos) << r.output;
  EXPECT_EQ(countsLine(r.output), std::string(kBuildHeading) + "\xE9  sub-dirs=1   files=5");
  EXPECT_EQ(e2e::entries(here), std::vector<std::string>{"mine.dat"}) << "no work file is left";
  EXPECT_EQ(e2e::entries(parent).size(), 2u) << "nothing is made beside them";
  EXPECT_EQ(e2e::entries(sibling), std::vector<std::string>{"other.txt"}) << "nothing is made in the sibling";
  EXPECT_EQ(r.status, 1);
}

// An interpreter that first lays the command file down again in synced
// blocks, each followed by a block of a file outside the tree, so that the
// file system stores it in pieces, and then runs the companion interpreter.
std::string fragmentingInterpreter(const std::string& where) {
  const std::string script = where + "/fragmenting";
  e2e::writeFile(script,
                 "#!/bin/sh\n"
                 "bat=$(printf '%s' \"$2\" | sed 's/^C://; s/\\\\/\\//g')\n"
                 "cp \"$bat\" '" + where + "/copy'\n"
                 ": > \"$bat\"\n"
                 "size=$(wc -c < '" + where + "/copy')\n"
                 "i=0\n"
                 "while [ $((i * 4096)) -lt \"$size\" ]; do\n"
                 "  dd if='" + where + "/copy' of=\"$bat\" bs=4096 skip=$i seek=$i count=1 conv=notrunc,fsync status=none\n"
                 "  dd if=/dev/zero of='" + where + "/filler' bs=4096 count=1 oflag=append conv=notrunc,fsync status=none\n"
                 "  i=$((i + 1))\n"
                 "done\n"
                 "exec '" + e2e::program("cmdproc") + "' \"$@\"\n");
  chmod(script.c_str(), 0755);
  return script;
}

// The run's own command file lies in the tree, fragmented when the checker
// comes to it: the checker passes over it, a work file of a live run (the
// kept listing shows so), and the run neither echoes nor counts it; the
// walk's files= counts it among the entries of its directory.
TEST_F(VeldinLong, AFragmentedCommandFileIsNeitherReportedNorCounted) {
  constexpr int kDirs = 150;
  for (int d = 0; d < kDirs; ++d) e2e::makeDir(dir / ("directory" + std::to_string(d)));
  const std::vector<std::string> mine = {dir / "mine1.dat", dir / "mine2.dat"};
  if (!fragment(mine)) GTEST_SKIP() << skipReason;
  e2e::TempDir tools(treeBase());
  const std::string interpreter = fragmentingInterpreter(tools.path());

  const e2e::RunResult r = veldin({"/fokept.bat", "/cokept.chk"}, "",
                                  e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", interpreter));
  const std::vector<std::string> batch = lines(e2e::readFile(dir / "kept.bat"));
  ASSERT_GE(batch.size(), 2u) << r.output.substr(0, 2000);
  if (piecesOf(dir / "kept.bat") < 2) GTEST_SKIP() << "the file system kept the command file in one piece";
  // "echo VELDIN temp NAME  (kept.bat)": the name the command file had.
  const std::string commandFile = batch[1].substr(17, batch[1].find("  (") - 17);
  const std::string reported = commandFile + "    Contains ";
  const std::vector<std::string> listing = lines(e2e::readFile(dir / "kept.chk"));
  EXPECT_EQ(std::find_if(listing.begin(), listing.end(),
                         [&](const std::string& line) { return line.rfind(reported, 0) == 0; }),
            listing.end())
      << "the checker reported the command file";

  std::vector<std::string> expected = {fileLine(mine[0]), fileLine(mine[1])};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(echoedFileLines(r.output), expected) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
  EXPECT_EQ(totalsOf(r.output), totalLines(2, piecesOf(mine[0]) + piecesOf(mine[1])));
  // The search root: ".", "..", the directories, two files and the two work
  // files; each directory: "." and "..".
  EXPECT_NE(countsLine(r.output).find("   files=" + std::to_string(2 + kDirs + 2 + 2 + 2 * kDirs)),
            std::string::npos)
      << countsLine(r.output);
  EXPECT_EQ(r.status, 2);
}

// A chain of directories: the host's depth follows the stack the process
// may grow. With 1 MB of stack the chain is walked to the last level the
// stack holds, and one level more stops the run with 202, never a crash.
TEST_F(VeldinLong, TheWalksDepthFollowsTheStack) {
  // With 1 MB: 256 levels below the search root (512 KB kept for the rest,
  // 2 KB for each level).
  constexpr int kLevels = 256;
  std::vector<std::string> chain(kLevels, "d");
  makeDirs(dir.path(), chain);
  const std::string sh = "/bin/sh";
  const auto run = [&](const std::string& stackKb) {
    const std::string limit = stackKb.empty() ? "" : "ulimit -s " + stackKb + " && ";
    return e2e::runOnTerminal(sh, {"-c", limit + "exec " + e2e::program("veldin") + " /ck-"},
                              e2e::standardEnvironment(), dir.path());
  };

  e2e::RunResult r = run("1024");
  EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
  EXPECT_NE(countsLine(r.output).find("  sub-dirs=" + std::to_string(kLevels + 1) + "   "), std::string::npos);

  e2e::makeDir(joined(dir.path(), chain) + "/d");
  r = run("1024");
  EXPECT_EQ(r.status, 202);
  EXPECT_EQ(r.signal, 0) << "stopped, not crashed";
  EXPECT_NE(r.output.find("Runtime error 202 at 0005:0001.\n"), std::string::npos)
      << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);

  r = run("");
  EXPECT_EQ(r.status, 0) << "the stack a process usually has holds far more";
  EXPECT_NE(countsLine(r.output).find("  sub-dirs=" + std::to_string(kLevels + 2) + "   "), std::string::npos);
}

// A stack too small for what a run needs besides the walk's levels (the
// command line's reading alone takes about 110 KB) stops the program at its
// start with 202, before it reads, makes or runs anything, never by a
// signal part way. The reserve of 512 KB holds a run but no level below the
// search root.
TEST_F(VeldinLong, AStackTooSmallForARunStopsWith202AtTheStart) {
  e2e::makeDir(dir / "d");
  struct Case {
    const char* stackKb;
    int status;
    const char* stop;   // the stop's line, "" for none
  };
  const Case cases[] = {
      {"64", 202, "Runtime error 202 at 0006:0001.\n"},
      {"100", 202, "Runtime error 202 at 0006:0001.\n"},
      {"128", 202, "Runtime error 202 at 0006:0001.\n"},
      {"512", 202, "Runtime error 202 at 0005:0001.\n"},
      {"1024", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ulimit -s ") + c.stackKb);
    const e2e::RunResult r =
        e2e::runOnTerminal("/bin/sh", {"-c", std::string("ulimit -s ") + c.stackKb + " && exec " + e2e::program("veldin")},
                           e2e::standardEnvironment(), dir.path());
    EXPECT_EQ(r.signal, 0) << "stopped, not crashed";
    EXPECT_EQ(r.status, c.status) << r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
    const std::string stop = c.stop;
    if (stop.find("0006:") != std::string::npos) {
      EXPECT_EQ(r.output, stop) << "nothing before the stop";
    } else if (!stop.empty()) {
      ASSERT_GE(r.output.size(), stop.size());
      EXPECT_EQ(r.output.substr(r.output.size() - stop.size()), stop);
    } else {
      EXPECT_NE(countsLine(r.output).find("  sub-dirs=2   "), std::string::npos) << r.output;
    }
    EXPECT_EQ(e2e::entries(dir.path()), std::vector<std::string>{"d"})
        << "nothing made, or the work files gone, a stop in the walk included";
  }
}

}  // namespace
