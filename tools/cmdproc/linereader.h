// Reading a batch file line by line: a line ends at LF (a CR before it is
// dropped), and a Ctrl-Z ends the file as it does for DOS.
#pragma once

#include <string>

#include "platform/dos.h"

namespace cmdproc {

class LineReader {
 public:
  explicit LineReader(dos::Handle handle) : handle_(handle) {}

  // The next line without its line end; false at the end of the file. A
  // read error ends the file too, and error() then tells so.
  bool next(std::string* line);
  dos::DosError error() const { return error_; }
  dos::Handle handle() const { return handle_; }

 private:
  // Fills the buffer when it is used up; false at the end.
  bool refill();

  dos::Handle handle_;
  char buffer_[32 * 1024];         // a command file of thousands of lines takes few reads
  uint16_t filled_ = 0;            // bytes in the buffer
  uint16_t used_ = 0;              // bytes of them already taken
  bool ended_ = false;             // end of file or Ctrl-Z reached
  dos::DosError error_ = dos::kOk;
};

}  // namespace cmdproc
