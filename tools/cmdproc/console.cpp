// Writing to the interpreter's standard output and standard error.
#include "console.h"

#include "platform/dos.h"

namespace cmdproc {

namespace {

bool writeAll(dos::Handle handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t left = bytes.size() - done;
    uint16_t count = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
    uint16_t written = 0;
    if (dos::writeHandle(handle, bytes.data() + done, count, &written) != dos::kOk ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool writeLineOut(const std::string& text) { return writeLineTo(dos::kStdOut, text); }

bool writeLineTo(int out, const std::string& text) { return writeAll(static_cast<dos::Handle>(out), text + "\r\n"); }

void complain(const std::string& text) { writeAll(dos::kStdErr, "cmdproc: " + text + "\r\n"); }

}  // namespace cmdproc
