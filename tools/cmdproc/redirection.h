// Redirection of a command's standard input and output: taking the
// operators and their file names out of a line, and pointing the standard
// handles at those files around the command.
#pragma once

#include <string>

namespace cmdproc {

enum class RedirectKind { kNone, kOutput, kAppend, kInput };

// One line taken apart: the command without its redirections, and the last
// redirection given for each handle.
struct ParsedLine {
  std::string command;        // the line with operators and file names cut out
  RedirectKind output = RedirectKind::kNone;   // kOutput, kAppend or kNone
  std::string outputFile;
  bool hasInput = false;
  std::string inputFile;
  std::string problem;        // not empty when the line cannot be carried out
};

ParsedLine parseRedirections(const std::string& line);

// The standard handles as they were before a command's redirections; put
// back by restore().
class Redirection {
 public:
  // Opens the files of `parsed` and points standard input and output at
  // them. False, after a message, when a file cannot be opened; nothing is
  // changed then.
  bool apply(const ParsedLine& parsed);
  void restore();
  ~Redirection() { restore(); }

 private:
  int savedOut_ = -1;   // copy of the standard output in force before
  int savedIn_ = -1;    // copy of the standard input in force before
};

}  // namespace cmdproc
