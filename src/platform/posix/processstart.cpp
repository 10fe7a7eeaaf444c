// The start and end of a process: the command tail, the standard handles,
// the signal handling and drives set up at start, the own files removed at
// the end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"

namespace host {

detail::ProcessState detail::process;

namespace {

// Standard handles that are closed at start are opened on the null device,
// so that no file the program opens later takes their place.
void fillClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  standardHandlesMoved();
}

}  // namespace

void start(int argc, char** argv) {
  using detail::process;
  fillClosedStandardHandles();
  process = detail::ProcessState{};
  for (int i = 1; i < argc; ++i) {
    if (i > 1) process.commandLine += ' ';
    process.commandLine += argv[i];
  }
  process.programDir = detail::findProgramDir(argc > 0 ? argv[0] : nullptr);
  process.companionDir = detail::findCompanionDir(process.programDir);
  sigaction(SIGINT, nullptr, &process.startInterrupt);
  detail::installStopHandlers();
  detail::installJobControlHandlers();
  detail::startDrives();
  detail::takeHandedFiles();
}

}  // namespace host

namespace dos {

size_t commandLine(char* out, size_t cap) {
  host::detail::copyOut(host::detail::process.commandLine, out, cap);
  return cap == 0 ? 0 : strnlen(out, cap);
}

void terminate(uint8_t code) {
  host::writeGatheredAppends();
  host::writeHeldConsole();
  host::detail::removeOwnFiles();
  _exit(code);
}

}  // namespace dos
