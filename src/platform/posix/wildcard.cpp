// DOS names split into base and extension, and wildcard matching of them,
// letters in either case.
// Assumes nothing of the host.
#include <cctype>
#include <string>

#include "platform/posix/internal.h"

namespace host::detail {
namespace {

// One field, DOS rules: "*" matches the rest of the field whatever follows
// it in the pattern; "?" matches any one character, or nothing once the
// name's field has ended.
bool fieldMatches(const std::string& pattern, const std::string& field) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char p = pattern[i];
    if (p == '*') return true;
    if (i >= field.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && std::toupper(static_cast<unsigned char>(p)) != std::toupper(static_cast<unsigned char>(field[i])))
      return false;
  }
  return i >= field.size();
}

}  // namespace

NameParts splitName(const std::string& name) {
  if (name == "." || name == "..") return {name, "", false};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, "", false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// A pattern without a dot matches only names without an extension, so "*"
// finds names without a dot and "*.*" finds every name.
bool wildcardMatches(const std::string& pattern, const std::string& name) {
  const NameParts p = splitName(pattern);
  const NameParts n = splitName(name);
  if (!fieldMatches(p.base, n.base)) return false;
  if (!p.hasDot) return n.extension.empty();
  return fieldMatches(p.extension, n.extension);
}

}  // namespace host::detail
