// Printable names for the cases of a parameterised test: the case's number,
// then the letters and digits of a text that tells the case apart, each run
// of other bytes as one "_". Test names then stay the same from build to
// build and can be selected.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace testnames {

inline std::string caseName(size_t index, const std::string& text) {
  std::string out = std::to_string(index);
  bool gap = true;
  for (unsigned char c : text) {
    if (std::isalnum(c) == 0) {
      gap = true;
      continue;
    }
    if (gap) out += '_';
    out += static_cast<char>(c);
    gap = false;
  }
  return out;
}

}  // namespace testnames
