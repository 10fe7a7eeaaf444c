// Splits the command tail into its words.
#include "cmdline/parameters.h"

#include "platform/dos.h"

namespace {

struct CommandLine {
  char bytes[dos::kLineCapacity + 1];   // the command tail as the system gives it
  size_t length;      // bytes of it that are valid
};

CommandLine readCommandLine() {
  CommandLine line{};
  line.length = dos::commandLine(line.bytes, sizeof line.bytes);
  if (line.length >= sizeof line.bytes) line.length = sizeof line.bytes - 1;
  return line;
}

bool isSeparator(char c) { return static_cast<uint8_t>(c) <= 32; }

// Finds word `n` (from 1); false when the line has fewer words.
bool findWord(const CommandLine& line, uint16_t n, size_t* start, size_t* end) {
  uint16_t found = 0;
  size_t i = 0;
  while (i < line.length) {
    while (i < line.length && isSeparator(line.bytes[i])) ++i;
    if (i == line.length) break;
    const size_t wordStart = i;
    while (i < line.length && !isSeparator(line.bytes[i])) ++i;
    if (++found == n) {
      *start = wordStart;
      *end = i;
      return true;
    }
  }
  return false;
}

}  // namespace

uint16_t parameterCount() {
  const CommandLine line = readCommandLine();
  uint16_t count = 0;
  size_t start = 0;
  size_t end = 0;
  while (findWord(line, static_cast<uint16_t>(count + 1), &start, &end)) ++count;
  return count;
}

LineText parameter(uint16_t n) {
  const CommandLine line = readCommandLine();
  LineText word;
  size_t start = 0;
  size_t end = 0;
  if (n >= 1 && findWord(line, n, &start, &end)) word.assign(line.bytes + start, end - start);
  return word;
}

bool beginsSwitch(char firstByte) { return firstByte == '/' || (dos::kDashWordsAreOptions && firstByte == '-'); }
