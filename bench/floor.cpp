// The least work that answers "which files of this tree lie in pieces": the
// benchmark's floor. One thread per core shares a queue of directories, reads
// each with getdents64, and maps every regular file (by the entry's type, no
// link followed) with FIEMAP, except those that hold at most one 4 KiB block
// on disk, which cannot lie in pieces. Prints the totals on one line:
//   dirs=D files=F mapped=M fragmented=N pieces=P errors=E
// pieces counts those of the fragmented files only, as VELDIN's block count.
// Pieces are counted as filefrag counts extents: an extent continues the
// last piece where it starts on disk where the last one ended, or where it
// would start had the hole in the file between them been allocated.
//
// Build: g++ -O2 -pthread -o floor bench/floor.cpp
// Usage: floor [DIR] [THREADS]   (default: the current directory, one per core)
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kOneBlock = 4096;          // at most this on disk: one piece
constexpr unsigned kExtentsPerCall = 64;            // the fixed extent buffer
constexpr std::size_t kDirentBuffer = 64 * 1024;    // bytes per getdents64 call

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The directories still to read, and how many are being read: the walk is
// over when both are empty.
struct WorkQueue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> paths;
  unsigned busy = 0;
};

struct Totals {
  std::atomic<std::uint64_t> dirs{0}, files{0}, mapped{0}, fragmented{0}, pieces{0}, errors{0};
};

// The file's pieces, or -1 where its map cannot be read.
long countPieces(int fd) {
  alignas(struct fiemap) char buffer[sizeof(struct fiemap) +
                                     kExtentsPerCall * sizeof(struct fiemap_extent)];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  long pieces = 0;
  std::uint64_t start = 0, logicalEnd = 0, physicalEnd = 0;
  for (;;) {
    std::memset(map, 0, sizeof(struct fiemap));
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = kExtentsPerCall;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return -1;
    if (map->fm_mapped_extents == 0) return pieces;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& e = map->fm_extents[i];
      bool continues = pieces > 0 && e.fe_logical >= logicalEnd &&
                       e.fe_physical == physicalEnd + (e.fe_logical - logicalEnd);
      if (!continues) ++pieces;
      logicalEnd = e.fe_logical + e.fe_length;
      physicalEnd = e.fe_physical + e.fe_length;
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return pieces;
    }
    start = logicalEnd;
  }
}

void examineFile(int dirFd, const char* name, const struct statx& st, Totals& totals) {
  totals.files++;
  if (st.stx_blocks * 512 <= kOneBlock) return;
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    totals.errors++;
    return;
  }
  long pieces = countPieces(fd);
  close(fd);
  if (pieces < 0) {
    totals.errors++;
    return;
  }
  totals.mapped++;
  if (pieces > 1) {
    totals.fragmented++;
    totals.pieces += pieces;
  }
}

// Reads one directory; its subdirectories go into `found`.
void readDirectory(const std::string& path, std::vector<std::string>& found, Totals& totals) {
  int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    totals.errors++;
    return;
  }
  totals.dirs++;
  std::vector<char> buffer(kDirentBuffer);
  for (;;) {
    long got = syscall(SYS_getdents64, dirFd, buffer.data(), buffer.size());
    if (got < 0) totals.errors++;
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      auto* entry = reinterpret_cast<LinuxDirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      unsigned type = entry->d_type;
      struct statx st;
      bool statted = false;
      if (type == DT_UNKNOWN) {
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BLOCKS, &st) != 0) {
          totals.errors++;
          continue;
        }
        statted = true;
        type = S_ISDIR(st.stx_mode) ? DT_DIR : S_ISREG(st.stx_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        found.push_back(path + "/" + name);
      } else if (type == DT_REG) {
        if (!statted && statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BLOCKS, &st) != 0) {
          totals.errors++;
          continue;
        }
        examineFile(dirFd, name, st, totals);
      }
    }
  }
  close(dirFd);
}

void worker(WorkQueue& queue, Totals& totals) {
  std::vector<std::string> found;
  std::unique_lock<std::mutex> held(queue.lock);
  for (;;) {
    queue.changed.wait(held, [&] { return !queue.paths.empty() || queue.busy == 0; });
    if (queue.paths.empty()) return;   // nothing queued and nobody reading: done
    std::string path = std::move(queue.paths.front());
    queue.paths.pop_front();
    queue.busy++;
    held.unlock();
    found.clear();
    readDirectory(path, found, totals);
    held.lock();
    for (auto& p : found) queue.paths.push_back(std::move(p));
    queue.busy--;
    if (!found.empty() || queue.busy == 0) queue.changed.notify_all();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = argc > 1 ? argv[1] : ".";
  unsigned threads = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  WorkQueue queue;
  Totals totals;
  queue.paths.push_back(root);
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker, std::ref(queue), std::ref(totals));
  worker(queue, totals);
  for (auto& t : pool) t.join();
  std::printf("dirs=%llu files=%llu mapped=%llu fragmented=%llu pieces=%llu errors=%llu\n",
              (unsigned long long)totals.dirs, (unsigned long long)totals.files,
              (unsigned long long)totals.mapped, (unsigned long long)totals.fragmented,
              (unsigned long long)totals.pieces, (unsigned long long)totals.errors);
  return totals.errors ? 1 : 0;
}
