// The console on the host: glyphs on a UTF-8 terminal and bytes as they are, the key
// press from the controlling terminal, and the bell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "hosttree.h"
#include "platform/dos.h"

namespace {

// A pseudo-terminal whose far end the test reads and writes.
struct Terminal {
  int master = -1;
  std::string slaveName;

  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slaveName = ptsname(master);
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }

  // What the program side wrote, waiting up to `ms` for the first byte.
  std::string drain(int ms = 500) {
    std::string out;
    struct pollfd wait {master, POLLIN, 0};
    while (poll(&wait, 1, out.empty() ? ms : 50) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
};

// Standard output on the terminal, in raw mode so bytes pass unchanged.
class ConsoleOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(terminal.slaveName.empty());
    slave = open(terminal.slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios settings;
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    savedOut = dup(1);
    dup2(slave, 1);
    host::standardHandlesMoved();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  }
  void TearDown() override {
    dup2(savedOut, 1);
    host::standardHandlesMoved();
    close(savedOut);
    close(slave);
  }

  std::string shown(dos::Handle handle, const std::string& bytes) {
    uint16_t written = 0;
    EXPECT_EQ(dos::writeHandle(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &written), dos::kOk);
    EXPECT_EQ(written, bytes.size()) << "the count is of the bytes given";
    return terminal.drain();
  }
  std::string glyph(dos::Handle handle, uint8_t code) {
    EXPECT_EQ(dos::writeGlyph(handle, code), dos::kOk);
    return terminal.drain();
  }

  posixtest::SavedVariables locale{"LC_ALL", "LC_CTYPE", "LANG"};
  Terminal terminal;
  int slave = -1;
  int savedOut = -1;
};

TEST_F(ConsoleOutput, GlyphsOnAUtf8Terminal) {
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(glyph(dos::kStdOut, 0xE9), "\u0398");
  EXPECT_EQ(glyph(dos::kStdOut, 0xEC), "\u221E");
  EXPECT_EQ(glyph(dos::kStdOut, 0xB0), "\u2591");
  EXPECT_EQ(glyph(dos::kStdOut, 0x80), "\u00C7");
  EXPECT_EQ(glyph(dos::kStdOut, 'x'), "x");
  EXPECT_EQ(glyph(static_cast<dos::Handle>(slave), 0xE9), "\u0398") << "any terminal handle";
}

// Whatever the locale, bytes written reach the terminal as they are: only
// a glyph is ever shown in another form.
TEST_F(ConsoleOutput, BytesAreNeverTranslated) {
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  for (const char* lang : {"en_US.UTF-8", "C"}) {
    setenv("LANG", lang, 1);
    EXPECT_EQ(shown(dos::kStdOut, every), every) << lang;
    EXPECT_EQ(shown(dos::kStdOut, "\xE9\xEC"), "\xE9\xEC") << lang;
  }
}

TEST_F(ConsoleOutput, GlyphsAsBytesElsewhere) {
  struct Case {
    const char* variable;
    const char* value;
  };
  const Case cases[] = {{"LANG", "C"}, {"LC_ALL", "POSIX"}, {"LANG", ""}};
  for (const Case& c : cases) {
    setenv(c.variable, c.value, 1);
    EXPECT_EQ(glyph(dos::kStdOut, 0xE9), "\xE9") << c.variable << "=" << c.value;
  }
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(glyph(dos::kStdOut, 0xE9), "\xE9") << "LC_ALL decides over LANG";

  unsetenv("LC_ALL");
  const std::string file = "/tmp/veldin-glyph-" + std::to_string(getpid());
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos::writeGlyph(static_cast<dos::Handle>(fd), 0xEC), dos::kOk);
  char back[4] = {};
  EXPECT_EQ(pread(fd, back, sizeof back, 0), 1) << "a file gets the byte";
  EXPECT_EQ(back[0], '\xEC');
  close(fd);
  unlink(file.c_str());
}

// Runs `body` in a child whose controlling terminal is the pseudo-terminal;
// returns what the child reports through its exit status.
template <typename Body>
int withControllingTerminal(Terminal& terminal, Body body) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int fd = open(terminal.slaveName.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(200);
    _exit(body(fd));
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the program side has put the terminal in raw mode.
bool waitForRawMode(const Terminal& terminal) {
  const int slave = open(terminal.slaveName.c_str(), O_RDWR | O_NOCTTY);
  bool raw = false;
  for (int tries = 0; tries < 500 && !raw; ++tries) {
    struct termios settings;
    raw = tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ICANON) == 0;
    if (!raw) usleep(10000);
  }
  close(slave);
  return raw;
}

TEST(ConsoleKeys, AnEscapeSequenceIsOneKeyPress) {
  Terminal terminal;
  ASSERT_FALSE(terminal.slaveName.empty());
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = withControllingTerminal(terminal, [&](int fd) {
    for (int press = 0; press < 2; ++press) {
      const uint8_t key = dos::readKey();
      (void)!write(report[1], &key, 1);
    }
    struct termios after;
    tcgetattr(fd, &after);
    return (after.c_lflag & ICANON) && (after.c_lflag & ECHO) ? 0 : 1;
  });
  close(report[1]);
  uint8_t keys[2] = {};
  ASSERT_TRUE(waitForRawMode(terminal));
  ASSERT_EQ(write(terminal.master, "\x1b[A", 3), 3);   // cursor up
  EXPECT_EQ(read(report[0], &keys[0], 1), 1);
  ASSERT_EQ(write(terminal.master, "x", 1), 1);
  EXPECT_EQ(read(report[0], &keys[1], 1), 1);
  close(report[0]);
  EXPECT_EQ(waitFor(child), 0) << "the terminal is put back as it was";
  EXPECT_EQ(keys[0], 0x1B);
  EXPECT_EQ(keys[1], 'x') << "nothing of the sequence is left behind";
}

TEST(ConsoleKeys, NoTerminalNoWait) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();   // no controlling terminal from here on
    _exit(dos::readKey());
  }
  EXPECT_EQ(waitFor(child), 0x0D);
}

// The bell rings on the controlling terminal, and only while standard
// output is a terminal: output into a file or a pipe is not being watched.
TEST(ConsoleTone, ABellOnTheControllingTerminalWhereStandardOutputIsOne) {
  struct Case {
    const char* output;   // where standard output goes; empty: the terminal
    const char* heard;
  };
  for (const Case& c : {Case{"", "\a"}, Case{"/dev/null", ""}, Case{"pipe", ""}}) {
    SCOPED_TRACE(c.output[0] == '\0' ? "the terminal" : c.output);
    Terminal terminal;
    ASSERT_FALSE(terminal.slaveName.empty());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = withControllingTerminal(terminal, [&](int fd) {
      const std::string output = c.output;
      const int target = output.empty() ? fd : output == "pipe" ? pipeFds[1] : open(c.output, O_WRONLY);
      if (target < 0 || dup2(target, 1) < 0) return 1;
      dos::sound(440);
      dos::delayMs(100);
      dos::noSound();
      return 0;
    });
    close(pipeFds[1]);
    EXPECT_EQ(terminal.drain(), c.heard);
    EXPECT_EQ(waitFor(child), 0);
    close(pipeFds[0]);
  }
}

}  // namespace
