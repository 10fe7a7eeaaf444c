// Reading the checker's command tail: "[d:][path][pattern]", one argument.
#pragma once

#include <string>

#include "../dostext.h"

namespace chkdsk {

using dostext::isBlank;
using dostext::joinPath;

// The tail split at its first blank run: the one argument the checker takes
// and whatever follows it.
struct Arguments {
  std::string target;   // the first word, "" when the tail is blank
  std::string extra;    // the rest after the blanks that follow it, else ""
};

inline Arguments splitArguments(const std::string& tail) {
  std::string words = dostext::withoutBlanksAround(tail);
  size_t end = 0;
  while (end < words.size() && !isBlank(words[end])) ++end;
  return {words.substr(0, end), dostext::withoutBlanksAround(words.substr(end))};
}

// A target split after its last "\", "/" or ":": the drive and directory
// part, and the last element, which may be a file pattern.
struct Target {
  std::string directory;     // up to and including the last separator
  std::string lastElement;   // what follows it
};

inline Target splitTarget(const std::string& target) {
  size_t cut = dostext::lastElementStart(target);
  return {target.substr(0, cut), target.substr(cut)};
}

inline bool hasWildcard(const std::string& element) {
  return element.find_first_of("*?") != std::string::npos;
}

// The name under which the directory part can be looked up: the current
// directory for an empty part, and that drive's current directory for a
// bare "d:".
inline std::string directoryLookupName(const std::string& directory) {
  if (directory.empty()) return ".";
  if (directory.back() == ':') return directory + ".";
  return directory;
}

}  // namespace chkdsk
