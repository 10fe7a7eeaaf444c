// The matching entries of a long listing examined in chunks on the pool's
// workers while the listing is read on, their verdicts handed back in
// listing order on the thread that reads it.
#pragma once

#include <cstddef>
#include <memory>

#include "entry.h"
#include "platform/posix/host.h"

namespace chkdsk {

// Where verdicts go, one per entry added, in the order added.
struct VerdictSink {
  void (*take)(const void* context, const char* name, const Verdict& found);   // called for each
  const void* context;                                                         // handed to it
};

struct Chunk;

// The chunks of one directory's listing. At most a fixed number are out at
// a time, so a listing of any length costs the same memory; the thread that
// adds entries does the chunks no worker has begun, and helps with its own
// while it waits for one.
class ChunkedListing {
 public:
  // For the open directory `dir`, whose mount points `mounts` tells, on a
  // file system `volume` tells of (or null); both outlive this.
  ChunkedListing(int dir, const host::MountTest& mounts, const VolumeTraits* volume, VerdictSink sink);
  ~ChunkedListing();
  ChunkedListing(const ChunkedListing&) = delete;
  ChunkedListing& operator=(const ChunkedListing&) = delete;

  // Adds the entry `name` of the listing's kind `type`; the verdicts of
  // earlier entries may be handed to the sink meanwhile.
  void add(const char* name, unsigned char type);
  // Hands every verdict not yet handed to the sink.
  void finish();

 private:
  static constexpr size_t kMostOut = 16;   // chunks handed out and not yet come to

  void handOut();
  void comeToOldest();
  void helpWhileRunning(const Chunk& oldest);

  int dir_;                                   // the open directory listed
  const host::MountTest& mounts_;             // what tells its mount points
  const VolumeTraits* volume_;                // its file system, or null
  VerdictSink sink_;                          // where the verdicts go, in listing order
  bool workersGiven_ = true;                  // false once the host gave no worker
  std::shared_ptr<Chunk> filling_;            // entries added and not yet handed out
  std::shared_ptr<Chunk> out_[kMostOut];      // handed out, a ring, the oldest at `first_`
  size_t first_ = 0;                          // where the oldest is in `out_`
  size_t outCount_ = 0;                       // how many are out
};

}  // namespace chkdsk
