// What a batch line is to reading ahead: a check that may be carried out
// before its turn, a line that may be read past, or a barrier that nothing
// after it is read past before it has run. Decided from the line's text and
// the few facts passed in; nothing here touches a file.
#pragma once

#include <string>

namespace cmdproc {

enum class LineKind {
  kCheck,     // a check into the kept listing: carried out ahead
  kPassive,   // an echo to the screen or the listing, a remark, a blank line: changes no file a check reads
  kBarrier,   // anything else
};

// What the kind of a line depends on besides its text.
struct LineFacts {
  std::string keptName;          // the name the kept listing was opened under, "" while none is kept
  bool keptIsBatch = false;      // the kept listing is the batch file itself: appending to it adds lines
  bool screenIsPassive = false;  // an echo to standard output changes no file a check reads
};

// The line's kind; for a check, `checkTail` gets the check's command tail.
LineKind kindOfLine(const std::string& line, const LineFacts& facts, std::string* checkTail);

}  // namespace cmdproc
