// The host's reading of VELDIN's arguments: the GNU options, a host path or
// a bare name as the first parameter, known switches before host paths,
// refused words handed to the run in their places, the hints, and the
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
    {"/srv/photos/a~b", file("/srv/photos/a~b")},
    {"/srv/photos/a b=c", file("/srv/photos/a b=c")},
    {"./", dir("/base/work")},
    {"../", dir("/base")},
    {"./-x", file("/base/work/-x")},
    {"/srv/a>b|c", dir("/srv/a>b|c")},
    {"../tree", dir("/base/tree")},
    {"./a/b/", dir("/base/work/a/b")},
    {"/", dir("/")},
    {"Photos", dir("/base/work/Photos")},
    {"a.dat", file("/base/work/a.dat")},
    {".env", file("/base/work/.env")},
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
        // A known switch wins over a host path.
        ReadCase{{"/h"}, {"/h"}}, ReadCase{{"/hh"}, {"/hh"}}, ReadCase{{"/code"}, {"/code"}},
        ReadCase{{"/rs-", "/h"}, {"/rs-", "/h"}},
        // A first parameter with "/" that names a host path: its DOS form.
        ReadCase{{"/srv/photos"}, {"C:\\srv\\photos\\"}}, ReadCase{{"/srv/photos/"}, {"C:\\srv\\photos\\"}},
        ReadCase{{"../tree", "/rs-"}, {"C:\\base\\tree\\", "/rs-"}},
        ReadCase{{"./a/b/"}, {"C:\\base\\work\\a\\b\\"}}, ReadCase{{"/"}, {"C:\\"}},
        ReadCase{{"/srv/my photos"}, {"C:\\srv\\my~20photos\\"}},
        ReadCase{{"/srv/a>b|c"}, {"C:\\srv\\a~3Eb~7Cc\\"}},
        // A host file: its exact-name form, which matches it alone, and no
        // descent.
        ReadCase{{"/srv/photos/a.jpg"}, {"C:\\srv\\photos\\=.a.jpg", "/rs-"}},
        ReadCase{{"/srv/photos/README"}, {"C:\\srv\\photos\\=.README", "/rs-"}},
        ReadCase{{"/srv/photos/.profile"}, {"C:\\srv\\photos\\=..profile", "/rs-"}},
        ReadCase{{"/srv/photos/.config.json"}, {"C:\\srv\\photos\\=..config.json", "/rs-"}},
        ReadCase{{"/srv/photos/a~b"}, {"C:\\srv\\photos\\=.a~7Eb", "/rs-"}},
        ReadCase{{"/srv/photos/a b=c"}, {"C:\\srv\\photos\\=.a~20b~3Dc", "/rs-"}},
        ReadCase{{"/srv/photos/a.jpg", "/rs", "/ck-"}, {"C:\\srv\\photos\\=.a.jpg", "/rs", "/ck-", "/rs-"}},
        ReadCase{{"./-x"}, {"C:\\base\\work\\=.-x", "/rs-"}},
        // Typed in DOS form, "=" is presented: no typed pattern reads as an
        // exact name.
        ReadCase{{"=.env"}, {"~3D.env"}},
        // "." and ".." alone are directories, never the patterns "*." and "*..".
        ReadCase{{"."}, {"C:\\base\\work\\"}}, ReadCase{{"..", "/rs-"}, {"C:\\base\\", "/rs-"}},
        ReadCase{{"*."}, {"*."}}, ReadCase{{".\\"}, {".\\"}},
        // "--" ends the host's options: what follows is DOS's. A pattern
        // that begins with "-" is put below the current directory, and a
        // second word is named as a path, so the run takes neither for an
        // option.
        ReadCase{{"--", "-x"}, {"C:\\base\\work\\-x"}}, ReadCase{{"--", "--help"}, {"C:\\base\\work\\--help"}},
        ReadCase{{"--", "--", "/rs-"}, {"C:\\base\\work\\--", "/rs-"}},
        ReadCase{{"/rs-", "--", "-x", "/ck-"}, {"/rs-", "./-x", "/ck-"}},
        ReadCase{{"--", "-x*.jpg", "-y.jpg"}, {"C:\\base\\work\\-x*.jpg", "./-y.jpg"}},
        // A bare word that names a directory or a file of the current
        // directory is that directory, or that file alone.
        ReadCase{{"Photos"}, {"C:\\base\\work\\Photos\\"}},
        ReadCase{{"a.dat", "/ck-"}, {"C:\\base\\work\\=.a.dat", "/ck-", "/rs-"}},
        ReadCase{{".env"}, {"C:\\base\\work\\=..env", "/rs-"}},
        // Any other bare word, and any DOS form, keeps its DOS meaning.
        ReadCase{{"core"}, {"core"}}, ReadCase{{"Photos*"}, {"Photos*"}}, ReadCase{{"c:Photos"}, {"c:Photos"}},
        ReadCase{{"Photos\\"}, {"Photos\\"}},
        // A host path beginning with "/" that is not there is a switch; one
        // that begins otherwise is a search root the run cannot find, as
        // typed, each element presented.
        ReadCase{{"/srv/none"}, {"/srv/none"}}, ReadCase{{"revF/tree/frag"}, {"revF/tree/frag\\"}},
        ReadCase{{"./Photso"}, {"./Photso\\"}}, ReadCase{{"nodir/"}, {"nodir/\\"}},
        ReadCase{{"Photos/missing.jpg", "/ck-"}, {"Photos/missing.jpg\\", "/ck-"}},
        ReadCase{{"my dir/a~7Eb\\c*"}, {"my~20dir/a~7E7Eb~5Cc~2A\\"}},
        ReadCase{{"--", "-n/x"}, {"./-n/x\\"}}, ReadCase{{"c:/x"}, {"c:/x"}},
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
        // One argument stays one parameter. Words after the first that are
        // no switch (a shell's expansion) are handed on for the run to
        // refuse, each whole and named as typed.
        ReadCase{{"/rs- /fo>x"}, {"/rs-"}},
        ReadCase{{"*.txt", "b.txt", "/ck-", "c d", "e\x1B|"}, {"*.txt", "b.txt", "/ck-", "c~20d", "e~1B|"}},
        ReadCase{{"a.dat", "nothere.dat", "Photos"}, {"C:\\base\\work\\=.a.dat", "nothere.dat", "Photos", "/rs-"}},
        ReadCase{{"/rs-", "Photos"}, {"/rs-", "Photos"}}, ReadCase{{"", "tree\\"}, {"tree\\"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      std::string name;
      for (const std::string& arg : info.param.args) name += "_" + printable(arg);
      return std::to_string(info.index) + name;
    });

// Before "--", a word beginning with "-" is a host option or an unknown
// switch: handed to the run in its place among the switches, which refuses
// it as it refuses one, with a hint on the right form. The first parameter
// still comes first unless it is a switch.
struct OptionCase {
  std::vector<std::string> args;
  std::vector<std::string> dos;       // the DOS parameters handed to the run
  std::vector<std::string> refused;   // the words hinted at, as typed
};

class HostOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HostOptions, UnknownOnesAreHandedToTheRunInTheirPlaces) {
  const Reading reading = hostargs::readArguments(GetParam().args, fakeHost(kFakePaths), kTail);
  EXPECT_EQ(reading.outcome, Outcome::run);
  EXPECT_EQ(reading.dosParameters, GetParam().dos);
  EXPECT_TRUE(reading.refused.empty());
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
        OptionCase{{"--verbose"}, {"--verbose"}, {"--verbose"}}, OptionCase{{"-v"}, {"-v"}, {"-v"}},
        OptionCase{{"-V"}, {"-V"}, {"-V"}}, OptionCase{{"--helpp"}, {"--helpp"}, {"--helpp"}},
        OptionCase{{"-"}, {"-"}, {"-"}}, OptionCase{{"--HELP"}, {"--HELP"}, {"--HELP"}},
        OptionCase{{"tree\\", "-x", "/ck-", "--verbose"}, {"tree\\", "-x", "/ck-", "--verbose"}, {"-x", "--verbose"}},
        OptionCase{{"/srv/photos", "-r"}, {"C:\\srv\\photos\\", "-r"}, {"-r"}},
        OptionCase{{"/rs", "-v", "/ck-"}, {"/rs", "-v", "/ck-"}, {"-v"}},
        OptionCase{{"-v", "/ck-", "Photos"}, {"-v", "/ck-", "Photos"}, {"-v"}},
        OptionCase{{"-v", "-w", "Photos", "/ck-"}, {"C:\\base\\work\\Photos\\", "-v", "-w", "/ck-"}, {"-v", "-w"}},
        OptionCase{{"--verbose", "*.*", "/h"}, {"*.*", "--verbose", "/h"}, {"--verbose"}},
        // Carried whole: a blank or a control would split the word.
        OptionCase{{"-a b\x1B"}, {"-a~20b~1B"}, {"-a b\x1B"}}, OptionCase{{"--", "-x"}, {"C:\\base\\work\\-x"}, {}}),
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
                        // The next word is the file, whatever it is.
                        Case{{"--host-list", "frag list"}, "frag list", {}},
                        Case{{"--host-list", "-x", "tree\\"}, "-x", {"tree\\"}},
                        Case{{"tree\\", "--host-list", "--", "/ck-"}, "--", {"tree\\", "/ck-"}},
                        Case{{"--", "--host-list=a"}, "", {"C:\\base\\work\\--host-list~3Da"}}}) {
    const Reading reading = hostargs::readArguments(c.args, fakeHost(kFakePaths), kTail);
    EXPECT_EQ(reading.outcome, Outcome::run) << c.args.front();
    EXPECT_EQ(reading.hostList, c.hostList);
    EXPECT_EQ(reading.dosParameters, c.dos);
    EXPECT_TRUE(reading.refused.empty());
  }
  // A list without a name cannot be written: the run refuses the word in
  // its place, as an unknown switch.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--host-list="}, {"--host-list"}, {"/ck-", "--host-list"}, {"--host-list", ""}}) {
    const Reading empty = hostargs::readArguments(args, fakeHost({}), kTail);
    EXPECT_EQ(empty.outcome, Outcome::run);
    std::vector<std::string> dos = args;
    if (dos.back().empty()) dos.pop_back();
    EXPECT_EQ(empty.dosParameters, dos);
    EXPECT_EQ(empty.hostList, "");
    ASSERT_EQ(empty.hints.size(), 1u);
    EXPECT_NE(empty.hints[0].find("names no file: give --host-list=FILE or --host-list FILE"), std::string::npos)
        << empty.hints[0];
  }
}

// --help is the host's usage, whatever else is given; the first of --help
// and --version decides.
TEST(HostArgumentsHelp, EndsTheRunWhateverElseIsGiven) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"tree\\", "--help", "--version"}, {"-q", "--help", "-z"},
        {"nodir/", "/xx", "--help"}, {"a.jpg", "b.jpg", "--help"}, {"--host-list", "x", "--help"}}) {
    const Reading reading = hostargs::readArguments(args, fakeHost(kFakePaths), kTail);
    EXPECT_EQ(reading.outcome, Outcome::help) << args.front();
  }
  EXPECT_EQ(hostargs::readArguments({"--version", "--help"}, fakeHost({}), kTail).outcome, Outcome::version);
  EXPECT_EQ(hostargs::readArguments({"--host-list", "--help"}, fakeHost({}), kTail).outcome, Outcome::run);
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
                        Case{{"--", "-q"}, false, {"C:\\base\\work\\-q"}}}) {
    const Reading reading = hostargs::readArguments(c.args, fakeHost(kFakePaths), kTail);
    EXPECT_EQ(reading.outcome, Outcome::run) << c.args.front();
    EXPECT_EQ(reading.quiet, c.quiet) << c.args.front();
    EXPECT_EQ(reading.dosParameters, c.dos) << c.args.front();
    EXPECT_TRUE(reading.refused.empty()) << c.args.front();
  }
  for (const char* lookalike : {"--quiet=yes", "-Q", "--QUIET", "-qq"}) {
    const Reading reading = hostargs::readArguments({lookalike}, fakeHost({}), kTail);
    // Refused by the run, in its place among the switches.
    EXPECT_EQ(reading.dosParameters, std::vector<std::string>{lookalike}) << lookalike;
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
                      HintCase{{"/rs-", "/srv/photos"}, "only the first parameter"},
                      HintCase{{"--host-list="}, "names no file"},
                      // The run itself names these.
                      HintCase{{"*.txt", "b.txt", "c.txt"}, ""}, HintCase{{"nodir/"}, ""}, HintCase{{"Photos"}, ""},
                      HintCase{{"/srv/photos"}, ""}, HintCase{{"tree\\"}, ""}, HintCase{{"/rs-"}, ""},
                      HintCase{{"--help"}, ""}),
    [](const ::testing::TestParamInfo<HintCase>& info) {
      std::string name;
      for (const std::string& arg : info.param.args) name += "_" + printable(arg);
      return std::to_string(info.index) + name;
    });

// A bare word names what it finds in the current directory; a DOS file
// spec that names a host directory keeps its meaning, with a hint.
// Resolved through the DOS view of a real tree.
class HostArgumentTree : public HostTree {};

TEST_F(HostArgumentTree, BareWordNamesWhatItFindsAndADosFormKeepsItsMeaning) {
  makeDir("tree");
  makeDir("tree/sub");
  writeFile("tree.txt");
  start();
  struct Case {
    std::string arg;
    std::vector<std::string> dos;
    std::string hint;   // empty: none
  };
  for (const Case& c : {Case{"tree", {dos("tree") + "\\"}, ""}, Case{"tree.txt", {dos("=.tree.txt"), "/rs-"}, ""},
                        Case{"tree\\sub", {"tree\\sub"}, "give ./tree/sub or"},
                        Case{".\\tree", {".\\tree"}, "give ./tree or '.\\tree\\'"},
                        Case{dos("tree"), {dos("tree")}, "give " + root() + "/tree or"},
                        Case{"tree\\", {"tree\\"}, ""}, Case{"tre*", {"tre*"}, ""}, Case{"none", {"none"}, ""}}) {
    const Reading reading = hostargs::readArguments({c.arg}, hostargs::lookUpOnHost, kTail);
    EXPECT_EQ(reading.dosParameters, c.dos) << c.arg;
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
                        Case{root() + "/link/in/f.txt", {dos("real\\in\\=.f.txt"), "/rs-"}},
                        Case{"real/../real/in", {dos("real\\in") + "\\"}},
                        // The checker follows no link: the file itself is named.
                        Case{"./file link", {dos("real\\in\\=.f.txt"), "/rs-"}}}) {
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
