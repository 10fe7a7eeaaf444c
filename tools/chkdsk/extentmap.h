// Reading a file's extent map from the file system and counting its pieces.
#pragma once

#include "pieces.h"

namespace chkdsk {

enum class MapResult {
  kCounted,        // the map was read to its last extent
  kNotAvailable,   // the file system gives no extent map
  kFailed,         // the file system refused this file's map
};

// Counts the pieces of the open file `fd` into `count`, asking the file
// system to write out pending data first so that every extent has its
// place on disk. On kFailed, *error holds the errno.
MapResult countFilePieces(int fd, PieceCount* count, int* error);

}  // namespace chkdsk
