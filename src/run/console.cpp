// The console channel, the run-wide error state and the error reporter.
#include "run/console.h"

TextChannel stdOut;
bool runOk = true;
uint16_t exitStatus = 0;

namespace {

constexpr uint16_t kBeepHertz = 3000;
constexpr uint16_t kBeepMs = 100;

}  // namespace

bool isConsole(const TextChannel& channel) {
  uint16_t word = 0;
  dos::deviceInfo(channel.handle, &word);
  const bool device = (word & dos::kDevIsDevice) != 0;
  const bool console = (word & (dos::kDevConsoleIn | dos::kDevConsoleOut)) != 0;
  return device && console;
}

void reportError(uint16_t code, const LineText& text) {
  const LineText message = text;
  runOk = false;
  exitStatus = code;

  // The beep comes first, the line after it.
  dos::sound(kBeepHertz);
  dos::delayMs(kBeepMs);
  dos::noSound();

  Text<10> prefix;
  prefix.addNumber(code).add(" : ");
  hold(stdOut, prefix);
  putLine(stdOut, message);
}
