// Reading the checker's command tail: "[d:][path][pattern]", one argument.
#pragma once

#include <string>

namespace chkdsk {

// The tail split at its first blank run: the one argument the checker takes
// and whatever follows it.
struct Arguments {
  std::string target;   // the first word, "" when the tail is blank
  std::string extra;    // the rest after the blanks that follow it, else ""
};

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline Arguments splitArguments(const std::string& tail) {
  Arguments out;
  size_t begin = 0;
  while (begin < tail.size() && isBlank(tail[begin])) ++begin;
  size_t end = begin;
  while (end < tail.size() && !isBlank(tail[end])) ++end;
  out.target = tail.substr(begin, end - begin);
  size_t restBegin = end;
  while (restBegin < tail.size() && isBlank(tail[restBegin])) ++restBegin;
  size_t restEnd = tail.size();
  while (restEnd > restBegin && isBlank(tail[restEnd - 1])) --restEnd;
  out.extra = tail.substr(restBegin, restEnd - restBegin);
  return out;
}

inline bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// A target split after its last "\", "/" or ":": the drive and directory
// part, and the last element, which may be a file pattern.
struct Target {
  std::string directory;     // up to and including the last separator
  std::string lastElement;   // what follows it
};

inline Target splitTarget(const std::string& target) {
  size_t cut = target.size();
  while (cut > 0 && !isPathSeparator(target[cut - 1])) --cut;
  return {target.substr(0, cut), target.substr(cut)};
}

inline bool hasWildcard(const std::string& element) {
  return element.find_first_of("*?") != std::string::npos;
}

// `name` put after the directory `dir`, with a backslash between them
// unless `dir` is empty or already ends with a separator.
inline std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || isPathSeparator(dir.back())) return dir + name;
  return dir + "\\" + name;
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
