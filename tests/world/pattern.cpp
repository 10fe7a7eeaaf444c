// DOS 8.3 name forms and wildcard matching.
#include "pattern.h"

namespace world {
namespace {

// Turns names and patterns into upper-cased, blank-padded 11-character forms, so that wildcard
// matching becomes a comparison position by position. A caller splits a path with splitPattern,
// passes the leaf through patternForm and an entry name through entryForm, and hands both results
// to formMatches. sameName compares whole names instead and gives wildcards no meaning.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Fills one field of `width` from `text` starting at `pos`, up to a '.' or
// the end; returns the position after what was read.
size_t fillField(const std::string& text, size_t pos, size_t width, bool wildcards,
                 std::string* field) {
  std::string out;
  while (pos < text.size() && text[pos] != '.') {
    char c = upper(text[pos++]);
    if (wildcards && c == '*') {
      while (out.size() < width) out += '?';
      continue;
    }
    if (out.size() < width) out += c;
  }
  while (out.size() < width) out += ' ';
  *field += out;
  return pos;
}

std::string form(const std::string& text, bool wildcards) {
  // Both names start with the dot that ends a field, so without this line each would come out as
  // 11 blanks.
  if (text == "." || text == "..") return text + std::string(11 - text.size(), ' ');
  std::string out;
  size_t pos = fillField(text, 0, 8, wildcards, &out);
  if (pos < text.size()) ++pos;  // the dot
  fillField(text, pos, 3, wildcards, &out);
  return out;
}

}  // namespace

std::string upperName(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = upper(c);
  return out;
}

bool sameName(const std::string& a, const std::string& b) { return upperName(a) == upperName(b); }

std::string patternForm(const std::string& pattern) { return form(pattern, true); }

std::string entryForm(const std::string& name) { return form(name, false); }

bool formMatches(const std::string& patternForm, const std::string& entryForm) {
  if (patternForm.size() != entryForm.size()) return false;
  for (size_t i = 0; i < patternForm.size(); ++i)
    if (patternForm[i] != '?' && patternForm[i] != entryForm[i]) return false;
  return true;
}

void splitPattern(const std::string& pattern, std::string* dir, std::string* leaf) {
  size_t split = pattern.find_last_of("\\/");
  // With no slash, a drive prefix still counts as the directory part: D:*.EXE splits into D: and
  // *.EXE.
  if (split == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  *dir = split == std::string::npos ? "" : pattern.substr(0, split + 1);
  *leaf = split == std::string::npos ? pattern : pattern.substr(split + 1);
}

bool hasWildcards(const std::string& name) {
  return name.find_first_of("?*") != std::string::npos;
}

}  // namespace world
