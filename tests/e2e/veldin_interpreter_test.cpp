// VELDIN with the real interpreter over trees it did not write: no program
// that lies in the tree or the current directory ever runs, and a check
// that could not be carried out in the middle of the run is never hidden.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::isFileLine;

const char kRunDone[] = "batch command file complete";

unsigned piecesOf(const std::string& hostPath) {
  std::string why;
  return e2e::extentPieces(hostPath, &why).value_or(0);
}

void writeScript(const std::string& path, const std::string& body) {
  e2e::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// The listing lines that name fragmented files, and the totals they make.
struct Found {
  std::vector<std::string> lines;
  unsigned blocks = 0;
};

Found foundIn(const std::string& listing) {
  Found found;
  for (const std::string& line : e2e::lines(listing)) {
    if (!isFileLine(line)) continue;
    found.lines.push_back(line);
    size_t at = line.find("    Contains ");
    if (at != std::string::npos) found.blocks += std::stoul(line.substr(at + 13));
  }
  return found;
}

std::vector<std::string> totalLines(size_t files, unsigned blocks) {
  return {"fragmentation file  count = " + std::to_string(files),
          "fragmentation block count = " + std::to_string(blocks)};
}

std::vector<std::string> lastTwo(const std::vector<std::string>& all) {
  return all.size() < 2 ? all : std::vector<std::string>(all.end() - 2, all.end());
}

// The tree is the current directory, as it usually is; the work files go
// to a directory of their own, so the tree itself must stay as it was.
class VeldinInHostileTree : public ::testing::Test {
 protected:
  e2e::RunResult veldin(std::vector<std::string> args, const e2e::Environment& env) {
    args.push_back("/po" + e2e::dosPath(work.path()));
    return e2e::runOnTerminal(e2e::program("veldin"), args, env, tree.path());
  }

  e2e::TempDir tree;
  e2e::TempDir work;
  e2e::TempDir outside;
};

TEST_F(VeldinInHostileTree, NoCheckerFromTheTreeRunsAndTheTotalsAreRight) {
  const std::string victim = outside / "victim.txt";
  // A batch file needs no execute bit; the programs claim a fragmented file
  // that is not there.
  const std::string fake = "echo pwned > " + victim +
                           "; printf 'C:\\\\FAKE.DAT    Contains 99 non-contiguous blocks\\r\\n'";
  for (const std::string& dir : {tree.path(), tree / "sub"}) {
    if (dir != tree.path()) e2e::makeDir(dir);
    e2e::writeFile(dir + "/chkdsk.bat", "echo pwned > " + e2e::dosPath(victim) + "\r\n");
    ASSERT_EQ(chmod((dir + "/chkdsk.bat").c_str(), 0644), 0);
    for (const char* name : {"chkdsk.com", "chkdsk", "chkdsk.exe"}) {
      writeScript(dir + "/" + name, fake);
    }
  }
  const std::vector<std::string> fragmented{tree / "a.dat", tree / "sub/b.dat"};
  std::string why = e2e::makeFragmented(fragmented);
  const auto before = e2e::snapshot(tree.path());

  // PATH holding ".", an empty entry and a relative one, all of which name
  // the current directory.
  const e2e::Environment env = e2e::withVariable(e2e::standardEnvironment(), "PATH",
                                                 ".::sub:/usr/local/bin:/usr/bin:/bin");
  e2e::RunResult r = veldin({}, env);

  EXPECT_EQ(e2e::snapshot(tree.path()), before) << "the tree changed\n" << r.output;
  EXPECT_TRUE(e2e::entries(outside.path()).empty()) << "a program from the tree ran";
  EXPECT_TRUE(e2e::entries(work.path()).empty()) << "the work files are deleted";
  EXPECT_EQ(r.output.find("FAKE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" bytes total disk space"), std::string::npos)
      << "the verify run is the companion checker's\n" << r.output;

  std::vector<std::string> screen = e2e::lines(e2e::withoutBells(r.output));
  size_t files = 0;
  unsigned blocks = 0;
  for (const std::string& f : fragmented) {
    unsigned pieces = piecesOf(f);
    if (pieces > 1) {
      ++files;
      blocks += pieces;
    }
  }
  EXPECT_EQ(lastTwo(screen), totalLines(files, blocks)) << why << "\n" << r.output;
  EXPECT_EQ(r.status, blocks > 200 ? 200 : static_cast<int>(files)) << r.output;
}

// A relative COMSPEC names a file by the current directory, which is the
// tree: the interpreter is not started (247, file not found) rather than a
// program the tree holds under that name.
TEST_F(VeldinInHostileTree, ARelativeComspecRunsNothingFromTheTree) {
  const std::string victim = outside / "victim.txt";
  e2e::makeDir(tree / "sub");
  for (const std::string& name : {std::string("COMMAND.COM"), std::string("sub/shell")})
    writeScript(tree / name, "echo pwned > " + victim + "; printf 'ran from the tree\\r\\n'");
  const auto before = e2e::snapshot(tree.path());
  for (const char* comspec : {"COMMAND.COM", ".\\COMMAND.COM", "sub\\shell", "sub/shell", "C:COMMAND.COM"}) {
    e2e::RunResult r = veldin({}, e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", comspec));
    EXPECT_EQ(r.output.find("ran from the tree"), std::string::npos) << comspec << "\n" << r.output;
    EXPECT_NE(r.output.find("247 : search shell error #2"), std::string::npos) << comspec << "\n" << r.output;
    EXPECT_EQ(r.status, 247) << comspec;
    EXPECT_TRUE(e2e::entries(outside.path()).empty()) << comspec << ": a program from the tree ran";
  }
  EXPECT_EQ(e2e::snapshot(tree.path()), before);
}

// The interpreter goes on after a check that fails and ends non-zero: a
// wrapper removes the directory of the third directory line before
// handing the command file to the real interpreter.
TEST_F(VeldinInHostileTree, ACheckFailingInTheMiddleGives243AfterEveryOtherCheck) {
  std::vector<std::string> fragmented;
  for (const char* name : {"a", "b", "c"}) {
    e2e::makeDir(tree / name);
    fragmented.push_back(tree / name + "/one.dat");
    fragmented.push_back(tree / name + "/two.dat");
  }
  if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  const std::string wrapper = outside / "shell";
  writeScript(wrapper,
              "host() { printf '%s' \"$1\" | sed 's/^C://; s|\\\\|/|g'; }\n"
              "batch=$(host \"$2\")\n"
              "third=$(sed -n 's/^echo #3  \\(.*\\)\\r$/\\1/p' \"$batch\" | head -n 1)\n"
              "rm -r \"$(host \"$third\")\" || exit 99\n"
              "exec " + e2e::program("cmdproc") + " \"$@\"");
  const e2e::Environment env =
      e2e::withVariable(e2e::standardEnvironment(), "COMSPEC", e2e::dosPath(wrapper));

  e2e::RunResult r = veldin({"/coKEPT.CHK"}, env);

  std::vector<std::string> remaining;
  for (const char* name : {"a", "b", "c"}) {
    struct stat st;
    if (stat((tree / name).c_str(), &st) == 0) remaining.push_back(name);
  }
  ASSERT_EQ(remaining.size(), 2u) << "the wrapper removed one directory\n" << r.output;
  const std::string listing = e2e::readFile(work / "KEPT.CHK");
  Found found = foundIn(listing);
  EXPECT_EQ(found.lines.size(), 4u) << "both other directories were checked\n" << listing;
  for (const std::string& line : found.lines) {
    EXPECT_TRUE(line.find("\\" + remaining[0] + "\\") != std::string::npos ||
                line.find("\\" + remaining[1] + "\\") != std::string::npos)
        << line;
  }
  std::vector<std::string> screen = e2e::lines(e2e::withoutBells(r.output));
  std::vector<std::string> tail{kRunDone, "243 : CHKDSK command terminated by 0 with errorlevel 255",
                                " ", "searching for fragmented file names from CHKDSK"};
  tail.insert(tail.end(), found.lines.begin(), found.lines.end());
  for (const std::string& line : totalLines(found.lines.size(), found.blocks)) tail.push_back(line);
  ASSERT_GE(screen.size(), tail.size()) << r.output;
  EXPECT_EQ(std::vector<std::string>(screen.end() - tail.size(), screen.end()), tail) << r.output;
  EXPECT_EQ(r.status, 243);
}

}  // namespace
