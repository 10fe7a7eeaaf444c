// Pointing the standard handles at the files that a line's redirections
// name, around the one command that the line carries out.
#pragma once

#include "lineparse.h"

namespace cmdproc {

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
