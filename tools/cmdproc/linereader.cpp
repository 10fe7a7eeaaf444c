// Reading a batch file line by line.
#include "linereader.h"

#include <cstring>

namespace cmdproc {

namespace {
// Lines are cut from a buffer that is refilled only once all its bytes are taken, so a line may be
// pieced together over several reads.
constexpr char kEndOfFile = 0x1A;
}

bool LineReader::refill() {
  if (used_ < filled_) return true;
  if (ended_) return false;
  uint16_t got = 0;
  error_ = dos::readHandle(handle_, buffer_, sizeof buffer_, &got);
  used_ = 0;
  filled_ = error_ == dos::kOk ? got : 0;
  // An error and a read of zero bytes both end the file for good; no later call reads again.
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

bool LineReader::next(std::string* line) {
  line->clear();
  bool any = false;
  while (refill()) {
    // The rest of the line in the buffer, up to its LF or a Ctrl-Z.
    const char* start = buffer_ + used_;
    const size_t left = filled_ - used_;
    const char* stop = static_cast<const char*>(std::memchr(start, '\n', left));
    // Searched only up to the LF, so a Ctrl-Z in a later line does not cut this one short.
    const char* eof = static_cast<const char*>(std::memchr(start, kEndOfFile, stop ? stop - start : left));
    if (eof != nullptr) {
      if (eof > start) any = true;
      line->append(start, eof);
      ended_ = true;
      filled_ = used_ = 0;
      break;
    }
    any = true;
    if (stop != nullptr) {
      line->append(start, stop);
      used_ = static_cast<uint16_t>(used_ + (stop - start) + 1);
      // Tested on the joined line, so a CR that ended the previous buffer is dropped too.
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->append(start, left);
    used_ = filled_;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

}  // namespace cmdproc
