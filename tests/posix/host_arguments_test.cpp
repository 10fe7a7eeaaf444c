// The host's reading of VELDIN's arguments: the GNU options, a host path as
// the first parameter, known switches before host paths, the hints, and the
// values of /po, /fo, /co and /ls in a form that no command-file line
// misreads. Host paths that the test cannot make (a directory /h) come from
// a fake look-up; the rest from a real tree.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "arguments.h"
#include "hosttree.h"

namespace {

using hostargs::HostEntry;
using hostargs::Outcome;
using hostargs::Reading;
using posixtest::HostTree;

constexpr size_t kTail = 255;

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += std::isalnum(c) ? static_cast<char>(c) : '_';
  return out;
}

// A host that holds exactly the paths it is given.
hostargs::LookUp fakeHost(std::map<std::string, HostEntry> paths) {
  return [paths](const std::string& typed) {
    const auto found = paths.find(typed);
    return found == paths.end() ? HostEntry{} : found->second;
  };
}

HostEntry dir(const std::string& real) { return HostEntry{true, true, real}; }
HostEntry file(const std::string& real) { return HostEntry{true, false, real}; }

// The fake host of the table below.
const std::map<std::string, HostEntry> kFakePaths = {
    {"/h", dir("/h")},
    {"/hh", dir("/hh")},
    {"/code", dir("/code")},
    {"/srv/photos", dir("/srv/photos")},
    {"/srv/photos/", dir("/srv/photos")},
    {"/srv/my photos", dir("/srv/my photos")},
    {"/srv/photos/a.jpg", file("/srv/photos/a.jpg")},
    {"/srv/photos/README", file("/srv/photos/README")},
    {"/srv/photos/.profile", file("/srv/photos/.profile")},
    {"/srv/photos/.config.json", file("/srv/photos/.config.json")},
    {"./", dir("/base/work")},
    {"../", dir("/base")},
    {"./-x", file("/base/work/-x")},
    {"/srv/a>b|c", dir("/srv/a>b|c")},
    {"../tree", dir("/base/tree")},
    {"./a/b/", dir("/base/work/a/b")},
    {"/", dir("/")},
};

struct ReadCase {
  std::vector<std::string> args;
  std::vector<std::string> dos;   // the DOS parameters handed to the run
};

class HostArguments : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HostArguments, GiveTheRunItsDosParameters) {
  const Reading reading = hostargs::readArguments(GetParam().args, fakeHost(kFakePaths), kTail);
  EXPECT_EQ(reading.outcome, Outcome::run);
  EXPECT_EQ(reading.dosParameters, GetParam().dos);
  EXPECT_TRUE(reading.refused.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostArguments,
    ::testing::Values(
        // GNU help is the short help; a known switch wins over a host path.
        ReadCase{{"--help"}, {"/h"}}, ReadCase{{"tree\\", "--help", "--version"}, {"tree\\", "/h"}},
        ReadCase{{"/h"}, {"/h"}}, ReadCase{{"/hh"}, {"/hh"}}, ReadCase{{"/code"}, {"/code"}},
        ReadCase{{"/rs-", "/h"}, {"/rs-", "/h"}},
        // A first parameter with "/" that names a host path: its DOS form.
        ReadCase{{"/srv/photos"}, {"C:\\srv\\photos\\"}}, ReadCase{{"/srv/photos/"}, {"C:\\srv\\photos\\"}},
        ReadCase{{"../tree", "/rs-"}, {"C:\\base\\tree\\", "/rs-"}},
        ReadCase{{"./a/b/"}, {"C:\\base\\work\\a\\b\\"}}, ReadCase{{"/"}, {"C:\\"}},
        ReadCase{{"/srv/my photos"}, {"C:\\srv\\my~20photos\\"}},
        ReadCase{{"/srv/a>b|c"}, {"C:\\srv\\a~3Eb~7Cc\\"}},
        // A host file: a pattern that matches it alone, and no descent.
        ReadCase{{"/srv/photos/a.jpg"}, {"C:\\srv\\photos\\a.jpg", "/rs-"}},
        ReadCase{{"/srv/photos/README"}, {"C:\\srv\\photos\\README.", "/rs-"}},
        ReadCase{{"/srv/photos/.profile"}, {"C:\\srv\\photos\\?profile.", "/rs-"}},
        ReadCase{{"/srv/photos/.config.json"}, {"C:\\srv\\photos\\?config.json", "/rs-"}},
        ReadCase{{"/srv/photos/a.jpg", "/rs", "/ck-"}, {"C:\\srv\\photos\\a.jpg", "/rs", "/ck-", "/rs-"}},
        ReadCase{{"./-x"}, {"C:\\base\\work\\-x.", "/rs-"}},
        // "." and ".." alone are directories, never the patterns "*." and "*..".
        ReadCase{{"."}, {"C:\\base\\work\\"}}, ReadCase{{"..", "/rs-"}, {"C:\\base\\", "/rs-"}},
        ReadCase{{"*."}, {"*."}}, ReadCase{{".\\"}, {".\\"}},
        // "--" ends the host's options: what follows is DOS's.
        ReadCase{{"--", "-x"}, {"-x"}}, ReadCase{{"--", "--help"}, {"--help"}},
        ReadCase{{"--", "--", "/rs-"}, {"--", "/rs-"}}, ReadCase{{"/rs-", "--", "-x", "/ck-"}, {"/rs-", "/ck-"}},
        // A host path that is not there stays what DOS makes of it.
        ReadCase{{"/srv/none"}, {"/srv/none"}}, ReadCase{{"revF/tree/frag"}, {"revF/tree/frag"}},
        // Without "/", the DOS meaning, carried safely.
        ReadCase{{"tree"}, {"tree"}}, ReadCase{{"d:\\dir\\*.*"}, {"d:\\dir\\*.*"}},
        ReadCase{{"*.txt"}, {"*.txt"}}, ReadCase{{"a~3Eb.*"}, {"a~3Eb.*"}},
        ReadCase{{"a>b.*"}, {"a~3Eb.*"}}, ReadCase{{"my file.txt"}, {"my~20file.txt"}},
        ReadCase{{"sub dir\\*.t|t"}, {"sub~20dir\\*.t~7Ct"}},
        // A real name holding "~" stays as typed, and UTF-8 with it; a C1
        // control is escaped, both bytes of a UTF-8 one, beside wildcards too.
        ReadCase{{"a~b"}, {"a~b"}}, ReadCase{{"\xD0\x9E\xD1\x82\xD1\x91~7E*.txt"}, {"\xD0\x9E\xD1\x82\xD1\x91~7E*.txt"}},
        ReadCase{{"csi\xC2\x9B*"}, {"csi~C2~9B*"}}, ReadCase{{"\x9B" "a b?"}, {"~9Ba~20b?"}},
        ReadCase{{"NUL?.x y"}, {"NUL?.x~20y"}},
        // Path values in DOS form, each element presented.
        ReadCase{{"/poa>b"}, {"/poa~3Eb"}}, ReadCase{{"/fo/tmp/x|y.bat"}, {"/foC:\\tmp\\x~7Cy.bat"}},
        ReadCase{{"/coD:\\keep\\a b.chk"}, {"/coD:\\keep\\a~20b.chk"}},
        ReadCase{{"/ls./out/r>1 2"}, {"/ls.\\out\\r~3E1~202"}},
        ReadCase{{"*.*", "/fosave.bat", "/po"}, {"*.*", "/fosave.bat", "/po"}},
        ReadCase{{"/po/tmp/", "/co100%"}, {"/poC:\\tmp\\", "/co100~25"}},
        // A device word last names the device; elsewhere it is a host name.
        ReadCase{{"/lsNUL", "/foCON", "/coprn"}, {"/lsNUL", "/foCON", "/coprn"}},
        ReadCase{{"/ls/tmp/Nul"}, {"/lsC:\\tmp\\Nul"}}, ReadCase{{"/poNUL/x"}, {"/po~4EUL\\x"}},
        ReadCase{{"/lscon.txt"}, {"/lscon.txt"}},
        // One argument stays one parameter; words the run ignores are left out.
        ReadCase{{"/rs- /fo>x"}, {"/rs-"}}, ReadCase{{"*.txt", "b.txt", "/ck-", "c d"}, {"*.txt", "/ck-"}},
        ReadCase{{"", "tree\\"}, {"tree\\"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      std::string name;
      for (const std::string& arg : info.param.args) name += "_" + printable(arg);
      return std::to_string(info.index) + name;
    });

// Before "--", a word beginning with "-" is a host option or an unknown
// switch: refused as the run refuses one, with a hint on the right form.
struct OptionCase {
  std::vector<std::string> args;
  std::vector<std::string> refused;
  Outcome outcome;
};

class HostOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HostOptions, UnknownOnesAreRefused) {
  const Reading reading = hostargs::readArguments(GetParam().args, fakeHost(kFakePaths), kTail);
  EXPECT_EQ(reading.outcome, GetParam().outcome);
  EXPECT_EQ(reading.refused, GetParam().refused);
  ASSERT_EQ(reading.hints.size(), GetParam().refused.size());
  for (size_t i = 0; i < reading.hints.size(); ++i) {
    EXPECT_EQ(reading.hints[i].find(GetParam().refused[i]), 0u) << reading.hints[i];
    EXPECT_NE(reading.hints[i].find("VELDIN's switches begin with / (veldin /h lists them)"), std::string::npos)
        << reading.hints[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostOptions,
    ::testing::Values(
        OptionCase{{"--verbose"}, {"--verbose"}, Outcome::refuse}, OptionCase{{"-v"}, {"-v"}, Outcome::refuse},
        OptionCase{{"-V"}, {"-V"}, Outcome::refuse}, OptionCase{{"--helpp"}, {"--helpp"}, Outcome::refuse},
        OptionCase{{"-"}, {"-"}, Outcome::refuse}, OptionCase{{"--HELP"}, {"--HELP"}, Outcome::refuse},
        OptionCase{{"--host-list"}, {"--host-list"}, Outcome::refuse},
        OptionCase{{"tree\\", "-x", "/ck-", "--verbose"}, {"-x", "--verbose"}, Outcome::refuse},
        OptionCase{{"/srv/photos", "-r"}, {"-r"}, Outcome::refuse},
        // Help ends the run well all the same; the refusal is still shown.
        OptionCase{{"--verbose", "*.*", "/h"}, {"--verbose"}, Outcome::run},
        OptionCase{{"-y", "--help", "-z"}, {"-y"}, Outcome::run},
        OptionCase{{"--", "-x"}, {}, Outcome::run}),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
      std::string name;
      for (const std::string& arg : info.param.args) name += "_" + printable(arg);
      return std::to_string(info.index) + name;
    });

TEST(HostListOption, NamesTheFileAndNoDosParameter) {
  struct Case {
    std::vector<std::string> args;
    std::string hostList;
    std::vector<std::string> dos;
  };
  for (const Case& c : {Case{{"--host-list=frag list"}, "frag list", {}},
                        Case{{"tree\\", "--host-list=/tmp/x", "/ck-"}, "/tmp/x", {"tree\\", "/ck-"}},
                        Case{{"--host-list=a", "--host-list=b"}, "b", {}},
                        Case{{"--host-list==-x"}, "=-x", {}},
                        Case{{"--", "--host-list=a"}, "", {"--host-list~3Da"}}}) {
    const Reading reading = hostargs::readArguments(c.args, fakeHost(kFakePaths), kTail);
    EXPECT_EQ(reading.outcome, Outcome::run) << c.args.front();
    EXPECT_EQ(reading.hostList, c.hostList);
    EXPECT_EQ(reading.dosParameters, c.dos);
    EXPECT_TRUE(reading.refused.empty());
  }
  // A list without a name cannot be written: refused before the run.
  const Reading empty = hostargs::readArguments({"--host-list="}, fakeHost({}), kTail);
  EXPECT_EQ(empty.outcome, Outcome::refuse);
  EXPECT_EQ(empty.refused, std::vector<std::string>{"--host-list="});
  EXPECT_EQ(empty.hostList, "");
}

TEST(QuietOption, AsksForTheAnswerAloneAndIsNoDosParameter) {
  struct Case {
    std::vector<std::string> args;
    bool quiet;
    std::vector<std::string> dos;
  };
  for (const Case& c : {Case{{"--quiet"}, true, {}}, Case{{"-q"}, true, {}},
                        Case{{"tree\\", "-q", "/ck-"}, true, {"tree\\", "/ck-"}},
                        Case{{"/ck-", "--quiet", "--quiet"}, true, {"/ck-"}},
                        Case{{"tree\\"}, false, {"tree\\"}},
                        Case{{"--", "-q"}, false, {"-q"}}}) {
    const Reading reading = hostargs::readArguments(c.args, fakeHost(kFakePaths), kTail);
    EXPECT_EQ(reading.outcome, Outcome::run) << c.args.front();
    EXPECT_EQ(reading.quiet, c.quiet) << c.args.front();
    EXPECT_EQ(reading.dosParameters, c.dos) << c.args.front();
    EXPECT_TRUE(reading.refused.empty()) << c.args.front();
  }
  for (const char* lookalike : {"--quiet=yes", "-Q", "--QUIET", "-qq"}) {
    const Reading reading = hostargs::readArguments({lookalike}, fakeHost({}), kTail);
    EXPECT_EQ(reading.outcome, Outcome::refuse) << lookalike;
    EXPECT_FALSE(reading.quiet) << lookalike;
  }
}

TEST(HostArgumentsVersion, EndsTheRunWhereverItStands) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"/rs-", "--version"}, {"--version", "--help"}}) {
    const Reading reading = hostargs::readArguments(args, fakeHost({}), kTail);
    EXPECT_EQ(reading.outcome, Outcome::version) << args.size();
  }
}

// The hints say how to reach what the user most likely meant; one line each.
struct HintCase {
  std::vector<std::string> args;
  std::string hint;   // a part of the one hint; empty for none
};

class HostArgumentHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(HostArgumentHints, SayHowToSearchInstead) {
  const Reading reading = hostargs::readArguments(GetParam().args, fakeHost(kFakePaths), kTail);
  if (GetParam().hint.empty()) {
    EXPECT_TRUE(reading.hints.empty()) << reading.hints.front();
    return;
  }
  ASSERT_EQ(reading.hints.size(), 1u);
  EXPECT_NE(reading.hints[0].find(GetParam().hint), std::string::npos) << reading.hints[0];
  EXPECT_EQ(reading.hints[0].find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostArgumentHints,
    ::testing::Values(HintCase{{"/h"}, "give //h"}, HintCase{{"/code"}, "the switch /co"},
                      HintCase{{"/srv/none"}, "names no host file or directory"},
                      HintCase{{"-h"}, "switches begin with / (give /h)"},
                      HintCase{{"-rs-"}, "switches begin with / (give /rs-)"},
                      HintCase{{"-help"}, "(veldin /h lists them)"},
                      HintCase{{"*.txt", "b.txt", "c.txt"}, "2 word(s) after the first parameter ignored"},
                      HintCase{{"/rs-", "/srv/photos"}, "only the first parameter"},
                      HintCase{{"/srv/photos"}, ""}, HintCase{{"tree\\"}, ""}, HintCase{{"/rs-"}, ""},
                      HintCase{{"--help"}, ""}),
    [](const ::testing::TestParamInfo<HintCase>& info) {
      std::string name;
      for (const std::string& arg : info.param.args) name += "_" + printable(arg);
      return std::to_string(info.index) + name;
    });

// A DOS file spec that names a host directory: the hint, and the
// parameter unchanged. Resolved through the DOS view of a real tree.
class HostArgumentTree : public HostTree {};

TEST_F(HostArgumentTree, BareDirectoryNameKeepsItsMeaningWithAHint) {
  makeDir("tree");
  makeDir("tree/sub");
  writeFile("tree.txt");
  start();
  struct Case {
    std::string arg;
    std::string hint;   // empty: none
  };
  for (const Case& c : {Case{"tree", "give ./tree or 'tree\\'"}, Case{"tree\\sub", "give ./tree/sub or"},
                        Case{dos("tree"), "give " + root() + "/tree or"}, Case{"tree\\", ""},
                        Case{"tree.txt", ""}, Case{"tre*", ""}, Case{"none", ""}}) {
    const Reading reading = hostargs::readArguments({c.arg}, hostargs::lookUpOnHost, kTail);
    EXPECT_EQ(reading.dosParameters, std::vector<std::string>{c.arg});
    if (c.hint.empty()) {
      EXPECT_TRUE(reading.hints.empty()) << c.arg << ": " << reading.hints.front();
    } else {
      ASSERT_EQ(reading.hints.size(), 1u) << c.arg;
      EXPECT_NE(reading.hints[0].find(c.hint), std::string::npos) << reading.hints[0];
    }
  }
}

TEST_F(HostArgumentTree, HostPathsAreLookedUpWithLinksResolved) {
  makeDir("real");
  makeDir("real/in");
  writeFile("real/in/f.txt");
  ASSERT_EQ(symlink("real", host("link").c_str()), 0);
  ASSERT_EQ(symlink("real/in/f.txt", host("file link").c_str()), 0);
  start();
  struct Case {
    std::string arg;
    std::vector<std::string> dos;
  };
  for (const Case& c : {Case{"./real", {dos("real") + "\\"}}, Case{"./link/in/", {dos("real\\in") + "\\"}},
                        Case{root() + "/link/in/f.txt", {dos("real\\in\\f.txt"), "/rs-"}},
                        Case{"real/../real/in", {dos("real\\in") + "\\"}},
                        // The checker follows no link: the file itself is named.
                        Case{"./file link", {dos("real\\in\\f.txt"), "/rs-"}}}) {
    const Reading reading = hostargs::readArguments({c.arg}, hostargs::lookUpOnHost, kTail);
    EXPECT_EQ(reading.dosParameters, c.dos) << c.arg;
  }
}

// A path value that the command line cannot hold whole is refused, never cut.
TEST(HostArgumentsRefusal, PathValueBeyondTheCommandLineIsRefused) {
  // As typed it would just fit; each presented ">" takes three characters.
  const std::string longName = "/fo" + std::string(240, 'k') + ">>>.bat";
  ASSERT_EQ(std::string("/rs- ").size() + longName.size(), kTail);
  const Reading refused = hostargs::readArguments({"/rs-", longName, "/ck-"}, fakeHost({}), kTail);
  EXPECT_EQ(refused.outcome, Outcome::refuse);
  EXPECT_EQ(refused.refused, std::vector<std::string>{longName});

  const std::string fits = "/fo" + std::string(230, 'k') + ".bat";
  const Reading kept = hostargs::readArguments({"/rs-", fits, "/ck-"}, fakeHost({}), kTail);
  EXPECT_EQ(kept.outcome, Outcome::run);
  EXPECT_EQ(kept.dosParameters, (std::vector<std::string>{"/rs-", fits, "/ck-"}));

  // Help ends the run well all the same: the value is only left out.
  const Reading help = hostargs::readArguments({"/h", longName}, fakeHost({}), kTail);
  EXPECT_EQ(help.outcome, Outcome::run);
  EXPECT_EQ(help.dosParameters, std::vector<std::string>{"/h"});
  EXPECT_EQ(help.refused, std::vector<std::string>{longName});
}

}  // namespace
