// Reading ahead: across a run of consecutive lines that do nothing but
// check a directory into the kept listing or echo, the next directories are
// checked on worker threads, and each check is written, in order, when its
// own line comes. Any other line is a barrier: nothing after it is checked
// before it has run. A check carried out more than 50 ms before its turn,
// or one of the directory that holds the listing or the file that the
// interpreter's own output or errors go to, is carried out again at its
// turn, so what a line reports is never older than that; so is one whose
// report is larger than a check ahead keeps (tools/chkdsk/output.cpp).
#pragma once

#include <string>

#include "linereader.h"

namespace cmdproc {

// The lines of one batch file, with the checks among the next ones carried
// out ahead while it is the outermost batch file running.
class LineSource {
 public:
  explicit LineSource(LineReader& reader, bool outermost);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line, as LineReader::next gives it.
  bool next(std::string* line);

 private:
  LineReader& reader_;
  bool active_;   // this source reads ahead
};

// The check that the line now running asks for, with the command tail
// `tail`: when it was carried out ahead, it is written to `out` as the
// check itself would have written it, `*status` is its status, and the
// result is true; false when the caller must check now.
bool replayCheckAhead(const std::string& tail, int out, int* status);

}  // namespace cmdproc
