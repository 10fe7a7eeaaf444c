// The lines of the checker's report. None has ':' as its second character
// except the line of a fragmented file, which begins with its full path.
#pragma once

#include <sys/statvfs.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace chkdsk {

// The volume's figures as the summary shows them.
struct VolumeFigures {
  uint64_t totalBytes;       // the whole file system
  uint64_t usedBytes;        // taken by files, directories and metadata
  uint64_t availableBytes;   // free to an ordinary user
  uint64_t unitBytes;        // one allocation unit
  uint64_t totalUnits;       // allocation units in the file system
  uint64_t availableUnits;   // of them free to an ordinary user
};

inline VolumeFigures figuresOf(const struct statvfs& vfs) {
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t blocks = vfs.f_blocks;
  uint64_t used = vfs.f_blocks > vfs.f_bfree ? vfs.f_blocks - vfs.f_bfree : 0;
  return {blocks * unit, used * unit, uint64_t(vfs.f_bavail) * unit, unit, blocks,
          uint64_t(vfs.f_bavail)};
}

// A number right-aligned in the customary column, then its words.
inline std::string figureLine(uint64_t value, const char* words) {
  char line[128];
  std::snprintf(line, sizeof line, "%14" PRIu64 " %s\r\n", value, words);
  return line;
}

inline std::string summaryLines(const VolumeFigures& f) {
  return "\r\n" + figureLine(f.totalBytes, "bytes total disk space") +
         figureLine(f.usedBytes, "bytes in use") +
         figureLine(f.availableBytes, "bytes available on disk") + "\r\n" +
         figureLine(f.unitBytes, "bytes in each allocation unit") +
         figureLine(f.totalUnits, "total allocation units on disk") +
         figureLine(f.availableUnits, "available allocation units on disk") + "\r\n";
}

inline std::string fragmentedLine(const std::string& dosPath, uint32_t pieces) {
  return dosPath + "    Contains " + std::to_string(pieces) + " non-contiguous blocks\r\n";
}

inline std::string allContiguousLine() { return "All specified file(s) are contiguous.\r\n"; }

// In place of the closing line when some matching file could not be
// examined (each is named on standard error).
inline std::string notExaminedLine(uint32_t count) {
  return std::to_string(count) + " specified file(s) not examined.\r\n";
}

inline std::string directoryNotExaminedLine() { return "Directory not examined.\r\n"; }

}  // namespace chkdsk
