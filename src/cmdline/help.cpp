// The short and the long help screens, and the pause that ends each long
// page on the console.
#include "cmdline/help.h"

#include <cstddef>

#include "cmdline/settings.h"
#include "platform/dos.h"
#include "run/console.h"

namespace {

constexpr const char* kBanner[] = {
    "VELDIN : list fragmented files",
    "finds fragmented files in a whole tree, one CHKDSK per directory",
};

// The long pages, set once to 57 columns: the help never justifies at run
// time.
constexpr const char* kPage1[] = {
    "   VELDIN makes a list of fragmented files with CHKDSK as",
    "a  sub-task. The DOS errorlevel it returns carries either",
    "an  error code (values 201 to 255) or the number of files",
    "or  blocks  found fragmented. The value 200 does not mean",
    "200 fragments; it means more than 199.                   ",
    "   The   code   lets   a  batch  file  decide  whether  a",
    "defragmenter  needs to be run; counts of three digits are",
    "serious  enough  that  the  exact number does not matter.",
    "Batch  logic must know, though, that the codes 201 and up",
    "mean that VELDIN did not complete its processing.        ",
};

// The double blanks are part of the justified text, so a changed word means spacing its line again
// by hand. An escaped quote takes two characters here but one column on the screen: the line that
// ends in "CHKDSK *.*" is 57 columns wide when shown.
constexpr const char* kPage2[] = {
    "   Given  a  file name pattern, CHKDSK lists the matching",
    "files  that  are fragmented, but it does not descend into",
    "sub-directories,  so it cannot list a whole drive. VELDIN",
    "therefore  builds, by a recursive walk, a batch file over",
    "the  directory tree of the drive that issues \"CHKDSK *.*\"",
    "for  each  directory with the output of CHKDSK redirected",
    "to  a  text  file;  it then reads that text, extracts the",
    "fragmented  file names to the screen and shows the counts",
    "of fragmented files and the total of their blocks found.",
    "   Because  VELDIN  starts  a child that runs CHKDSK with",
    "redirection,   VELDIN   itself   cannot   be   run   with",
    "redirection:  CHKDSK  would  then  report  lost clusters,",
    "since  DOS  holds  nested  temporary  files  open. VELDIN",
    "detects  the  redirection  of its own output (first level",
    "only)  and  ends with an error instead of running CHKDSK.",
    "So  that  a  long  list  of names need not scroll off the",
    "screen,  a switch writes the names to a text file instead",
    "of the screen.                                           ",
};

// A doubled backslash prints as one, so the examples line up on the screen and not in the source:
// after six blanks, "d:" with ten blanks and "d:\dir\" with five both put the description in
// column 19.
constexpr const char* kPage3[] = {
    "   By  default VELDIN searches for any fragmented file in",
    "the current directory and its sub-directories, builds its",
    "work  files  in  the  current directory (and deletes them",
    "when  finished) and displays the fragmentation report. If",
    "the  first  parameter  is not a switch (it does not start",
    "with  a  slash),  it  is  taken to be a drive and/or path",
    "and/or file spec :",
    "      d:          search *.* from logged directory",
    "      d:\\dir\\     search *.* from \\DIR",
    "                  closing backslash indicates dir vs file",
    "      d:\\dir\\*.*  search file spec from \\DIR",
    "      *.*         search file spec from logged directory",
};

// Each switch with its default sign, in the order a user reads them.
constexpr const char* kUsage[] = {
    " usage : VELDIN [drive:][path][filespec] [switches]",
    " /rs+ Recurse into Subdirectories, +/-",
    " /ck+ actually shell to execute temp.BAT, +/-",
    " /fc+ return code as file vs block fragmentation count, +/-",
    " /lsX list fragmentation report to X=filename vs STDOUT",
    " /poX build temp files in X=D:\\PATH",
    " /foX save temp.BAT as X=filename",
    " /coX save temp.CHK as X=filename",
    " /ow- OverWrite existing list/save files, +/-",
    " /h   short help screen",
    " /hh  long help screen",
};

constexpr const char* kPrompt = "                             press any key to continue";

// Taking the table by reference keeps its length in the type, so N follows from the initializer
// and a line can be added to a table without changing a count. A plain pointer would lose that
// length.
template <size_t N>
void showLines(const char* const (&lines)[N]) {
  for (const char* line : lines) putLine(stdOut, line);
}

}  // namespace

// Only longHelp is looked at, so /h and /hh together give the long form. The short form is the
// banner and the switch list, without a pause.
void showHelp() {
  showLines(kBanner);
  if (settings.longHelp) {
    putLine(stdOut, " ");
    showLines(kPage1);
    pauseForKey();
    showLines(kPage2);
    pauseForKey();
    showLines(kPage3);
    // Holds page 3 until a key is pressed, since the switch list follows at once. No pause comes
    // after that list, so it is what stays on the screen at the end.
    pauseForKey();
  }
  showLines(kUsage);
}

// The blank line is written before the console test, so pages sent to a file are still set apart
// by one line. On a console a page break is a blank line, the prompt and, after the key, another
// blank line. The key comes from the keyboard itself, so redirected standard input cannot answer
// the prompt.
void pauseForKey() {
  putLine(stdOut, " ");
  if (!isConsole(stdOut)) return;  // a file or a printer does not wait
  putLine(stdOut, kPrompt);
  // A function or cursor key comes as 0 and a second code: one press.
  if (dos::readKey() == 0) dos::readKey();
  putLine(stdOut, " ");
}
