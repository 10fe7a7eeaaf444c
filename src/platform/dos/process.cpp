// Processes and environment: the command tail and the environment from the
// program segment prefix, the break and critical-error handlers, running a
// child (4B00h) and its exit word (4Dh), the end of the process (4Ch).
// Assumes real-mode DOS 3.1 or later and a .COM image (internal.h).
#include "platform/dos/internal.h"

extern "C" {
void onUserBreak();       // start.S: INT 23h, ends the process with 255
void onCriticalError();   // start.S: INT 24h, fails the call and keeps the code
}

namespace dosbackend {
namespace {

constexpr uint16_t kNameLimit = 79;
constexpr uint16_t kTailLimit = 126;
constexpr uint16_t kWalkDepthLimit = 10;

constexpr uint16_t kPrefixEnvironment = 0x2C;   // segment of the environment block
constexpr uint16_t kPrefixFcb1 = 0x5C;
constexpr uint16_t kPrefixFcb2 = 0x6C;
constexpr uint16_t kPrefixTail = 0x80;          // length byte, the tail, CR

constexpr uint8_t kBreakVector = 0x23;
constexpr uint8_t kCriticalVector = 0x24;

// A far address as an interrupt vector holds it.
struct FarAddress {
  uint16_t offset;    // within the segment
  uint16_t segment;   // paragraph number
};

// What the process keeps from its start and learns since.
struct ProcessState {
  char commandTail[128];          // the tail as the prefix held it at the start
  FarAddress kept[2];             // INT 23h, 24h handlers not in force now
  bool installed;                 // the program's own handlers have been set
};

ProcessState state;

const uint8_t kVectors[2] = {kBreakVector, kCriticalVector};

FarAddress getVector(uint8_t vector) {
  uint16_t offset;
  uint16_t segment;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %1\n\t"
      "popw %%es"
      : "=b"(offset), "=r"(segment)
      : "a"(static_cast<uint16_t>(0x3500 | vector))
      : "memory");
  return {offset, segment};
}

void setVector(uint8_t vector, FarAddress handler) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | vector)), "d"(handler.offset), "r"(handler.segment)
      : "memory");
}

// The parameter block of function 4B00h.
struct __attribute__((packed)) ExecBlock {
  uint16_t environment;   // 0: a copy of the program's own
  FarAddress tail;        // length byte, the tail, CR
  FarAddress fcb1;        // the two file control blocks the child finds in its
  FarAddress fcb2;        // prefix: the program's own, which it never uses
};

}  // namespace

void keepCommandTail() {
  const uint8_t length = prefixByte(kPrefixTail);
  size_t i = 0;
  for (; i < length && i < sizeof state.commandTail - 1; ++i) {
    const char c = static_cast<char>(prefixByte(static_cast<uint16_t>(kPrefixTail + 1 + i)));
    if (c == '\r') break;
    state.commandTail[i] = c;
  }
  state.commandTail[i] = '\0';
}

}  // namespace dosbackend

// Kept across the execute in memory the assembly reaches through CS, since
// some DOS versions lose SS:SP (and every other register) in 4B00h.
struct ExecSaved {
  uint32_t stack;    // ESP, with the registers pushed below it
  uint16_t result;   // AX as 4B00h left it: the error when it failed
  uint8_t failed;    // the carry flag of 4B00h
};
extern "C" ExecSaved dosExecSaved;
ExecSaved dosExecSaved;
static_assert(offsetof(ExecSaved, result) == 4 && offsetof(ExecSaved, failed) == 6,
              "the execute's assembly names these offsets");

namespace dos {

using namespace dosbackend;

uint16_t nameLimit() { return kNameLimit; }
uint16_t tailLimit() { return kTailLimit; }
uint16_t walkDepthLimit() { return kWalkDepthLimit; }
bool walkReadsOnce() { return false; }
bool unmatchedNameEndsRun() { return false; }

size_t commandLine(char* out, size_t cap) { return copyOut(state.commandTail, out, cap); }

bool getEnv(const char* name, char* out, size_t cap) {
  copyOut("", out, cap);
  const uint16_t block = static_cast<uint16_t>(prefixByte(kPrefixEnvironment) |
                                               prefixByte(kPrefixEnvironment + 1) << 8);
  if (block == 0) return false;
  // Entries of "NAME=value" follow one another, each ended by a NUL; an
  // empty entry ends the block. No block is larger than 32 KB.
  uint16_t at = 0;
  while (farByte(block, at) != 0 && at < 0x8000) {
    uint16_t i = 0;
    while (name[i] != '\0' && farByte(block, static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(name[i])) ++i;
    const bool match = name[i] == '\0' && farByte(block, static_cast<uint16_t>(at + i)) == '=';
    if (match) {
      uint16_t from = static_cast<uint16_t>(at + i + 1);
      size_t n = 0;
      for (; cap > 0 && n < cap - 1 && n < 255; ++n) {
        const uint8_t c = farByte(block, static_cast<uint16_t>(from + n));
        if (c == 0) break;
        out[n] = static_cast<char>(c);
      }
      if (cap > 0) out[n] = '\0';
      return true;
    }
    while (farByte(block, at) != 0) ++at;
    ++at;
  }
  return false;
}

bool quietRun() { return false; }

// A run with its output redirected is refused before any report.
bool standardOutputName(char* out, size_t cap) {
  copyOut("", out, cap);
  return false;
}

void installBreakHandler() {
  const FarAddress own[2] = {{offsetOf(reinterpret_cast<const void*>(&onUserBreak)), ownSegment()},
                             {offsetOf(reinterpret_cast<const void*>(&onCriticalError)), ownSegment()}};
  for (int i = 0; i < 2; ++i) {
    state.kept[i] = getVector(kVectors[i]);
    setVector(kVectors[i], own[i]);
  }
  state.installed = true;
}

void swapVectors() {
  if (!state.installed) return;
  for (int i = 0; i < 2; ++i) {
    const FarAddress current = getVector(kVectors[i]);
    setVector(kVectors[i], state.kept[i]);
    state.kept[i] = current;
  }
}

DosError execute(const char* program, const char* tail) {
  const DosName name(program);
  if (name.bytes[0] == '\0') return kFileNotFound;

  uint8_t tailBlock[kTailLimit + 2];
  uint8_t length = 0;
  while (tail != nullptr && tail[length] != '\0' && length < kTailLimit) {
    tailBlock[1 + length] = static_cast<uint8_t>(tail[length]);
    ++length;
  }
  tailBlock[0] = length;
  tailBlock[1 + length] = '\r';

  const uint16_t segment = ownSegment();
  ExecBlock block = {0, {offsetOf(tailBlock), segment}, {kPrefixFcb1, segment}, {kPrefixFcb2, segment}};

  // Every register is kept on the stack and SS:ESP in memory, since the
  // child may leave nothing of them.
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "movl %%esp, %%cs:dosExecSaved\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs, %%bx\n\t"
      "movw %%bx, %%ss\n\t"
      "movl %%cs:dosExecSaved, %%esp\n\t"
      "sti\n\t"
      "movw %%ax, %%cs:dosExecSaved+4\n\t"
      "setc %%cs:dosExecSaved+6\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      : "d"(offsetOf(name.bytes)), "b"(offsetOf(&block))
      : "memory", "cc");
  if (dosExecSaved.failed) return dosExecSaved.result;
  return kOk;
}

uint16_t lastExitCode() {
  Registers r;
  r.ax = 0x4D00;
  int21(r);
  return r.ax;
}

void terminate(uint8_t code) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  int21(r);
  __builtin_unreachable();
}

}  // namespace dos
