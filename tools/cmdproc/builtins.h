// The commands the interpreter carries out itself.
#pragma once

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "interpreter.h"
#include "lineparse.h"

namespace cmdproc {

// Carries out `rest` (what follows the command's name, its separating blank
// or dot included) for the builtin command, its output written to the
// descriptor `out`: the line's standard output, wherever it was redirected.
using BuiltinFunction = int (*)(Interpreter& interpreter, const std::string& rest, int out);

struct Builtin {
  const char* name;          // in lower case; matched in any case
  BuiltinFunction run;       // returns the command's errorlevel
  bool wholeLine;            // the rest of the line is its own text: no
                             // redirection is read from it
  bool dotEndsName;          // a dot ends the name as a blank does
};

// The builtin that the command text starts with, or nullptr. `rest`,
// unless null, receives the text after the name: "echo." is echo with the rest ".",
// while "chkdsk.com" is no builtin but the name of a program.
const Builtin* findBuiltin(const std::string& command, std::string* rest);

// What an echo command asks for, read from what follows "echo".
struct EchoRequest {
  enum Kind { kWrite, kShowState, kOff, kOn } kind;
  std::string text;   // the line to write, for kWrite
};

// "echo." writes the text after the dot, an empty line for "echo." alone;
// "echo off" and "echo on" switch the showing of lines; "echo" alone tells
// which is in force; any other text is written as it stands after the one
// separator, so that blanks after it line texts up.
inline EchoRequest readEcho(const std::string& rest) {
  std::string text = rest.empty() ? rest : rest.substr(1);
  if (!rest.empty() && rest[0] == '.') return {EchoRequest::kWrite, std::move(text)};
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {EchoRequest::kShowState, ""};
  // The word is compared as far as a NUL byte in it, as a C string is.
  const std::string_view word(text.c_str() + begin);
  const size_t length = std::min(word.size(), text.find_last_not_of(" \t") - begin + 1);
  if (length == 3 && strncasecmp(word.data(), "off", 3) == 0) return {EchoRequest::kOff, ""};
  if (length == 2 && strncasecmp(word.data(), "on", 2) == 0) return {EchoRequest::kOn, ""};
  return {EchoRequest::kWrite, std::move(text)};
}

}  // namespace cmdproc
