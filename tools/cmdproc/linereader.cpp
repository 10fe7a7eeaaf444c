// Reading a batch file line by line.
#include "linereader.h"

namespace cmdproc {

namespace {
constexpr char kEndOfFile = 0x1A;
}

bool LineReader::refill() {
  if (used_ < filled_) return true;
  if (ended_) return false;
  uint16_t got = 0;
  error_ = dos::readHandle(handle_, buffer_, sizeof buffer_, &got);
  used_ = 0;
  filled_ = error_ == dos::kOk ? got : 0;
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

bool LineReader::next(std::string* line) {
  line->clear();
  bool any = false;
  while (refill()) {
    char c = buffer_[used_++];
    if (c == kEndOfFile) {
      ended_ = true;
      filled_ = used_ = 0;
      break;
    }
    any = true;
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

}  // namespace cmdproc
