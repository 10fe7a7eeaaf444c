// The host's usage: what VELDIN does, what its first parameter may be, the
// host's options and the exit statuses, with pointers to the rest.
#include "usage.h"

namespace hostargs {

// The adjacent literals join into one string with static storage, so the caller never frees it and
// the pointer stays valid for the whole run. Nothing is put between the pieces: a piece that lost
// its \n would run into the next line. Escapes make the source wider than the output, so columns
// must be aligned by what is printed: 'sub\\' shows as 'sub\', one character shorter. main writes
// the text with fputs, not as a printf format, so a percent sign would need no doubling. The
// options and statuses are plain text tied to no constant; a change to readArguments or to main's
// 204 and 250 must be repeated here by hand.
const char* usageText() {
  return "Usage: veldin [OPTION]... [PATH | DOS-SPEC] [/SWITCH]...\n"
         "Report which files of a directory tree are fragmented on disk: the disk\n"
         "checker is run in every directory of the tree, each fragmented file is\n"
         "named with its number of pieces, the files and pieces are totalled, and\n"
         "the count of fragmented files is the exit status.\n"
         "\n"
         "The first parameter says what to check (default: the current directory\n"
         "and everything below it):\n"
         "  NAME             a directory or file of the current directory, typed as\n"
         "                   it is (Photos, a.dat); a file is checked alone\n"
         "  PATH             a host path holding a \"/\" (./Photos, /srv/photos,\n"
         "                   Photos/a.jpg); one that names nothing is an error\n"
         "  DOS-SPEC         any other word: a DOS file spec, a pattern over the\n"
         "                   whole tree ('*.jpg', core) or a DOS path ('sub\\',\n"
         "                   'C:\\srv\\photos\\*.jpg')\n"
         "Quote a pattern so that the shell leaves it whole: a second path or\n"
         "pattern is refused.\n"
         "\n"
         "Options:\n"
         "      --help              show this help and exit\n"
         "      --version           show the version and exit\n"
         "      --host-list=FILE    also write the host path of every fragmented\n"
         "      --host-list FILE      file to FILE, each ended by a NUL (xargs -0)\n"
         "  -q, --quiet             print only the fragmented files, errors and totals\n"
         "      --                  end of the options: every word after it is\n"
         "                            VELDIN's (veldin -- '-x*')\n"
         "\n"
         "Exit status:\n"
         "  0        nothing fragmented, or a help shown\n"
         "  1-200    the count of fragmented files (of pieces with /fc-)\n"
         "  202      the tree is deeper than the stack holds\n"
         "  204-247  the number of the last error reported\n"
         "  213      a named directory or path not found\n"
         "  249      a named file matched nothing\n"
         "  250      a runtime stop: a failed read or write, a closed reader\n"
         "  255      broken off (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT)\n"
         "\n"
         "VELDIN's DOS switches (/rs-, /ck-, /ls, /po, ...): veldin /h, or /hh.\n"
         "Full documentation: man veldin\n";
}

}  // namespace hostargs
