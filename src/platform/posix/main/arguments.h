// VELDIN's arguments as a host user types them, read before the DOS command
// line is formed: the GNU options, a host path or a name of the current
// directory as the first parameter, the words the run is to refuse, and
// the values of /po, /fo, /co and /ls made safe for the command file.
// Assumes the POSIX host backend (host.h) for the DOS view of host paths.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hostargs {

// What the host says about a path that the user typed.
struct HostEntry {
  bool exists = false;      // the path names something on the host
  bool directory = false;   // ... and that is a directory (links followed)
  std::string realPath;     // absolute; links resolved, the last element's too
};

using LookUp = std::function<HostEntry(const std::string& typed)>;

// The host's own answer: stat, and realpath of what the path names (of the
// file's directory, the file's own name kept, where that fails).
HostEntry lookUpOnHost(const std::string& typed);

enum class Outcome {
  run,       // hand dosParameters to the run
  help,      // show the host's usage and end with 0
  version,   // show the version and end with 0
  refuse,    // an argument cannot be carried: end with its error
};

struct Reading {
  Outcome outcome = Outcome::run;
  std::vector<std::string> dosParameters;  // the DOS command line's words, in order
  std::vector<std::string> hints;          // one-line notes for standard error
  std::vector<std::string> refused;        // arguments, as typed, that cannot be carried
  std::string hostList;                    // --host-list's file, as typed; empty when none
  bool quiet = false;                      // --quiet or -q: the answer alone
};

// Reads the arguments (argv[1..]), each on its own:
//  - before "--", a word that begins with "-" is one of the host's options:
//    "--version" ends with the version, "--help" with the host's usage (the
//    first of the two decides), "--host-list=FILE" and "--host-list FILE"
//    ask for the host list, "--quiet" and "-q" for a run that shows the
//    answer alone. Any other, and a host list without its file, is
//    handed to the run in its place among the switches, which refuses it as
//    an unknown switch (204), with a hint. "--" itself is left out, and
//    every word after it is a DOS parameter;
//  - "." and ".." as the first parameter are the current and the parent
//    directory;
//  - an argument that begins with "/" and whose key (its 2nd and 3rd
//    characters) is one of VELDIN's switches is that switch, whatever the
//    host holds: /h stays help beside a directory /h;
//  - a first parameter that is no such switch and either holds a "/" or is
//    a bare word (no "\", drive or wildcard), and names an existing host
//    file or directory, is given in its DOS form: a directory as the
//    directory to search (its DOS path and "\"), a file by its directory's
//    DOS path and its exact-name form (host.h), which matches it alone,
//    with /rs- last, so that only that file is checked;
//  - a first parameter holding a "/" that names nothing and begins with no
//    "/" or drive is given as typed and "\": the search root that the run
//    cannot find (213), before any walk;
//  - any other first parameter keeps its DOS meaning; an element of it that
//    holds a byte a command line cannot carry is given as a presented name;
//  - the first parameter goes first, before refused options typed ahead of
//    it, unless it is a switch;
//  - the values of /po, /fo, /co and /ls are given in their DOS form, each
//    element a presented name, so that they name the same host file and
//    change no line of the command file;
//  - other words after the first that begin with no "/" (a shell's
//    expansion of a pattern) are handed to the run, which refuses them
//    (204); a switch keeps only its first word.
// A /po, /fo, /co or /ls argument that does not fit whole within
// `tailCapacity` characters of command line is refused; with a help switch
// it is only left out, since the help ends the run well all the same.
Reading readArguments(const std::vector<std::string>& args, const LookUp& lookUp,
                      size_t tailCapacity);

}  // namespace hostargs
