// The run-wide error state, the error reporter and the runtime stop.
#pragma once

#include <cstdint>

#include "run/channel.h"

// Numbers of the errors that the program reports.
enum ErrorNumber : uint16_t {
  kErrUnknownSwitch = 204,
  kErrFileExists = 207,
  kErrLoggedDir = 210,
  kErrSearchRoot = 213,
  kErrReturnDir = 216,
  kErrRedirected = 219,
  kErrAllocBat = 222,
  kErrAllocChk = 225,
  kErrReuseBat = 228,
  kErrVerifyEnded = 231,
  kErrVerifyStart = 234,
  kErrRename = 237,
  kErrDelete = 240,
  kErrBatchEnded = 243,
  kErrShellStart = 247,
  kErrNoFileMatches = 249,
};

// Number of the runtime stop for a walk deeper than the stack holds.
constexpr uint16_t kStackOverflow = 202;

extern TextChannel stdOut;   // the console channel on handle 1
extern bool runOk;           // no error reported so far in this run
extern uint16_t exitStatus;  // number of the last error reported, or the exit rule's value

// True exactly when the channel is the console (not a file, NUL or PRN).
bool isConsole(const TextChannel& channel);

// Beeps, then writes "code : text" as one line; clears runOk and stores the
// code in exitStatus. Never ends the program.
void reportError(uint16_t code, const LineText& text);

// Writes a line that tells how the run goes (a phase's heading, the blank
// line between two phases) as one line; a quiet run (dos.h) shows none.
void putProgressLine(const char* line);

// What the run could not examine (a directory the walk cannot read): writes
// "code : text" as one line to standard error, on a line of its own where
// that is the console, and makes the run end with `code` unless a later
// error is reported. No tone, and runOk stays set: the run goes on and
// reports all that it could examine. A failed write is not examined: the
// status says it all the same.
void reportUnexamined(uint16_t code, const LineText& text);

// Writes "Runtime error NNN at SSSS:OOOO." straight to handle 1 and ends the
// process with `code`, or with 250 for a code up to 200 where the platform
// does not end a stop with its number. `site` and `operation` say what failed.
[[noreturn]] void runtimeStop(uint16_t code, uint16_t site, uint16_t operation);
