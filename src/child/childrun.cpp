// Starting a child program and describing its end.
#include "child/childrun.h"

dos::DosError runChild(const char* program, const char* tail) {
  dos::swapVectors();
  const dos::DosError result = dos::execute(program, tail);
  dos::swapVectors();
  return result;
}

void addChildEnd(Text255& message, uint16_t exitWord) {
  message.addNumber(exitWord >> 8).add(" with errorlevel ").addNumber(exitWord & 0xFFu);
}

Text255 environmentValue(const char* name) {
  char value[256] = {};
  dos::getEnv(name, value, sizeof value);
  Text255 text;
  text.assign(value);
  return text;
}
