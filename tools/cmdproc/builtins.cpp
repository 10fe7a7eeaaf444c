// The commands the interpreter carries out itself: echo and rem.
#include "builtins.h"

#include <strings.h>

#include "console.h"

namespace cmdproc {

namespace {

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool sameWord(const std::string& text, const char* word) {
  return strcasecmp(text.c_str(), word) == 0;
}

// "echo." writes an empty line (or the text after the dot); "echo off" and
// "echo on" switch the showing of lines; "echo" alone tells which is in
// force; anything else is written as it stands after the one separator.
int runEcho(Interpreter& interpreter, const std::string& rest) {
  std::string text = rest.empty() ? rest : rest.substr(1);
  bool ok = true;
  if (!rest.empty() && rest[0] == '.') {
    ok = writeLineOut(text);
  } else if (trimmed(text).empty()) {
    ok = writeLineOut(interpreter.echoOn ? "ECHO is on" : "ECHO is off");
  } else if (sameWord(trimmed(text), "off")) {
    interpreter.echoOn = false;
  } else if (sameWord(trimmed(text), "on")) {
    interpreter.echoOn = true;
  } else {
    ok = writeLineOut(text);
  }
  if (!ok) complain("echo: cannot write to standard output");
  return ok ? 0 : 1;
}

int runRem(Interpreter&, const std::string&) { return 0; }

const Builtin kBuiltins[] = {
    {"echo", runEcho},
    {"rem", runRem},
};

}  // namespace

const Builtin* findBuiltin(const std::string& command, std::string* rest) {
  for (const Builtin& builtin : kBuiltins) {
    size_t length = std::char_traits<char>::length(builtin.name);
    if (command.size() < length || strncasecmp(command.c_str(), builtin.name, length) != 0) {
      continue;
    }
    char after = command.size() > length ? command[length] : '\0';
    if (after == '\0' || after == ' ' || after == '\t' || after == '.') {
      *rest = command.substr(length);
      return &builtin;
    }
  }
  return nullptr;
}

}  // namespace cmdproc
