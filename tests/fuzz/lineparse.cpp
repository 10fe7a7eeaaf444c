// Fuzz target: the interpreter's taking apart of a batch line. The input is
// one line; the "@" prefix, the redirections, the command's name and tail,
// the builtin match and the "/c FILE" tail must be what plain models give,
// the redirections being read with a regular expression.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "../../tools/cmdproc/lineparse.h"
#include "model_check.h"

namespace {

const char kBlanks[] = " \t";
constexpr size_t kLongestLine = 1024;

std::string withoutLeading(const std::string& text) {
  const size_t begin = text.find_first_not_of(kBlanks);
  return begin == std::string::npos ? "" : text.substr(begin);
}

void checkQuietPrefix(const std::string& line) {
  const std::string text = withoutLeading(line);
  const bool quiet = !text.empty() && text[0] == '@';
  const cmdproc::LineStart got = cmdproc::splitQuietPrefix(line);
  fuzzcheck::expectEqual("the quiet flag", line, got.quiet, quiet);
  fuzzcheck::expectEqual("the text after \"@\"", line, got.text, quiet ? withoutLeading(text.substr(1)) : text);
}

// A redirection is an operator (">>" before ">"), blanks, then the file name:
// the bytes up to a blank or another operator. A "|" outside a file name
// refuses the line, as does an operator without a name; the first fault in
// the line is the one reported.
void checkRedirections(const std::string& line) {
  static const std::regex kRedirection("(>>|>|<)[ \\t]*([^ \\t<>|]*)");
  std::string command, problem, outputFile, inputFile;
  cmdproc::RedirectKind output = cmdproc::RedirectKind::kNone;
  bool hasInput = false;
  auto plainText = [&](const std::string& text) {
    if (!problem.empty()) return;
    if (text.find('|') != std::string::npos) problem = "pipes are not supported";
    else command += text;
  };
  size_t pos = 0;
  for (std::sregex_iterator it(line.begin(), line.end(), kRedirection), end; it != end && problem.empty(); ++it) {
    const std::smatch& m = *it;
    plainText(line.substr(pos, static_cast<size_t>(m.position(0)) - pos));
    pos = static_cast<size_t>(m.position(0) + m.length(0));
    if (!problem.empty()) break;
    if (m[2].length() == 0) {
      problem = "no file name after " + m[1].str();
    } else if (m[1] == "<") {
      hasInput = true;
      inputFile = m[2];
    } else {
      output = m[1] == ">>" ? cmdproc::RedirectKind::kAppend : cmdproc::RedirectKind::kOutput;
      outputFile = m[2];
    }
  }
  plainText(line.substr(std::min(pos, line.size())));

  const cmdproc::ParsedLine got = cmdproc::parseRedirections(line);
  fuzzcheck::expectEqual("the refusal", line, got.problem, problem);
  if (!problem.empty()) return;
  fuzzcheck::expectEqual("the command", line, got.command, command);
  fuzzcheck::expectEqual("the output kind", line, static_cast<int>(got.output), static_cast<int>(output));
  fuzzcheck::expectEqual("the output file", line, got.outputFile, outputFile);
  fuzzcheck::expectEqual("the input flag", line, got.hasInput, hasInput);
  fuzzcheck::expectEqual("the input file", line, got.inputFile, inputFile);
}

void checkCommandWords(const std::string& command) {
  const size_t end = std::min(command.find_first_of(kBlanks), command.size());
  const cmdproc::CommandWords got = cmdproc::splitCommand(command);
  fuzzcheck::expectEqual("the command name", command, got.name, command.substr(0, end));
  fuzzcheck::expectEqual("the command tail", command, got.tail, command.substr(end));
  fuzzcheck::expectEqual("name and tail", command, got.name + got.tail, command);
}

// The builtin's name in any case (the names are all letters), then the
// end, a blank, a tab or, where a dot may end the name, a dot.
bool modelBuiltin(const std::string& command, const std::string& name, bool dotEndsName) {
  if (command.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if ((command[i] | 0x20) != name[i]) return false;
  if (command.size() == name.size()) return true;
  const char next = command[name.size()];
  return next == ' ' || next == '\t' || (dotEndsName && next == '.');
}

void checkBuiltin(const std::string& command) {
  for (const char* name : {"echo", "rem", "chkdsk"}) {
    for (bool dotEndsName : {true, false}) {
      const bool matches = modelBuiltin(command, name, dotEndsName);
      std::string rest = "unchanged";
      fuzzcheck::expectEqual(name, command, cmdproc::isBuiltinCommand(command, name, dotEndsName, &rest), matches);
      if (matches) fuzzcheck::expectEqual("what follows the builtin", command, rest, command.substr(std::strlen(name)));
    }
  }
}

// Blanks, "/c" or "/C", then the end or a blank; the file is the rest
// without blanks around it.
void checkBatchFile(const std::string& tail) {
  static const std::regex kCommandTail("[ \\t]*/[cC](?:[ \\t]([\\s\\S]*))?");
  std::smatch m;
  std::string expected;
  if (std::regex_match(tail, m, kCommandTail)) {
    const std::string rest = m[1].str();
    const size_t first = rest.find_first_not_of(kBlanks);
    const size_t last = rest.find_last_not_of(kBlanks);
    expected = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
  }
  fuzzcheck::expectEqual("the batch file of \"/c\"", tail, cmdproc::batchFileOf(tail), expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The regular expressions recurse once per byte; longer lines than a
  // command file holds would exhaust the stack of the model, not the code.
  if (size > kLongestLine) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  checkQuietPrefix(line);
  checkRedirections(line);
  checkCommandWords(line);
  checkBuiltin(line);
  checkBatchFile(line);
  return 0;
}
