// Presented names: which bytes are escaped, that every escape form decodes to
// one host name and nothing else does, that no control character is left in
// one, that every operation takes the presented name back to the host's, and
// that a file pattern finds a name typed either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../c1controls.h"
#include "hosttree.h"
#include "platform/posix/internal.h"

namespace {

using posixtest::HostTree;

// Printable case names for parameterised tables.
std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += std::isalnum(c) ? static_cast<char>(c) : '_';
  return out;
}

struct NameCase {
  const char* host;        // the name on the host
  const char* presented;   // how the DOS view shows it
};

class PresentedNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PresentedNames, EncodeAndDecodeBothWays) {
  EXPECT_EQ(host::presentedName(GetParam().host), GetParam().presented);
  EXPECT_EQ(host::detail::decodeElement(GetParam().presented), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresentedNames,
    ::testing::Values(
        NameCase{"plain.txt", "plain.txt"}, NameCase{".profile", ".profile"},
        NameCase{"[brackets]+plus&amp'quote", "[brackets]+plus&amp'quote"},
        NameCase{"caf\xC3\xA9", "caf\xC3\xA9"},
        NameCase{"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xBC\xD0\xB0\xD0\xB9.docx",
                 "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82~20\xD0\xB7\xD0\xB0~20\xD0\xBC\xD0\xB0\xD0\xB9.docx"},
        NameCase{"Photo 0336.jpg", "Photo~200336.jpg"}, NameCase{"Photo 0348.jpg", "Photo~200348.jpg"},
        NameCase{"day 0078", "day~200078"}, NameCase{"a~b", "a~7Eb"}, NameCase{"a~20b", "a~7E20b"},
        NameCase{"~", "~7E"}, NameCase{"tab\there", "tab~09here"}, NameCase{"del\x7F", "del~7F"},
        NameCase{"\x1B[31mred", "~1B[31mred"}, NameCase{"\\\"<>|*?:;,=%", "~5C~22~3C~3E~7C~2A~3F~3A~3B~2C~3D~25"},
        NameCase{"x    Contains 99 non-contiguous blocks",
                 "x~20~20~20~20Contains~2099~20non-contiguous~20blocks"},
        NameCase{"NUL", "~4EUL"}, NameCase{"con", "~63on"}, NameCase{"Prn", "~50rn"},
        NameCase{"con.txt", "con.txt"}, NameCase{"nul.c", "nul.c"}, NameCase{"NULL", "NULL"},
        NameCase{"AUX", "AUX"}, NameCase{"CO", "CO"},
        // C1 controls: a lone byte 0x80..0x9F, and both bytes of U+0080..U+009F.
        NameCase{"\x9B" "31mred", "~9B31mred"}, NameCase{"a\x80\x9F" "b", "a~80~9Fb"},
        NameCase{"csi\xC2\x9B" "2J", "csi~C2~9B2J"}, NameCase{"osc\xC2\x9D" "0", "osc~C2~9D0"},
        NameCase{"\xC2\x80", "~C2~80"}, NameCase{"\xC2\x9F", "~C2~9F"}, NameCase{"\xC2\xA0", "\xC2\xA0"},
        // Valid UTF-8 keeps its continuation bytes 0x80..0x9F as they are.
        NameCase{"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"},
        NameCase{"\xE2\x9B\x84", "\xE2\x9B\x84"}, NameCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Not UTF-8: truncated, overlong, a surrogate, past U+10FFFF, a lone lead.
        NameCase{"\xE2\x9B", "\xE2~9B"}, NameCase{"\xE0\x82\x9B", "\xE0~82~9B"},
        NameCase{"\xED\xA0\x80", "\xED\xA0~80"}, NameCase{"\xF4\x90\x80\x80", "\xF4~90~80~80"},
        NameCase{"\xC2~", "\xC2~7E"}, NameCase{"\xFF\xC2", "\xFF\xC2"}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return std::to_string(info.index) + "_" + printable(info.param.host);
    });

// Elements that are not what the encoder gives are real names as typed.
TEST(PresentedNames, AnElementNotInTheEncodersFormIsTakenLiterally) {
  const char* literal[] = {
      "~41",        // "A" is never escaped
      "~3e",        // lower-case hex
      "~2",         // too short
      "~",          "x~", "~G0", "~00",   // no byte, or NUL
      "~2F",        // "/" is no byte of a host name
      "~2E",        // "."
      "a~20b~x",    // one "~" starts no escape: the whole element is literal
      "~4Ex",       // "N" is escaped only in the device word
      "N~55L",      // "U" never is
      "~4EUL.txt",  // NUL.txt is a file name, its "N" stays
      "~6E~75l",    // only the first byte of a device word
      "a b",        // a blank as typed stays a blank
  };
  for (const char* element : literal) EXPECT_EQ(host::detail::decodeElement(element), element) << element;
}

// Random byte names of every length, weighted toward the bytes that matter.
TEST(PresentedNames, EveryHostNameComesBackFromItsPresentedName) {
  std::mt19937 random(7);
  const std::string weighted = "~~~ 0123456789ABCDEFabcdefNULnulCONPRN.\x01\x1B\x7F\x80\xE9\xEC\xFF\\\"<>|*?:;,=%";
  for (int round = 0; round < 20000; ++round) {
    const size_t length = 1 + random() % (round % 10 == 0 ? 255 : 8);
    std::string name;
    while (name.size() < length) {
      const char c = random() % 2 ? weighted[random() % weighted.size()] : static_cast<char>(random() % 256);
      if (c != '/' && c != '\0') name += c;
    }
    if (name == "." || name == "..") continue;
    const std::string shown = host::presentedName(name);
    ASSERT_EQ(host::detail::decodeElement(shown), name) << printable(shown);
    for (unsigned char c : shown) ASSERT_FALSE(c < 0x20 || std::strchr(" \\\"<>|*?:;,=%", c)) << printable(shown);
    ASSERT_EQ(testtext::firstC1Control(shown), std::string::npos) << printable(shown);
  }
}

// A message's text keeps all but its control characters, which are
// written as a presented name writes them.
TEST(PresentedNames, AMessageHasOnlyItsControlCharactersEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b~c|d.txt", "a b~c|d.txt"}, {"e\x1B[2J\a", "e~1B[2J~07"}, {"del\x7F", "del~7F"},
      {"csi\x9B" "2J", "csi~9B2J"}, {"csi\xC2\x9B" "2J osc\xC2\x9D", "csi~C2~9B2J osc~C2~9D"},
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x9B\x84", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x9B\x84"},
      {"\xE2\x9B", "\xE2~9B"}, {"\xFF", "\xFF"}};
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(host::withControlsEscaped(text), shown) << printable(text);
    EXPECT_EQ(testtext::firstC1Control(host::withControlsEscaped(text)), std::string::npos) << printable(text);
  }
}

// Bytes that change what a command-file line does, and the escape itself.
bool unsafeForALine(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr(" \\\"<>|*?:;,=%~", c); }

// Every byte value, alone and beside the bytes that make or break a UTF-8
// sequence: its presented name comes back whole, holds no control
// character, and is the name itself where nothing in it needs escaping (a
// byte from 0x80 up is escaped only where it would be a C1 control).
TEST(PresentedNames, EveryByteValueComesBackInEveryPlace) {
  const char* const before[] = {"", "a", "\xC2", "\xD1", "\xE2", "\xE2\x9B", "\xE0", "\xED", "\xF0\x9F", "\xF4", "\x9B"};
  const char* const after[] = {"", "b", "\x80", "\x84", "\x9D", "\x98\x80"};
  for (int value = 1; value < 256; ++value) {
    if (value == '/') continue;
    for (const char* prefix : before)
      for (const char* suffix : after) {
        const std::string name = prefix + std::string(1, static_cast<char>(value)) + suffix;
        const std::string shown = host::presentedName(name);
        ASSERT_EQ(host::detail::decodeElement(shown), name) << printable(name);
        ASSERT_EQ(testtext::firstC1Control(shown), std::string::npos) << printable(name);
        for (unsigned char c : shown) ASSERT_FALSE(c < 0x20 || c == 0x7F) << printable(name);
        bool carried = testtext::firstC1Control(name) == std::string::npos && !host::isDeviceName(name);
        for (unsigned char c : name) carried = carried && !unsafeForALine(c);
        if (carried) {
          ASSERT_EQ(shown, name) << printable(name);
        }
      }
  }
}

// Over every short element of an alphabet rich in escapes, each host name is
// reached from exactly one canonical element, and an element either is the
// presented name of what it reaches or is that name itself.
TEST(PresentedNames, EachHostNameHasExactlyOneCanonicalElement) {
  const std::string alphabet = "~027E4NUL ";
  std::vector<std::string> elements{""};
  std::map<std::string, int> canonicalFor;
  for (size_t begin = 0, length = 1; length <= 5; ++length) {
    const size_t end = elements.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet) elements.push_back(elements[i] + c);
    begin = end;
  }
  for (const std::string& element : elements) {
    if (element.empty()) continue;
    const std::string meant = host::detail::decodeElement(element);
    const bool canonical = host::presentedName(meant) == element;
    ASSERT_TRUE(canonical || meant == element) << printable(element);
    if (canonical) ++canonicalFor[meant];
  }
  for (const auto& [meant, count] : canonicalFor) EXPECT_EQ(count, 1) << printable(meant);
  for (const char* reached : {"~", "NUL", "L L", "L~"}) EXPECT_EQ(canonicalFor.count(reached), 1u) << reached;
}

TEST(PresentedNames, SameInAnotherProcess) {
  const std::string here = host::presentedName("report >2024.txt");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    const std::string there = host::presentedName("report >2024.txt");
    (void)!write(pipeFds[1], there.data(), there.size());
    _exit(0);
  }
  close(pipeFds[1]);
  char buffer[64] = {};
  ASSERT_GT(read(pipeFds[0], buffer, sizeof buffer - 1), 0);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(std::string(buffer), here);
}

class HostAliasTree : public HostTree {};

TEST_F(HostAliasTree, ASearchByExtensionFindsAliasedNamesToo) {
  writeFile("my page.html", "a");
  writeFile("index.html", "b");
  writeFile("other.htm", "c");
  start();

  std::set<std::string> found;
  dos::DirSearch search;
  for (dos::DosError e = dos::firstDirEntry((dos() + "\\*.html").c_str(), 0, &search); e == 0;
       e = dos::nextDirEntry(&search))
    found.insert(search.name);
  EXPECT_EQ(found, (std::set<std::string>{host::presentedName("my page.html"), "index.html"}));
}

TEST_F(HostAliasTree, RoundTripThroughSearchAndOpen) {
  makeDir("a b");
  writeFile("a b/x>y.txt", "inside");
  start();

  dos::DirSearch dirSearch;
  ASSERT_EQ(dos::firstDirEntry((dos() + "\\A*").c_str(), dos::kAttrDirectory, &dirSearch), dos::kOk);
  const std::string dirAlias = dirSearch.name;
  EXPECT_EQ(dirAlias, host::presentedName("a b"));
  EXPECT_EQ(dos::nextDirEntry(&dirSearch), dos::kNoMoreFiles);

  const std::string dirView = dos() + "\\" + dirAlias;
  dos::DirSearch fileSearch;
  ASSERT_EQ(dos::firstDirEntry((dirView + "\\*.TXT").c_str(), 0, &fileSearch), dos::kOk);
  const std::string fileAlias = fileSearch.name;
  EXPECT_EQ(fileAlias, host::presentedName("x>y.txt"));

  const std::string fileView = dirView + "\\" + fileAlias;
  dos::Handle handle = -1;
  ASSERT_EQ(dos::openRead(fileView.c_str(), &handle), dos::kOk);
  char buffer[16] = {};
  uint16_t got = 0;
  EXPECT_EQ(dos::readHandle(handle, buffer, sizeof buffer, &got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "inside");
  dos::closeHandle(handle);

  std::string hostPath;
  EXPECT_EQ(host::toHost(fileView.c_str(), &hostPath), dos::kOk);
  EXPECT_EQ(hostPath, host("a b/x>y.txt"));
  EXPECT_EQ(host::toDos(host("a b/x>y.txt")), fileView);
  // Host names keep their case, and an escape has one spelling: in lower
  // case the file's element ("x~3ey.txt") is another name, which is not there.
  std::string lowerCase = fileView;
  for (size_t i = dos().size(); i < lowerCase.size(); ++i) lowerCase[i] = static_cast<char>(std::tolower(lowerCase[i]));
  EXPECT_EQ(dos::openRead(lowerCase.c_str(), &handle), dos::kFileNotFound);

  uint8_t attributes = 0;
  EXPECT_EQ(dos::getAttributes(fileView.c_str(), &attributes), dos::kOk);
  EXPECT_EQ(attributes, dos::kAttrArchive);
  EXPECT_EQ(dos::changeDir(dirView.c_str()), dos::kOk);
  char current[300];
  dos::getCurrentDir(current, sizeof current);
  EXPECT_EQ(std::string(current), dirView);
}

TEST_F(HostAliasTree, ARealNameShapedLikeAnEscapeAndItsTwinAreBothReached) {
  makeDir("a b");
  writeFile("a~20b", "literal");
  start();
  std::string hostPath;
  EXPECT_EQ(host::toHost((dos() + "\\a~20b").c_str(), &hostPath), dos::kOk);
  EXPECT_EQ(hostPath, host("a b"));
  EXPECT_EQ(host::toHost((dos() + "\\a~7E20b").c_str(), &hostPath), dos::kOk);
  EXPECT_EQ(hostPath, host("a~20b"));

  std::set<std::string> found;
  dos::DirSearch search;
  for (dos::DosError e = dos::firstDirEntry((dos() + "\\a*").c_str(), dos::kAttrDirectory, &search); e == 0;
       e = dos::nextDirEntry(&search))
    found.insert(search.name);
  EXPECT_EQ(found, (std::set<std::string>{"a~20b", "a~7E20b"}));
}

TEST_F(HostAliasTree, NamesThatOnceSharedAnAliasAreFoundApart) {
  writeFile("Photo 0336.jpg");
  writeFile("Photo 0348.jpg");
  writeFile("Photo 0348.png");
  start();
  std::set<std::string> found;
  dos::DirSearch search;
  for (dos::DosError e = dos::firstDirEntry((dos() + "\\*.JPG").c_str(), 0, &search); e == 0;
       e = dos::nextDirEntry(&search))
    found.insert(search.name);
  EXPECT_EQ(found, (std::set<std::string>{"Photo~200336.jpg", "Photo~200348.jpg"}));
  ASSERT_EQ(dos::firstDirEntry((dos() + "\\PHOTO~20034?.*").c_str(), 0, &search), dos::kOk);
  EXPECT_EQ(dos::nextDirEntry(&search), dos::kOk) << "a pattern may hold an escape";
}

// The mask of the walk's count, which excludes nothing.
constexpr uint8_t kEveryEntry = 0x3F;

// The names a search finds for a pattern.
std::set<std::string> namesFound(const std::string& pattern) {
  std::set<std::string> found;
  dos::DirSearch search;
  for (dos::DosError e = dos::firstDirEntry(pattern.c_str(), 0, &search); e == 0; e = dos::nextDirEntry(&search))
    found.insert(search.name);
  return found;
}

// A file spec typed as the real name or as the presented one finds the
// file, and the search, the count and the checker's rule agree on it.
// The entries a search for `pattern` counts, or a failed count's error
// shown as a count nobody expects.
dos::Counter countedEntries(const std::string& pattern, uint8_t mask) {
  dos::Counter count = 0;
  const dos::DosError error = dos::countDirEntries(pattern.c_str(), mask, &count);
  return error == dos::kOk ? count : 1000000u + error;
}

TEST_F(HostAliasTree, AFileSpecFindsTheRealNameAndThePresentedOne) {
  writeFile("a~b");
  writeFile("a~bc");
  writeFile("other.txt");
  start();
  for (const char* typed : {"a~b", "a~7Eb", "A~B", "a~7EB", "?~b", "a~?", "a~7E?"}) {
    const std::string pattern = dos() + "\\" + typed;
    EXPECT_EQ(namesFound(pattern), std::set<std::string>{"a~7Eb"}) << typed;
    EXPECT_EQ(countedEntries(pattern, kEveryEntry), 1u) << typed;
    EXPECT_EQ(countedEntries(pattern, 0), 1u) << typed;
    EXPECT_TRUE(host::matchesPattern(typed, "a~b")) << typed;
  }
  EXPECT_EQ(namesFound(dos() + "\\a~*"), (std::set<std::string>{"a~7Eb", "a~7Ebc"}));
  EXPECT_EQ(countedEntries(dos() + "\\a~7E*", kEveryEntry), 2u);
  for (const char* other : {"a~7E", "a~7Ebc", "a~b.txt", "*.txt", "a~20b"}) EXPECT_FALSE(host::matchesPattern(other, "a~b")) << other;
}

// A file's exact-name form finds that one name, whatever names lie beside
// it: a DOS pattern for it would find those too.
TEST_F(HostAliasTree, AnExactNameFindsItsOwnNameAlone) {
  const char* const names[] = {".env", "xenv", "a~b", "a~7Eb", "data", "data.", "DATA", "Data", "a b=c"};
  for (const char* name : names) writeFile(name);
  makeDir("dir");
  start();
  for (const char* name : names) {
    const std::string pattern = dos() + "\\" + host::exactNamePattern(name);
    EXPECT_TRUE(host::isWellFormedExactName(host::exactNamePattern(name))) << name;
    EXPECT_EQ(namesFound(pattern), std::set<std::string>{host::presentedName(name)}) << name;
    EXPECT_EQ(countedEntries(pattern, kEveryEntry), 1u) << name;
    EXPECT_EQ(countedEntries(pattern, 0), 1u) << name;
    for (const char* other : names)
      EXPECT_EQ(host::matchesPattern(host::exactNamePattern(name), other), std::strcmp(name, other) == 0)
          << name << " against " << other;
  }
  // A directory is named alone too; "." and ".." never are.
  EXPECT_EQ(countedEntries(dos() + "\\=.dir", kEveryEntry), 1u);
  for (const char* dot : {"=..", "=..."}) {
    EXPECT_EQ(countedEntries(dos() + "\\dir\\" + dot, kEveryEntry), 0u) << dot;
    EXPECT_FALSE(host::isWellFormedExactName(dot)) << dot;
  }
  // A form that is no presented name names nothing.
  for (const char* malformed : {"=", "=.", "=data", "=.a~b", "=.a~7eb", "=.a*", "=.dat?", "=.a b=c", "=.a~20b=c"}) {
    EXPECT_TRUE(host::isExactNamePattern(malformed)) << malformed;
    EXPECT_FALSE(host::isWellFormedExactName(malformed)) << malformed;
    EXPECT_EQ(countedEntries(dos() + "\\" + malformed, kEveryEntry), 0u) << malformed;
    EXPECT_EQ(namesFound(dos() + "\\" + malformed), std::set<std::string>{}) << malformed;
  }
  for (const char* pattern : {"*.*", "data", "~3Ddata", "a~7Eb"}) EXPECT_FALSE(host::isExactNamePattern(pattern)) << pattern;
}

// Names holding C1 controls are found, shown escaped and reached again.
TEST_F(HostAliasTree, NamesWithC1ControlsAreFoundEscapedAndReachedBack) {
  const std::map<std::string, std::string> presented = {
      {"csi\x9B" "2J", "csi~9B2J"}, {"csi\xC2\x9B" "2J", "csi~C2~9B2J"}, {"osc\xC2\x9D" "0", "osc~C2~9D0"},
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"}};
  for (const auto& [name, shown] : presented) writeFile(name, name);
  start();
  std::set<std::string> expected;
  for (const auto& [name, shown] : presented) expected.insert(shown);
  EXPECT_EQ(namesFound(dos() + "\\*"), expected);
  for (const auto& [name, shown] : presented) {
    std::string hostPath;
    EXPECT_EQ(host::toHost((dos() + "\\" + shown).c_str(), &hostPath), dos::kOk) << shown;
    EXPECT_EQ(hostPath, host(name));
    EXPECT_EQ(host::toDos(host(name)), dos() + "\\" + shown);
    EXPECT_EQ(namesFound(dos() + "\\" + shown), std::set<std::string>{shown}) << shown;
  }
}

TEST_F(HostAliasTree, TheSearchGivesTheLongestPresentedNameWhole) {
  const std::string longest(255, '~');
  writeFile(longest);
  start();
  dos::DirSearch search;
  ASSERT_EQ(dos::firstDirEntry((dos() + "\\*.*").c_str(), 0, &search), dos::kOk);
  EXPECT_EQ(std::string(search.name), host::presentedName(longest));
  EXPECT_EQ(std::strlen(search.name), 3u * 255);
}

TEST_F(HostAliasTree, CreateAndEraseInsideAnAliasedDirectory) {
  makeDir("odd|dir");
  start();
  const std::string inside = std::string(host::presentedName("odd|dir")) + "\\new.txt";
  dos::Handle handle = -1;
  ASSERT_EQ(dos::createFile(inside.c_str(), &handle), dos::kOk);
  dos::closeHandle(handle);
  EXPECT_TRUE(exists("odd|dir/new.txt"));
  EXPECT_EQ(dos::eraseFile(inside.c_str()), dos::kOk);
  EXPECT_FALSE(exists("odd|dir/new.txt"));
}

}  // namespace
