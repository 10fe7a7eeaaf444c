// What the two child runs share: starting a child with the interrupt
// handling it expects, and describing how it ended.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "run/text.h"

// Writes the line that announces a child run. Where the platform hands the
// break over from that line on, the child's handling is put in force first.
void announceChild(const char* line);

// Runs `program` with `tail` under the handling in force when the program
// started, and takes the program's own back afterwards. 0 when the child
// started and ended, else the error of the failed start. Follows
// announceChild.
dos::DosError runChild(const char* program, const char* tail);

// Reports error `number` with `text` and the error of the failed start.
void reportFailedStart(uint16_t number, const char* text, dos::DosError result);

// Takes the exit word of the child that just ended; unless it is a clean
// end, reports error `number` with `text`, how the child ended (the high
// byte), " with errorlevel " and its errorlevel (the low byte).
void reportUncleanEnd(uint16_t number, const char* text);

// Value of an environment variable (name in capitals); empty when missing.
LineText environmentValue(const char* name);
