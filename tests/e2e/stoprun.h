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

// A run stopped with Ctrl-Z and continued, and the terminal's settings at
// each moment.
struct SuspendedRun {
  std::string output;          // everything written to the terminal
  int status = -1;             // exit status, -1 when a signal ended it
  bool stopped = false;        // the program was seen stopped after Ctrl-Z
  bool keyModeBack = false;    // after the continue, the terminal left
                               // canonical mode again (with kKeyAwaited)
  int keysTyped = 0;           // keys typed for the program's key pauses
  termios terminalBefore{};    // as the shell left it at the start
  termios atCtrlZ{};           // the moment Ctrl-Z was typed
  termios whileStopped{};      // once the program had stopped
  termios afterContinue{};     // once it went on (back in key mode, with
                               // kKeyAwaited)
  termios terminalAfter{};     // once the program had ended
};

// The program runs as a shell with job control runs a job: in a process
// group of its own that is the terminal's foreground group. Once the
// output holds the marker (and, with kKeyAwaited, a key is awaited), Ctrl-Z
// is typed; once the program has stopped, the terminal is given the
// shell's settings as a shell does when it takes the terminal back, and
// the job is continued as fg does. Every key pause is then answered with a
// key until the program ends.
SuspendedRun runAsJobAndSuspend(const std::string& prog, const std::vector<std::string>& args,
                                const Environment& env, const std::string& cwd,
                                const std::string& marker, SendWhen when);

}  // namespace e2e
