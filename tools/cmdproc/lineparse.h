// Taking one batch line apart as text: the "@" prefix, the redirections
// with their file names, and the command's name and tail. Nothing here
// touches a file, so every rule can be checked on its own.
#pragma once

#include <strings.h>

#include <cstring>
#include <string>

#include "../dostext.h"

namespace cmdproc {

using dostext::dropLeadingBlanks;
using dostext::isBlank;
using dostext::withoutLeadingBlanks;

// A line without its leading blanks and its "@", which keeps the line from
// being shown even while echo is on.
struct LineStart {
  bool quiet;         // the line began with "@"
  std::string text;   // what follows, leading blanks removed
};

inline LineStart splitQuietPrefix(const std::string& line) {
  size_t begin = 0;
  while (begin < line.size() && isBlank(line[begin])) ++begin;
  const bool quiet = begin < line.size() && line[begin] == '@';
  if (quiet) {
    ++begin;
    while (begin < line.size() && isBlank(line[begin])) ++begin;
  }
  return {quiet, line.substr(begin)};
}

enum class RedirectKind { kNone, kOutput, kAppend, kInput };

// One line taken apart: the command without its redirections, and the last
// redirection given for each handle.
struct ParsedLine {
  std::string command;                         // the line with operators and file names cut out
  RedirectKind output = RedirectKind::kNone;   // kOutput, kAppend or kNone
  std::string outputFile;                      // where standard output goes, if anywhere
  bool hasInput = false;                       // standard input is taken from a file
  std::string inputFile;                       // that file
  std::string problem;                         // not empty when the line cannot be carried out
};

struct RedirectOperator {
  const char* text;    // as it stands in the line
  RedirectKind kind;   // what it does
};

// Longest first, so that ">>" is not read as ">" followed by ">".
inline constexpr RedirectOperator kRedirectOperators[] = {
    {">>", RedirectKind::kAppend},
    {">", RedirectKind::kOutput},
    {"<", RedirectKind::kInput},
};

inline const RedirectOperator* redirectOperatorAt(const std::string& line, size_t pos) {
  for (const RedirectOperator& op : kRedirectOperators) {
    if (line.compare(pos, std::strlen(op.text), op.text) == 0) return &op;
  }
  return nullptr;
}

inline bool endsFileName(char c) { return isBlank(c) || c == '>' || c == '<' || c == '|'; }

// Where the next operator or pipe stands from `pos` on, or the line's
// size: a NUL byte in the line is text like any other.
inline size_t nextSpecial(const std::string& line, size_t pos) {
  for (;;) {
    const size_t at = pos + std::strcspn(line.c_str() + pos, "|<>");
    if (at >= line.size()) return line.size();
    if (line[at] != '\0') return at;
    pos = at + 1;
  }
}

// Cuts every redirection and its file name out of the line. The file name
// is the word after the operator, blanks between them allowed. A pipe is
// refused rather than passed to a program as text.
inline ParsedLine parseRedirections(const std::string& line) {
  ParsedLine parsed;
  parsed.command.reserve(line.size());
  size_t pos = 0;
  while (pos < line.size()) {
    // Text up to the next operator or pipe is the command's own.
    const size_t special = nextSpecial(line, pos);
    parsed.command.append(line, pos, special - pos);
    if (special == line.size()) break;
    pos = special;
    if (line[pos] == '|') {
      parsed.problem = "pipes are not supported";
      return parsed;
    }
    const RedirectOperator* op = redirectOperatorAt(line, pos);
    pos += std::strlen(op->text);
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const size_t fileStart = pos;
    while (pos < line.size() && !endsFileName(line[pos])) ++pos;
    std::string file = line.substr(fileStart, pos - fileStart);
    if (file.empty()) {
      parsed.problem = std::string("no file name after ") + op->text;
      return parsed;
    }
    if (op->kind == RedirectKind::kInput) {
      parsed.hasInput = true;
      parsed.inputFile = std::move(file);
    } else {
      parsed.output = op->kind;
      parsed.outputFile = std::move(file);
    }
  }
  return parsed;
}

// The command's name (up to the first blank) and its tail, which keeps the
// blank in front as a DOS command tail does.
struct CommandWords {
  std::string name;
  std::string tail;
};

inline CommandWords splitCommand(const std::string& command) {
  size_t end = 0;
  while (end < command.size() && !isBlank(command[end])) ++end;
  return {command.substr(0, end), command.substr(end)};
}

// Whether `command` is the builtin `name` (any case), which ends at the end
// of the text, a blank or, when `dotEndsName`, a dot ("echo." is echo).
// `rest`, unless null, receives what follows the name, the separator
// included.
inline bool isBuiltinCommand(const std::string& command, const char* name, bool dotEndsName,
                             std::string* rest) {
  size_t length = std::strlen(name);
  if (command.size() < length || strncasecmp(command.c_str(), name, length) != 0) return false;
  if (command.size() > length && !isBlank(command[length]) &&
      !(dotEndsName && command[length] == '.')) {
    return false;
  }
  if (rest != nullptr) *rest = command.substr(length);
  return true;
}

// The batch file that the command tail " /c FILE" names, or "" when the
// tail is not of that form.
inline std::string batchFileOf(const std::string& tail) {
  std::string rest = withoutLeadingBlanks(tail);
  if (rest.size() < 2 || rest[0] != '/' || (rest[1] != 'c' && rest[1] != 'C')) return "";
  rest = rest.substr(2);
  if (!rest.empty() && !isBlank(rest[0])) return "";
  return dostext::withoutBlanksAround(rest);
}

}  // namespace cmdproc
