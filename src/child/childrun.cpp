// Starting a child program and describing its end.
#include "child/childrun.h"

#include "run/console.h"

void announceChild(const char* line) {
  if (dos::kBreakToChildFromItsLine) dos::swapVectors();
  putProgressLine(line);
}

dos::DosError runChild(const char* program, const char* tail) {
  // The same call puts the child's handling in force and takes it back, so exactly one swap must
  // come before execute: here, or already in announceChild where the constant is set.
  if (!dos::kBreakToChildFromItsLine) dos::swapVectors();
  const dos::DosError result = dos::execute(program, tail);
  // Done after a failed start too, so the caller reports either outcome with the program's own
  // handling back.
  dos::swapVectors();
  return result;
}

void reportFailedStart(uint16_t number, const char* text, dos::DosError result) {
  LineText message;
  message.add(text).addNumber(result);
  reportError(number, message);
}

void reportUncleanEnd(uint16_t number, const char* text) {
  const uint16_t exitWord = dos::lastExitCode();
  if (exitWord == 0) return;
  LineText message;
  // An exit word of 0x0103 gives "1 with errorlevel 3".
  message.add(text).addNumber(exitWord >> 8).add(" with errorlevel ").addNumber(exitWord & 0xFFu);
  reportError(number, message);
}

LineText environmentValue(const char* name) {
  // Zeroed so that the text comes out empty where getEnv writes nothing; its result is not looked
  // at.
  char value[dos::kLineCapacity + 1] = {};
  dos::getEnv(name, value, sizeof value);
  LineText text;
  text.assign(value);
  return text;
}
