// The checker's report on standard output and its complaints on standard
// error.
#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"

namespace chkdsk {

namespace {

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void report(const std::string& text) {
  if (!writeAll(1, text)) fail("cannot write the report", kWriteFailed);
}

void warn(const std::string& text) { writeAll(2, "chkdsk: " + text + "\r\n"); }

void fail(const std::string& text, int status) {
  warn(text);
  dos::terminate(static_cast<uint8_t>(status));
}

}  // namespace chkdsk
