// Console: the tone, the wait, a key press from the terminal itself, and
// code page 437 glyphs on a UTF-8 terminal.
// Assumes a POSIX host with termios, /dev/tty as the controlling terminal
// and the locale variables (LC_ALL, LC_CTYPE, LANG) naming the terminal's
// character set.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host::detail {
namespace {

constexpr int kSequenceGapMs = 50;               // bytes of one key arrive closer than this

// The Unicode characters of code page 437's upper half, 0x80 to 0xFF.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The terminal that readKey has made raw, so a break or a stop can put it
// back and a continue can make it raw again.
struct RawTerminal {
  volatile sig_atomic_t active = 0;   // termios below must be restored
  int fd = -1;                        // the terminal's descriptor
  struct termios saved {};            // its settings before
  struct termios keyMode {};          // its settings while a key is awaited
};

RawTerminal raw;

// The first of LC_ALL, LC_CTYPE and LANG that is set decides, as it does for
// the terminal's own programs.
bool utf8Locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    std::string upper;
    for (const char* c = value; *c != '\0'; ++c)
      if (*c != '-') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return upper.find("UTF8") != std::string::npos;
  }
  return false;
}

// Whether a glyph written to the handle is shown as UTF-8. Whether a
// standard handle is a terminal is asked once a run, since the program's
// own standard handles do not change while it runs.
bool showsUtf8(int handle) {
  static signed char terminal[3] = {-1, -1, -1};
  if (!utf8Locale()) return false;
  if (handle < 0 || handle > 2) return isatty(handle);
  if (terminal[handle] < 0) terminal[handle] = isatty(handle) ? 1 : 0;
  return terminal[handle] == 1;
}

// The glyph as a UTF-8 terminal shows it; the lower half is ASCII as it is.
std::string utf8Form(uint8_t glyph) {
  if (glyph < 0x80) return std::string(1, static_cast<char>(glyph));
  const char16_t code = kUpperHalf[glyph - 0x80];
  std::string out;
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

// Reads what is left of one key's bytes (an escape sequence, a UTF-8 character).
void drainKey(int fd) {
  struct pollfd wait {fd, POLLIN, 0};
  unsigned char rest[32];
  for (;;) {
    const int ready = poll(&wait, 1, kSequenceGapMs);
    if (ready < 0 && errno == EINTR) continue;   // a stop and continue between two bytes
    if (ready <= 0 || read(fd, rest, sizeof rest) <= 0) break;
  }
}

// While the terminal changes between its two modes, a stop or a continue
// waits: either would otherwise find the mode half changed.
sigset_t stopAndContinue() {
  sigset_t jobSignals;
  sigemptyset(&jobSignals);
  sigaddset(&jobSignals, SIGTSTP);
  sigaddset(&jobSignals, SIGCONT);
  return jobSignals;
}

}  // namespace

void restoreTerminal() {
  if (raw.active) tcsetattr(raw.fd, TCSANOW, &raw.saved);
}

void resumeKeyMode() {
  if (raw.active) tcsetattr(raw.fd, TCSANOW, &raw.keyMode);
}

}  // namespace host::detail

namespace dos {

// The bell rings only where standard output is a terminal: a run whose
// output goes to a file or a pipe is not being watched.
void sound(uint16_t) {
  if (!isatty(STDOUT_FILENO)) return;
  host::writeHeldConsole();
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t ignored = write(fd, "\a", 1);
  (void)ignored;
  close(fd);
}

void noSound() {}

DosError writeGlyph(Handle handle, uint8_t glyph) {
  using namespace host::detail;
  const std::string shown =
      showsUtf8(handle) ? utf8Form(glyph) : std::string(1, static_cast<char>(glyph));
  // The one handle writer, so a terminal left non-blocking is waited on
  // here as everywhere.
  uint16_t written = 0;
  const DosError error = writeHandle(handle, shown.data(), static_cast<uint16_t>(shown.size()), &written);
  if (error != kOk) return error;
  return written == shown.size() ? kOk : kDiskFull;
}

void delayMs(uint16_t ms) {
  host::writeHeldConsole();
  struct timespec left {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

uint8_t readKey() {
  using host::detail::raw;
  host::writeHeldConsole();
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return '\r';
  struct termios settings;
  if (tcgetattr(fd, &settings) != 0) {
    close(fd);
    return '\r';
  }
  {
    const host::detail::SignalsHeldOff change(host::detail::stopAndContinue());
    raw.fd = fd;
    raw.saved = settings;
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));   // Ctrl-C and Ctrl-Z still work
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    raw.keyMode = settings;
    raw.active = 1;
    tcsetattr(fd, TCSANOW, &settings);
  }
  unsigned char key = '\r';
  ssize_t n;
  do n = read(fd, &key, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1 && (key == 0x1B || key >= 0x80)) host::detail::drainKey(fd);
  {
    const host::detail::SignalsHeldOff change(host::detail::stopAndContinue());
    tcsetattr(fd, TCSANOW, &raw.saved);
    raw.active = 0;
  }
  close(fd);
  return key;
}

}  // namespace dos
