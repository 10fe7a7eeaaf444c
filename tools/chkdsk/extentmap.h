// Reading a file's extent map from the file system and counting its pieces.
#pragma once

#include "mappages.h"

namespace chkdsk {

// Counts the pieces of the open file `fd` into `count`, as readPieces
// does: a file whose data has no place on disk yet is written out first, so
// that every extent counted has its place. On kFailed, *error holds the errno.
MapResult countFilePieces(int fd, PieceCount* count, int* error);

}  // namespace chkdsk
