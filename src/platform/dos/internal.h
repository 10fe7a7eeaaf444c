// What the DOS backend's files share: the register set of a system call,
// the call itself, names cut to the system's length, and far memory.
// Assumes real-mode DOS and a .COM image: CS = DS = ES = SS, the program
// segment prefix at offset 0, and 386 code from g++ -m16.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace dosbackend {

// The registers a DOS or BIOS call takes and gives back.
struct Registers {
  uint16_t ax = 0;   // function in, result or error out
  uint16_t bx = 0;   // a handle, or the offset of a parameter block
  uint16_t cx = 0;   // a count or an attribute mask
  uint16_t dx = 0;   // usually the offset of a name or a buffer
  uint16_t si = 0;   // offset of a source buffer (47h, 60h)
  uint16_t di = 0;   // offset in ES (= DS) for calls that take two names
};

// Offset of an object of the program's one segment, as DOS takes it.
inline uint16_t offsetOf(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The program's one segment (code, data and stack alike).
inline uint16_t ownSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// INT 21h. Returns true when the carry flag came back set (an error in AX).
// No function called through here changes ES.
inline bool int21(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return carry;
}

// Set by the critical-error handler (start.S): the code of the device error
// in the low byte, 1 in the high byte once one was raised.
extern "C" volatile uint16_t dosCriticalError;

// A DOS call that reports failure as a DosError. A critical error that the
// handler failed comes back as 83; it is given as 150 + the device's code.
inline dos::DosError callDos(Registers& r) {
  dosCriticalError = 0;
  if (!int21(r)) return dos::kOk;
  const uint16_t critical = dosCriticalError;
  if (r.ax == 83 && (critical & 0xFF00) != 0) return static_cast<dos::DosError>(dos::kCriticalBase + (critical & 0xFF));
  return r.ax;
}

// A name as the system receives it: at most 79 bytes and a NUL.
struct DosName {
  char bytes[80];   // the name's first 79 bytes, NUL-terminated

  explicit DosName(const char* name) {
    size_t i = 0;
    while (name != nullptr && name[i] != '\0' && i < sizeof bytes - 1) {
      bytes[i] = name[i];
      ++i;
    }
    bytes[i] = '\0';
  }
};

// Copies a NUL-terminated text into a caller's buffer of `cap` bytes, cut
// to fit and NUL-terminated. Returns the bytes copied.
inline size_t copyOut(const char* from, char* out, size_t cap) {
  if (cap == 0) return 0;
  size_t i = 0;
  while (from[i] != '\0' && i < cap - 1) {
    out[i] = from[i];
    ++i;
  }
  out[i] = '\0';
  return i;
}

// One byte of memory outside the program's segment.
inline uint8_t farByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  const uint32_t address = offset;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(address));
  return value;
}

// Bytes of the program segment prefix, which begins the program's segment.
inline uint8_t prefixByte(uint16_t offset) { return farByte(ownSegment(), offset); }

// Copies the command tail out of the prefix before anything can overwrite
// it (it shares its place with the system's default transfer area).
void keepCommandTail();

}  // namespace dosbackend
