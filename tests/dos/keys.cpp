// keys.com, for the DOS tests: puts key presses into the BIOS keyboard
// buffer as if typed, or tells what is still waiting there.
//   keys put KEY...   each KEY is one character, or F1 to F9 (a key that
//                     the keyboard reports as two codes)
//   keys left         errorlevel: 0 when no key waits, 1 for a waiting
//                     function key, else the waiting key's character
// Assumes an AT BIOS (INT 16h AH=05h) and the DOS backend.
#include "platform/dos.h"
#include "platform/dos/internal.h"

namespace {

constexpr uint8_t kF1Scan = 0x3B;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Stores one key (scan code, character) in the BIOS buffer; false when full.
bool putKey(uint8_t scan, uint8_t character) {
  uint16_t ax = 0x0500;
  const uint16_t cx = static_cast<uint16_t>(scan << 8 | character);
  asm volatile("int $0x16" : "+a"(ax) : "c"(cx) : "memory", "cc");
  return (ax & 0xFF) == 0;
}

// The key waiting in the buffer (AH=01h leaves it there); false for none.
bool waitingKey(uint16_t* key) {
  uint16_t ax = 0x0100;
  bool none;
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
  *key = ax;
  return !none;
}

// The words of the command tail, one after another.
struct Words {
  char tail[128];   // the tail, NUL put after each word as it is taken
  size_t at;        // where the next word begins
};

const char* nextWord(Words& words) {
  while (isBlank(words.tail[words.at])) ++words.at;
  if (words.tail[words.at] == '\0') return nullptr;
  const char* word = words.tail + words.at;
  while (words.tail[words.at] != '\0' && !isBlank(words.tail[words.at])) ++words.at;
  if (words.tail[words.at] != '\0') words.tail[words.at++] = '\0';
  return word;
}

bool same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  dosbackend::keepCommandTail();
  Words words = {};
  dos::commandLine(words.tail, sizeof words.tail);
  const char* command = nextWord(words);
  if (command != nullptr && same(command, "put")) {
    for (const char* key = nextWord(words); key != nullptr; key = nextWord(words)) {
      const bool function = (key[0] == 'F' || key[0] == 'f') && key[1] >= '1' && key[1] <= '9' && key[2] == '\0';
      const bool stored = function ? putKey(static_cast<uint8_t>(kF1Scan + key[1] - '1'), 0)
                                   : putKey(0, static_cast<uint8_t>(key[0]));
      if (!stored) dos::terminate(2);
    }
    dos::terminate(0);
  }
  if (command != nullptr && same(command, "left")) {
    uint16_t key = 0;
    if (!waitingKey(&key)) dos::terminate(0);
    const uint8_t character = static_cast<uint8_t>(key);
    dos::terminate(character == 0 || character == 0xE0 ? 1 : character);
  }
  dos::terminate(3);
}
