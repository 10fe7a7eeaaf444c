// The disk checker's reading of its command tail.
#include <gtest/gtest.h>

#include "../../tools/chkdsk/target.h"

namespace {

// Follows a command tail through the steps that turn it into something to look up. splitArguments
// separates the target from whatever follows it, splitTarget divides the target into directory and
// last element, and joinPath and directoryLookupName build names from such parts.
struct ArgumentsCase {
  const char* tail;
  const char* target;
  const char* extra;
};

TEST(ChkdskTarget, TakesOneArgumentAndIgnoresBlanksAroundIt) {
  // Blanks and tabs around the arguments are dropped, but those inside the extra text stay, as in
  // "b   c".
  const ArgumentsCase cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"C:\\WORK\\*.*", "C:\\WORK\\*.*", ""},
      {"  C:\\WORK\\*.*  \t", "C:\\WORK\\*.*", ""},
      {"\tD:", "D:", ""},
      {"C:\\A\\*.* /f", "C:\\A\\*.*", "/f"},
      {" a  b   c  ", "a", "b   c"},
  };
  for (const ArgumentsCase& c : cases) {
    chkdsk::Arguments a = chkdsk::splitArguments(c.tail);
    EXPECT_EQ(a.target, c.target) << "tail [" << c.tail << "]";
    EXPECT_EQ(a.extra, c.extra) << "tail [" << c.tail << "]";
  }
}

struct TargetCase {
  const char* target;
  const char* directory;
  const char* lastElement;
  bool wildcard;
};

TEST(ChkdskTarget, SplitsDirectoryFromLastElement) {
  // The directory keeps its closing separator or drive colon, so in each row directory and last
  // element put together give the target back. That keeps "C:" apart from "C:\\", and ".." counts
  // as a last element.
  const TargetCase cases[] = {
      {"", "", "", false},
      {"C:", "C:", "", false},
      {"C:\\", "C:\\", "", false},
      {"\\", "\\", "", false},
      {"C:\\WORK\\*.*", "C:\\WORK\\", "*.*", true},
      {"C:\\WORK\\FILE.TXT", "C:\\WORK\\", "FILE.TXT", false},
      {"C:\\WORK\\DIR\\", "C:\\WORK\\DIR\\", "", false},
      {"C:\\WORK", "C:\\", "WORK", false},
      {"C:*.BAT", "C:", "*.BAT", true},
      {"d:dir\\", "d:dir\\", "", false},
      {"/tmp/x/REPORT.?", "/tmp/x/", "REPORT.?", true},
      {"C:\\tmp/mixed\\a*", "C:\\tmp/mixed\\", "a*", true},
      {"*.*", "", "*.*", true},
      {"name", "", "name", false},
      {"..", "", "..", false},
  };
  for (const TargetCase& c : cases) {
    chkdsk::Target t = chkdsk::splitTarget(c.target);
    EXPECT_EQ(t.directory, c.directory) << c.target;
    EXPECT_EQ(t.lastElement, c.lastElement) << c.target;
    EXPECT_EQ(chkdsk::hasWildcard(t.lastElement), c.wildcard) << c.target;
  }
}

TEST(ChkdskTarget, JoinsNamesWithOneBackslash) {
  // A backslash is added only after "C:\\WORK". After a bare "C:" it would change the drive's
  // current directory into its root.
  EXPECT_EQ(chkdsk::joinPath("", "*.*"), "*.*");
  EXPECT_EQ(chkdsk::joinPath("C:", "*.*"), "C:*.*");
  EXPECT_EQ(chkdsk::joinPath("C:\\", "A"), "C:\\A");
  EXPECT_EQ(chkdsk::joinPath("C:\\WORK", "A"), "C:\\WORK\\A");
  EXPECT_EQ(chkdsk::joinPath("C:\\WORK\\", "A"), "C:\\WORK\\A");
  EXPECT_EQ(chkdsk::joinPath("/tmp/", "A"), "/tmp/A");
}

TEST(ChkdskTarget, LooksUpCurrentDirectoryForAnEmptyOrBareDrivePart) {
  // The added dot names the current directory, of the drive if one is given; "D:\\" already names
  // the root and stays as it is.
  EXPECT_EQ(chkdsk::directoryLookupName(""), ".");
  EXPECT_EQ(chkdsk::directoryLookupName("D:"), "D:.");
  EXPECT_EQ(chkdsk::directoryLookupName("D:\\"), "D:\\");
  EXPECT_EQ(chkdsk::directoryLookupName("d:dir\\"), "d:dir\\");
}

}  // namespace
