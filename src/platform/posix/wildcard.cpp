// DOS names split into base and extension, and wildcard matching of them,
// letters in either case.
// Assumes nothing of the host.
#include <cctype>
#include <string>
#include <string_view>

#include "platform/posix/internal.h"

namespace host::detail {
namespace {

// A name's two fields as DOS sees them, pointing into the name.
struct Fields {
  std::string_view base;        // before the last dot
  std::string_view extension;   // after it
  bool hasDot;                  // there is a dot between them
};

// "." and ".." are names without an extension; a leading dot (".profile")
// belongs to the name, not to an extension.
Fields fieldsOf(std::string_view name) {
  if (name == "." || name == "..") return {name, {}, false};
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// One field, DOS rules: "*" matches the rest of the field whatever follows
// it in the pattern; "?" matches any one character, or nothing once the
// name's field has ended.
bool fieldMatches(std::string_view pattern, std::string_view field) {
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

bool matchesEveryName(const std::string& pattern) { return pattern == "*.*"; }

// A pattern without a dot matches only names without an extension, so "*"
// finds names without a dot and "*.*" finds every name.
bool wildcardMatches(const std::string& pattern, const std::string& name) {
  if (matchesEveryName(pattern)) return true;
  const Fields p = fieldsOf(pattern);
  const Fields n = fieldsOf(name);
  if (!fieldMatches(p.base, n.base)) return false;
  if (!p.hasDot) return n.extension.empty();
  return fieldMatches(p.extension, n.extension);
}

}  // namespace host::detail
