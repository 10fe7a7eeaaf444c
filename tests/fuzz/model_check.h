// How a fuzz target reports that the code and its model disagree: what was
// compared, the input and both sides on standard error, then an abort, which
// libFuzzer keeps as a crashing input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

// The bytes as printable text, anything else as \xHH.
inline std::string printable(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

inline void expectEqual(const char* what, const std::string& input, const std::string& got,
                        const std::string& expected) {
  if (got == expected) return;
  std::fprintf(stderr, "%s disagrees with the model\n  input:    \"%s\"\n  got:      \"%s\"\n  expected: \"%s\"\n",
               what, printable(input).c_str(), printable(got).c_str(), printable(expected).c_str());
  std::abort();
}

inline void expectEqual(const char* what, const std::string& input, long long got, long long expected) {
  expectEqual(what, input, std::to_string(got), std::to_string(expected));
}

inline void expectTrue(const char* what, const std::string& input, bool holds) {
  expectEqual(what, input, holds ? "holds" : "does not hold", "holds");
}

}  // namespace fuzzcheck
