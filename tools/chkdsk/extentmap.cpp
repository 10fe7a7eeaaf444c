// Reading a file's extent map with FIEMAP, one page at a time.
#include "extentmap.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace chkdsk {

namespace {

int askFileSystem(void* context, struct fiemap* map) {
  int fd = *static_cast<int*>(context);
  return ioctl(fd, FS_IOC_FIEMAP, map) == 0 ? 0 : errno;
}

}  // namespace

MapResult countFilePieces(int fd, PieceCount* count, int* error) {
  return readPieces(askFileSystem, &fd, count, error);
}

}  // namespace chkdsk
