// How the companion programs read DOS text: the blanks between the words of
// a line or command tail, the separators of a DOS-view path, and a name put
// after a directory. Shared so that the interpreter and the disk checker
// read a name alike.
#pragma once

#include <string>

namespace dostext {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string withoutLeadingBlanks(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && isBlank(text[begin])) ++begin;
  return text.substr(begin);
}

// The same, in place: no copy of a long line.
inline void dropLeadingBlanks(std::string* text) {
  size_t begin = 0;
  while (begin < text->size() && isBlank((*text)[begin])) ++begin;
  text->erase(0, begin);
}

inline std::string withoutBlanksAround(const std::string& text) {
  std::string rest = withoutLeadingBlanks(text);
  size_t end = rest.size();
  while (end > 0 && isBlank(rest[end - 1])) --end;
  return rest.substr(0, end);
}

inline bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Where the last element of a path begins: just after its last separator.
inline size_t lastElementStart(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1])) --start;
  return start;
}

// `name` put after the directory `dir`, with a backslash between them
// unless `dir` is empty or already ends with a separator.
inline std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || isPathSeparator(dir.back())) return dir + name;
  return dir + "\\" + name;
}

}  // namespace dostext
