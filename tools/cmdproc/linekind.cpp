// What a batch line is to reading ahead, from its text alone.
#include "linekind.h"

#include "lineparse.h"

namespace cmdproc {

namespace {

// The commands that matter here, named as the interpreter's own commands
// are matched (builtins.cpp): any other command is a barrier.
bool isRemark(const std::string& command, std::string* rest) {
  return isBuiltinCommand(command, "rem", true, rest);
}
bool isEcho(const std::string& command, std::string* rest) { return isBuiltinCommand(command, "echo", true, rest); }
bool isCheck(const std::string& command, std::string* rest) {
  return isBuiltinCommand(command, "chkdsk", false, rest);
}

}  // namespace

LineKind kindOfLine(const std::string& line, const LineFacts& facts, std::string* checkTail) {
  const LineStart start = splitQuietPrefix(line);
  if (start.text.empty()) return LineKind::kPassive;
  std::string rest;
  // A remark's redirections are text of its own: it opens nothing.
  if (isRemark(start.text, nullptr)) return LineKind::kPassive;
  ParsedLine parsed = parseRedirections(start.text);
  if (!parsed.problem.empty() || parsed.hasInput) return LineKind::kBarrier;
  std::string command = std::move(parsed.command);
  dropLeadingBlanks(&command);
  const bool toListing = parsed.output == RedirectKind::kAppend && !facts.keptName.empty() &&
                         parsed.outputFile == facts.keptName && !facts.keptIsBatch;
  if (isCheck(command, &rest)) {
    if (!toListing) return LineKind::kBarrier;
    *checkTail = std::move(rest);
    return LineKind::kCheck;
  }
  const bool toScreen = parsed.output == RedirectKind::kNone && facts.screenIsPassive;
  return isEcho(command, nullptr) && (toListing || toScreen) ? LineKind::kPassive : LineKind::kBarrier;
}

}  // namespace cmdproc
