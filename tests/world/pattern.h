// DOS 8.3 names: the 11-character directory form, wildcard matching and
// case-insensitive comparison.
#pragma once

#include <string>

namespace world {

// Upper-cases the letters a to z, as DOS does for names.
std::string upperName(const std::string& name);
bool sameName(const std::string& a, const std::string& b);

// The 11-character form of a pattern: name field of 8 and extension field
// of 3, "*" filling the rest of its field with "?", blanks padding, and
// characters beyond a field's width dropped.
std::string patternForm(const std::string& pattern);
// The 11-character form of an entry name ("." and ".." kept as they are).
std::string entryForm(const std::string& name);
// "?" in the pattern form matches any character, blanks included.
bool formMatches(const std::string& patternForm, const std::string& entryForm);
bool hasWildcards(const std::string& name);
// Splits "D:\\DIR\\*.EXE" into its directory part ("D:\\DIR\\", "D:" or "")
// and its last element.
void splitPattern(const std::string& pattern, std::string* dir, std::string* leaf);

}  // namespace world
