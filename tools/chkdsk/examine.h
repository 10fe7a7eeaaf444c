// Examining the files of one directory that match a file pattern.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/host.h"

namespace chkdsk {

// What examining one directory came to.
struct Examination {
  bool directoryRead = false;   // the directory was opened and listed
  uint32_t fragmented = 0;      // files reported as stored in more than one piece
  uint32_t notExamined = 0;     // matching entries named on standard error as not examined
};

// True when the directory was read and every matching file in it examined.
inline bool examinedAll(const Examination& examination) {
  return examination.directoryRead && examination.notExamined == 0;
}

// Writes a line for every matching regular file of `directory` (a DOS-view
// directory part, "" or ending with a separator allowed) that is stored in
// more than one piece, then a closing line. The directory is opened from its
// drive's root without following a link and every file relative to it, so
// nothing outside is ever examined in its place. Whatever should be
// examined and cannot be (the directory, an entry whose status cannot be
// read, a file that cannot be opened or has no extent map) is named on
// standard error and counted in the result, never called contiguous.
// Directories, links, FIFOs, devices, sockets and mount points are passed
// over without a word: they hold no file of this directory to examine.
Examination examineFiles(const std::string& directory, const std::string& pattern);

// A directory's own status as it was read, or the errno of the failure;
// or, where it was not read, what the mount table tells instead.
struct DirectoryStatus {
  int error;                  // 0 when `status` holds it, or where it was not read
  host::EntryStatus status;
  bool read = true;           // false: `mounts` tells of the entries, and `status` holds nothing
  host::detail::MountsAt mounts;
};

// What the check knows of the file system that holds a directory.
struct VolumeTraits {
  bool mapsEveryFile = false;   // every regular file there has an extent map (ext2/3/4, XFS, Btrfs)
  uint64_t unitBytes = 0;       // its allocation unit: a file given no more lies in one piece
};

// The same for a directory already opened for reading as `dir` (closed
// here), whose host path is `hostPath` and which messages call
// `shownDirectory`; its status is read here unless `known` gives it, and
// `volume`, when given, tells of its file system.
Examination examineOpenDirectory(int dir, const std::string& hostPath, const std::string& shownDirectory,
                                 const std::string& pattern, const DirectoryStatus* known = nullptr,
                                 const VolumeTraits* volume = nullptr);

// How messages name the directory part `directory`: "." for an empty one.
std::string shownDirectoryOf(const std::string& directory);

}  // namespace chkdsk
