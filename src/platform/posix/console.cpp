// Console: the tone, the wait, a key press from the terminal itself, and
// the spinner glyphs on a UTF-8 terminal.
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

constexpr unsigned char kGlyphTheta = 0xE9;      // code page 437 character 233
constexpr unsigned char kGlyphInfinity = 0xEC;   // code page 437 character 236
constexpr int kSequenceGapMs = 50;               // bytes of one key arrive closer than this

// The terminal that readKey has made raw, so a break can put it back.
struct RawTerminal {
  volatile sig_atomic_t active = 0;   // termios below must be restored
  int fd = -1;                        // the terminal's descriptor
  struct termios saved {};            // its settings before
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

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes as a UTF-8 terminal shows the two glyphs; a byte that begins a
// real UTF-8 sequence (a name's character) is left alone.
std::string translated(const unsigned char* bytes, uint16_t count) {
  std::string out;
  for (uint16_t i = 0; i < count; ++i) {
    const unsigned char c = bytes[i];
    const bool sequence = i + 2 < count && isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2]);
    if (c == kGlyphTheta && !sequence) out += "\xCE\x98";          // Θ
    else if (c == kGlyphInfinity && !sequence) out += "\xE2\x88\x9E";  // ∞
    else out += static_cast<char>(c);
  }
  return out;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads what is left of one key's bytes (an escape sequence, a UTF-8 character).
void drainKey(int fd) {
  struct pollfd wait {fd, POLLIN, 0};
  unsigned char rest[32];
  while (poll(&wait, 1, kSequenceGapMs) > 0) {
    if (read(fd, rest, sizeof rest) <= 0) break;
  }
}

}  // namespace

bool writeConsole(dos::Handle handle, const void* buffer, uint16_t count, uint16_t* written,
                  dos::DosError* error) {
  if (handle != dos::kStdOut || !isatty(handle) || !utf8Locale()) return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (std::memchr(bytes, kGlyphTheta, count) == nullptr && std::memchr(bytes, kGlyphInfinity, count) == nullptr)
    return false;
  if (writeAll(handle, translated(bytes, count))) {
    *written = count;
    *error = dos::kOk;
  } else {
    *written = 0;
    *error = fromErrno(errno);
  }
  return true;
}

void restoreTerminal() {
  if (raw.active) tcsetattr(raw.fd, TCSANOW, &raw.saved);
}

}  // namespace host::detail

namespace dos {

void sound(uint16_t) {
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t ignored = write(fd, "\a", 1);
  (void)ignored;
  close(fd);
}

void noSound() {}

void delayMs(uint16_t ms) {
  struct timespec left {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

uint8_t readKey() {
  using host::detail::raw;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return '\r';
  struct termios settings;
  if (tcgetattr(fd, &settings) != 0) {
    close(fd);
    return '\r';
  }
  raw.fd = fd;
  raw.saved = settings;
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));   // Ctrl-C still breaks
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  raw.active = 1;
  tcsetattr(fd, TCSANOW, &settings);
  unsigned char key = '\r';
  ssize_t n;
  do n = read(fd, &key, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1 && (key == 0x1B || key >= 0x80)) host::detail::drainKey(fd);
  tcsetattr(fd, TCSANOW, &raw.saved);
  raw.active = 0;
  close(fd);
  return key;
}

}  // namespace dos
