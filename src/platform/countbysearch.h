// Counting the entries of a directory search one by one, as every backend
// can: what DOS and the world do for countDirEntries, and what the host
// does where the mask excludes an entry by its attributes.
#pragma once

#include "platform/dos.h"

namespace dos {

inline DosError countBySearch(const char* pattern, uint8_t mask, Counter* count) {
  *count = 0;
  DirSearch search;
  DosError result = firstDirEntry(pattern, mask, &search);
  while (result == kOk) {
    ++*count;
    result = nextDirEntry(&search);
  }
  return result == kNoMoreFiles || result == kFileNotFound ? DosError{kOk} : result;
}

}  // namespace dos
