// The console channel, the run-wide error state and the error reporter.
#include "run/console.h"

TextChannel stdOut;
bool runOk = true;
uint16_t exitStatus = 0;

namespace {

constexpr uint16_t kBeepHertz = 3000;
constexpr uint16_t kBeepMs = 100;

}  // namespace

namespace {

bool isConsoleHandle(dos::Handle handle) {
  uint16_t word = 0;
  dos::deviceInfo(handle, &word);
  const bool device = (word & dos::kDevIsDevice) != 0;
  const bool console = (word & (dos::kDevConsoleIn | dos::kDevConsoleOut)) != 0;
  return device && console;
}

void writeUnchecked(dos::Handle handle, const char* bytes, uint16_t count) {
  uint16_t written = 0;
  dos::writeHandle(handle, bytes, count, &written);
}

void writeUserLineEnd(dos::Handle handle) {
  uint16_t count = 0;
  while (dos::kUserLineEnd[count] != '\0') ++count;
  writeUnchecked(handle, dos::kUserLineEnd, count);
}

}  // namespace

bool isConsole(const TextChannel& channel) { return isConsoleHandle(channel.handle); }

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

void putProgressLine(const char* line) {
  if (!dos::quietRun()) putLine(stdOut, line);
}

void reportUnexamined(uint16_t code, const LineText& text) {
  exitStatus = code;
  // On the console the line would otherwise run on from the spinner's,
  // which a quiet run does not show.
  if (isConsoleHandle(dos::kStdErr) && !dos::quietRun()) writeUserLineEnd(dos::kStdErr);
  Text<10> prefix;
  prefix.addNumber(code).add(" : ");
  writeUnchecked(dos::kStdErr, prefix.bytes, prefix.length);
  writeUnchecked(dos::kStdErr, text.bytes, text.length);
  writeUserLineEnd(dos::kStdErr);
}
