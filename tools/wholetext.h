// Reading the command tail or the current directory through the platform
// interface whole, however long it is, and writing a text whole: the
// companions cut nothing that the host gives them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dos.h"

namespace wholetext {

// Calls `read(out, cap)`, which fills a buffer as the platform calls do
// (cut to fit and NUL-terminated), with larger buffers until the text fits
// with room to spare, so that it cannot have been cut.
template <typename Read>
std::string readWhole(Read read) {
  std::string buffer(256, '\0');
  for (;;) {
    read(buffer.data(), buffer.size());
    size_t length = strnlen(buffer.data(), buffer.size());
    if (length + 1 < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

inline std::string commandTail() {
  return readWhole([](char* out, size_t cap) { dos::commandLine(out, cap); });
}

// The current directory as "D:\WORK"; "" when it cannot be read.
inline std::string currentDirectory() {
  return readWhole([](char* out, size_t cap) {
    if (dos::getCurrentDir(out, cap) != dos::kOk) out[0] = '\0';
  });
}

// The most one call of the platform's writer takes.
constexpr size_t kLargestWrite = 0x8000;

// How much of `left` bytes from `bytes` one write takes: all that fit, cut
// after the last line end among them where there is one, so that a piece
// that the platform holds, or a break that comes between two pieces, never
// leaves a line begun.
inline uint16_t wholeLinesPiece(const char* bytes, size_t left) {
  if (left <= kLargestWrite) return static_cast<uint16_t>(left);
  size_t end = kLargestWrite;
  while (end > 0 && bytes[end - 1] != '\n') --end;
  return static_cast<uint16_t>(end > 0 ? end : kLargestWrite);
}

// Writes all of `bytes` through the platform's writer, which waits on a
// handle that another program left non-blocking, in pieces of whole lines;
// the error of a write that fails, 101 for one that stores nothing (a full
// disk).
inline dos::DosError writeWhole(dos::Handle handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const uint16_t count = wholeLinesPiece(bytes.data() + done, bytes.size() - done);
    uint16_t written = 0;
    if (const dos::DosError error = dos::writeHandle(handle, bytes.data() + done, count, &written)) return error;
    if (written == 0) return dos::kDiskFull;
    done += written;
  }
  return dos::kOk;
}

inline bool writeAll(dos::Handle handle, const std::string& bytes) { return writeWhole(handle, bytes) == dos::kOk; }

// Whether a failed write is the process's first: one that fails (a full
// disk, most often) is told once, since every later line bound for the
// same disk fails alike and a message for each would bury the answer.
inline bool firstFailedWrite() {
  static bool told = false;
  const bool first = !told;
  told = true;
  return first;
}

}  // namespace wholetext
