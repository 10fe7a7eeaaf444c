// How the lines of a run end on the host: what the programs write for the
// user (standard output, standard error, the list file) ends in LF, as the
// host's tools read text; the command file and the listing, DOS batch text
// for the interpreter and the scan, end in CR LF; and a terminal, whose
// output processing adds the CR, shows every line as it did.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "trees.h"

namespace {

const char kKeyPrompt[] = "                             press any key to continue";

// Line feeds with no carriage return before them.
size_t bareLineFeeds(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) count += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
  return count;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The checker's fragmented-file lines (not the interpreter's prompt lines,
// which have ':' second too).
std::vector<std::string> sortedFileLines(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : e2e::lines(e2e::withoutBells(text)))
    if (e2e::isFileLine(line) && line.find(" non-contiguous blocks") != std::string::npos) found.push_back(line);
  std::sort(found.begin(), found.end());
  return found;
}

class VeldinLineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::makeDir(tree);
    e2e::makeDir(tree + "/sub");
    fragmented = {tree + "/a.dat", tree + "/sub/b.dat"};
    if (std::string why = e2e::makeFragmented(fragmented); !why.empty()) GTEST_SKIP() << why;
  }

  std::vector<std::string> expectedLines() const {
    std::vector<std::string> out;
    for (const std::string& file : fragmented) out.push_back(e2e::fileLine(file));
    std::sort(out.begin(), out.end());
    return out;
  }

  e2e::TempDir base{e2e::extentMapBase()};
  const std::string tree = base / "tree";
  std::vector<std::string> fragmented;
};

// Written to files, with complaints of VELDIN's (a directory it cannot
// read) and of the checker's (a file it cannot open) on standard error:
// not one CR in what the user reads, and DOS text in what the kept files
// hold.
TEST_F(VeldinLineEnds, TextForTheUserEndsInLfAndTheBatchTextInCrLf) {
  e2e::makeDir(tree + "/closed");
  e2e::writeFile(tree + "/locked.dat", "not readable\n");
  if (std::string why = e2e::whyNotUnprivileged(base.path()); !why.empty()) GTEST_SKIP() << why;
  chmod((tree + "/closed").c_str(), 0000);
  chmod((tree + "/locked.dat").c_str(), 0000);
  const e2e::Command veldin =
      e2e::unprivileged(e2e::program("veldin"), {"/lslist.txt", "/foKEEP.BAT", "/coKEEP.CHK"});
  const e2e::RunResult r =
      e2e::runToFile(veldin.program, veldin.args, e2e::standardEnvironment(), tree, base / "out.txt");
  chmod((tree + "/closed").c_str(), 0755);

  EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nfragmentation file  count = 2\nfragmentation block count = "), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.back(), '\n');
  EXPECT_NE(r.errors.find("cannot search"), std::string::npos) << "VELDIN's own complaint: " << r.errors;
  EXPECT_NE(r.errors.find("chkdsk: cannot examine"), std::string::npos) << "the checker's: " << r.errors;
  EXPECT_EQ(r.errors.find('\r'), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.back(), '\n');

  const std::string list = e2e::readFile(tree + "/list.txt");
  EXPECT_EQ(list.find('\r'), std::string::npos) << list;
  EXPECT_EQ(sortedFileLines(list), expectedLines()) << list;
  EXPECT_EQ(occurrences(list, "\n"), 2u) << list;

  const std::string commands = e2e::readFile(tree + "/KEEP.BAT");
  const std::string listing = e2e::readFile(tree + "/KEEP.CHK");
  EXPECT_EQ(commands.rfind("echo off\r\n", 0), 0u) << commands;
  EXPECT_EQ(listing.rfind("initialize ", 0), 0u) << listing;
  for (const std::string* batchText : {&commands, &listing}) {
    EXPECT_GT(occurrences(*batchText, "\r\n"), 3u) << *batchText;
    EXPECT_EQ(bareLineFeeds(*batchText), 0u) << *batchText;
  }
}

// On a terminal as a shell leaves it, the screen is given CR LF at every
// line end, never a doubled CR, all through a run (VELDIN's lines, the
// verify run's report, the interpreter's echoes) and the long help, whose
// key waits leave the output processing on. On a terminal that passes
// bytes through unchanged the same lines end in LF alone.
TEST_F(VeldinLineEnds, ACookedTerminalShowsCrLfAsBefore) {
  const e2e::Environment env = e2e::standardEnvironment();
  const e2e::RunResult passed = e2e::runOnTerminal(e2e::program("veldin"), {}, env, tree);
  const e2e::RunResult screen = e2e::runOnCookedTerminal(e2e::program("veldin"), {}, env, tree);
  EXPECT_EQ(passed.status, 2) << passed.output;
  EXPECT_EQ(screen.status, 2) << screen.output;
  EXPECT_EQ(passed.output.find('\r'), std::string::npos) << passed.output;
  EXPECT_EQ(bareLineFeeds(screen.output), 0u) << screen.output;
  EXPECT_EQ(screen.output.find("\r\r"), std::string::npos) << screen.output;
  EXPECT_EQ(e2e::lines(screen.output).size(), e2e::lines(passed.output).size()) << screen.output;
  EXPECT_EQ(sortedFileLines(screen.output), expectedLines()) << screen.output;
  EXPECT_NE(screen.output.find("\r\n#1  "), std::string::npos) << "the interpreter's echo: " << screen.output;

  const e2e::RunResult help = e2e::runOnCookedTerminal(e2e::program("veldin"), {"/hh"}, env, tree, kKeyPrompt);
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_EQ(occurrences(help.output, std::string(kKeyPrompt) + "\r\n"), 3u) << help.output;
  EXPECT_EQ(bareLineFeeds(help.output), 0u) << help.output;
  EXPECT_EQ(help.output.find("\r\r"), std::string::npos) << help.output;
  const std::string last = " /hh  long help screen\r\n";
  ASSERT_GE(help.output.size(), last.size()) << help.output;
  EXPECT_EQ(help.output.substr(help.output.size() - last.size()), last) << help.output;
}

}  // namespace
