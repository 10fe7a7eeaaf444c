// Reading a file's extent map from the file system and counting its pieces.
#pragma once

#include "mappages.h"

namespace chkdsk {

// Counts the pieces of the open file `fd` into `count`, asking the file
// system to write out pending data first so that every extent has its
// place on disk. On kFailed, *error holds the errno.
MapResult countFilePieces(int fd, PieceCount* count, int* error);

}  // namespace chkdsk
