// Names a command line cannot carry: which ones get an alias, what the alias
// looks like, and that every operation takes the alias back to the name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <set>
#include <string>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

TEST(HostAliases, WhichNamesNeedOne) {
  const char* asTheyAre[] = {"plain.txt", "README", "a-very-long-name-with-dashes.tar.gz",
                             "UPPER.lower", ".profile", "[brackets]+plus&amp'quote",
                             "caf\xC3\xA9", "name.with.dots"};
  for (const char* name : asTheyAre) EXPECT_EQ(host::presentedName(name), name) << name;

  const char* aliased[] = {"my file.txt", ">x", "a<b", "p|q", "100%", "back\\slash", "tab\there",
                           "bell\a", "del\x7F", "semi;colon", "comma,", "eq=ual", "q?", "star*",
                           "quote\"d", "c:olon"};
  for (const char* name : aliased) {
    const std::string alias = host::presentedName(name);
    EXPECT_NE(alias, name) << name;
    EXPECT_EQ(host::presentedName(alias), alias) << "an alias needs no alias of its own: " << alias;
  }
}

TEST(HostAliases, ShortUpperCasePrefixTildeHashAndExtension) {
  EXPECT_EQ(host::presentedName("my file.txt"), "MYF~5D91.TXT");
  EXPECT_EQ(host::presentedName(">x"), "X~8FE7");
  EXPECT_EQ(host::presentedName("a b"), "AB~E951");
  const std::string long_ext = host::presentedName("x y.jpeg|");
  EXPECT_EQ(long_ext.substr(0, 2), "XY");
  EXPECT_EQ(long_ext.substr(long_ext.size() - 5), ".JPEG") << long_ext;
}

TEST(HostAliases, SameInAnotherProcess) {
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

TEST(HostAliases, DifferentNamesWithTheSamePrefixGetDifferentAliases) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(host::presentedName("dir " + std::to_string(i)));
  EXPECT_EQ(seen.size(), 50u);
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
  std::string lowerCase = fileView;
  for (size_t i = dos().size(); i < lowerCase.size(); ++i) lowerCase[i] = static_cast<char>(std::tolower(lowerCase[i]));
  EXPECT_EQ(host::toHost(lowerCase.c_str(), &hostPath), dos::kOk);
  EXPECT_EQ(hostPath, host("a b/x>y.txt")) << "an alias is taken in either case";

  uint8_t attributes = 0;
  EXPECT_EQ(dos::getAttributes(fileView.c_str(), &attributes), dos::kOk);
  EXPECT_EQ(attributes, dos::kAttrArchive);
  EXPECT_EQ(dos::changeDir(dirView.c_str()), dos::kOk);
  char current[300];
  dos::getCurrentDir(current, sizeof current);
  EXPECT_EQ(std::string(current), dirView);
}

TEST_F(HostAliasTree, ANameThatIsReallyThereWinsOverAnAlias) {
  const std::string alias = host::presentedName("a b");
  makeDir("a b");
  writeFile(alias, "literal");
  start();
  std::string hostPath;
  EXPECT_EQ(host::toHost(alias.c_str(), &hostPath), dos::kOk);
  EXPECT_EQ(hostPath, host(alias));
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
