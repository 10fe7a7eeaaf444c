// A glyph on the console, the speaker through the timer's channel 2, a
// wait through the BIOS (INT 15h 86h, else the BIOS tick count), a key
// press through INT 16h.
// Assumes a PC: PIT at ports 40h-43h, speaker gate at port 61h, BIOS data
// area at segment 40h.
#include "platform/dos/internal.h"

namespace dosbackend {
namespace {

constexpr uint32_t kTimerHertz = 1193182;
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;    // low word of the ticks since midnight
constexpr uint16_t kMsPerTick = 55;

inline void out(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline uint8_t in(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

uint16_t ticks() {
  return static_cast<uint16_t>(farByte(kBiosData, kTickCount) | farByte(kBiosData, kTickCount + 1) << 8);
}

// The second code of a key that came as two, handed out by the next call.
uint8_t pendingKeyCode;
bool keyPending;

}  // namespace
}  // namespace dosbackend

namespace dos {

using namespace dosbackend;

void sound(uint16_t hertz) {
  if (hertz == 0) return;
  const uint32_t divisor = kTimerHertz / hertz;
  out(0x43, 0xB6);   // channel 2, both bytes, square wave
  out(0x42, static_cast<uint8_t>(divisor));
  out(0x42, static_cast<uint8_t>(divisor >> 8));
  out(0x61, static_cast<uint8_t>(in(0x61) | 0x03));
}

void noSound() { out(0x61, static_cast<uint8_t>(in(0x61) & 0xFC)); }

// The console shows code page 437 itself: the byte goes out as it is.
DosError writeGlyph(Handle handle, uint8_t glyph) {
  uint16_t written = 0;
  return writeHandle(handle, &glyph, 1, &written);
}

void delayMs(uint16_t ms) {
  const uint32_t micro = static_cast<uint32_t>(ms) * 1000;
  Registers r;
  bool carry;
  r.ax = 0x8600;
  r.cx = static_cast<uint16_t>(micro >> 16);
  r.dx = static_cast<uint16_t>(micro);
  asm volatile("int $0x15" : "=@ccc"(carry), "+a"(r.ax), "+c"(r.cx), "+d"(r.dx) : : "memory");
  if (!carry) return;
  // No wait service: count BIOS ticks, at least one.
  const uint16_t start = ticks();
  const uint16_t wanted = static_cast<uint16_t>(ms / kMsPerTick + 1);
  while (static_cast<uint16_t>(ticks() - start) < wanted) {
  }
}

uint8_t readKey() {
  if (keyPending) {
    keyPending = false;
    return pendingKeyCode;
  }
  uint16_t key = 0x0000;   // AH = 0: wait for a key
  asm volatile("int $0x16" : "+a"(key) : : "memory", "cc");
  const uint8_t ascii = static_cast<uint8_t>(key);
  // Function and cursor keys come with 0 (or E0h on enhanced keyboards).
  if (ascii == 0 || ascii == 0xE0) {
    pendingKeyCode = static_cast<uint8_t>(key >> 8);
    keyPending = true;
    return 0;
  }
  return ascii;
}

}  // namespace dos
