// Reading the entries of an open host directory in batches through a
// buffer of fixed size, whatever the directory holds: a directory of any
// size costs the buffer and no more.
// Assumes Linux: getdents64, whose entries carry d_type and the offset of
// the entry after them.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// One entry as the directory lists it.
struct ListedEntry {
  const char* name;       // its host name, NUL-terminated, valid until the next call
  unsigned char type;     // its kind as a dirent d_type (DT_UNKNOWN where the file system does not say)
  uint64_t inode;         // its number as the listing gives it (d_ino)
  uint64_t nextOffset;    // the directory's position just after it, for lseek
};

// "." and "..", which every directory lists and no search finds as entries.
inline bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The batch of entries in a buffer, handed out one by one.
class DirectoryBatch {
 public:
  DirectoryBatch(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  // The next entry of `fd`, "." and ".." included, reading a new batch when
  // this one is used up. False at the end, or on a read error, which
  // error() then gives.
  bool next(int fd, ListedEntry* out) {
    if (used_ >= filled_) {
      if (ended_) return false;
      long got;
      do got = syscall(SYS_getdents64, fd, buffer_, size_);
      while (got < 0 && errno == EINTR);
      used_ = filled_ = 0;
      if (got <= 0) {
        ended_ = true;
        error_ = got < 0 ? errno : 0;
        return false;
      }
      filled_ = static_cast<size_t>(got);
    }
    Record record;
    std::memcpy(&record, buffer_ + used_, sizeof record);
    out->name = buffer_ + used_ + kNameOffset;
    out->type = record.type;
    out->inode = record.inode;
    out->nextOffset = static_cast<uint64_t>(record.offset);
    used_ += record.length;
    return true;
  }

  // Forgets what the buffer holds, so that the next call reads afresh
  // (after the directory's position was moved).
  void discard() {
    used_ = filled_ = 0;
    ended_ = false;
    error_ = 0;
  }

  int error() const { return error_; }

 private:
  // The fixed head of a getdents64 record; its name follows at kNameOffset.
  struct Record {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
  };
  static constexpr size_t kNameOffset = offsetof(Record, type) + 1;

  char* buffer_;            // the caller's buffer
  size_t size_;             // its size in bytes
  size_t filled_ = 0;       // bytes of records in it
  size_t used_ = 0;         // of them handed out
  bool ended_ = false;      // the directory gave no more, or failed
  int error_ = 0;           // the errno of a failed read
};

}  // namespace host
