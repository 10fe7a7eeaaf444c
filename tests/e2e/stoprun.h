// Runs ended from outside: the program on a pseudo-terminal under a stand-in
// for the user's shell, a signal sent to it by its pid at a chosen moment,
// and what is left afterwards: how it ended, what it wrote, the terminal's
// settings and every process of the run still alive. Runs whose reader goes
// away, with what they leave.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

enum class SendWhen {
  kMarkerShown,   // as soon as the output holds the marker
  kKeyAwaited,    // once the output holds the marker and the terminal has
                  // left canonical mode, as a key read does
};

struct StoppedRun {
  std::string output;                    // everything written to the terminal
  int status = -1;                       // exit status, -1 when a signal ended it
  int endingSignal = 0;                  // the signal that ended it, 0 when none did
  bool sent = false;                     // the signal was sent
  std::vector<std::string> survivors;    // "pid (name)" of every process of the run
                                         // still alive once the program has ended
  termios terminalBefore{};              // the terminal's settings at the start
  termios terminalAfter{};               // and once the program has ended
};

// The program runs in the foreground process group of a fresh session whose
// leader stands in for the shell and outlives it, so the terminal's hang-up
// at the end of a session ends nothing of the run behind the test's back.
// The terminal starts as a shell leaves it (canonical mode, echo, signal
// keys) but passes output bytes through unchanged.
StoppedRun runOnTerminalAndSignal(const std::string& prog, const std::vector<std::string>& args,
                                  const Environment& env, const std::string& cwd,
                                  const std::string& marker, int signal, SendWhen when);

// The program runs in a session of its own (no terminal) with standard
// output into a pipe whose reader takes the bytes up to and including the
// first `marker` and then closes its end, as `head -c` does; `output` holds
// what it took. `sent` tells whether the marker came.
StoppedRun runIntoClosingReader(const std::string& prog, const std::vector<std::string>& args,
                                const Environment& env, const std::string& cwd, const std::string& marker);

}  // namespace e2e
