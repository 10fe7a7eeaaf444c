// Chunks of a long listing examined on the pool's workers. A chunk holds
// copies of its entries' names, so the listing's buffer is read on while
// workers examine; a worker writes nothing but the chunk's verdicts, and
// only the thread that reads the listing reports them.
#include "chunks.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/aheadpool.h"

namespace chkdsk {

namespace {

constexpr size_t kChunkEntries = 256;      // entries a chunk holds at most: a few hundred microseconds of work
constexpr size_t kChunkNameBytes = 8192;   // and their names' bytes, NULs counted: any one name fits

}  // namespace

struct Chunk : host::AheadJob {
  // Set by the listing's thread before the chunk is handed out:
  int dir = -1;                                   // the open directory
  const host::MountTest* mounts = nullptr;        // what tells its mount points
  const VolumeTraits* volume = nullptr;           // its file system, or null
  size_t count = 0;                               // entries held
  size_t nameBytes = 0;                           // bytes of `names` used
  uint16_t nameAt[kChunkEntries];                 // where each entry's name begins in `names`
  unsigned char type[kChunkEntries];              // each entry's kind in the listing
  char names[kChunkNameBytes];                    // the names, each ending in NUL
  // Whoever examines the chunk writes, the listing's thread reads after:
  Verdict verdicts[kChunkEntries];                // one for each entry
  // The listing's thread's alone:
  bool examinedHere = false;                      // no worker examined it: its verdicts are there

  bool fits(size_t nameLength) const {
    return count < kChunkEntries && nameBytes + nameLength + 1 <= kChunkNameBytes;
  }

  void add(const char* name, size_t nameLength, unsigned char kind) {
    nameAt[count] = static_cast<uint16_t>(nameBytes);
    type[count] = kind;
    std::memcpy(names + nameBytes, name, nameLength + 1);
    nameBytes += nameLength + 1;
    ++count;
  }

  void examine() {
    for (size_t i = 0; i < count; ++i)
      verdicts[i] = examineEntry(dir, names + nameAt[i], type[i], *mounts, volume);
  }

  bool run(std::vector<std::shared_ptr<host::AheadJob>>*) override {
    examine();
    heldBytes = sizeof *this;
    return true;
  }
};

ChunkedListing::ChunkedListing(int dir, const host::MountTest& mounts, const VolumeTraits* volume,
                               VerdictSink sink)
    : dir_(dir), mounts_(mounts), volume_(volume), sink_(sink) {}

// Every chunk out has been come to by finish(); one still out here (a
// listing given up half-way) must not be examined after the directory is
// closed, so it is waited for.
ChunkedListing::~ChunkedListing() {
  while (outCount_ > 0) {
    std::shared_ptr<Chunk>& oldest = out_[first_];
    if (!host::ahead::claim(*oldest)) host::ahead::await(*oldest);
    oldest.reset();
    first_ = (first_ + 1) % kMostOut;
    --outCount_;
  }
}

void ChunkedListing::add(const char* name, unsigned char type) {
  const size_t length = std::strlen(name);
  if (filling_ != nullptr && !filling_->fits(length)) handOut();
  if (filling_ == nullptr) {
    filling_ = std::make_shared<Chunk>();
    filling_->dir = dir_;
    filling_->mounts = &mounts_;
    filling_->volume = volume_;
  }
  filling_->add(name, length, type);
}

// The chunk being filled goes to the workers, room made for it first; where
// the host gives no worker it is examined here and then.
void ChunkedListing::handOut() {
  if (outCount_ == kMostOut) comeToOldest();
  if (workersGiven_ && !host::ahead::queue({filling_})) workersGiven_ = false;
  if (!workersGiven_ && host::ahead::claim(*filling_)) {
    filling_->examine();
    filling_->examinedHere = true;
  }
  out_[(first_ + outCount_) % kMostOut] = std::move(filling_);
  ++outCount_;
}

// While a worker examines the oldest chunk (no longer among those out),
// this thread examines the next ones no worker has begun, rather than sleep.
void ChunkedListing::helpWhileRunning(const Chunk& oldest) {
  for (size_t i = 0; i < outCount_ && oldest.state.load() == host::AheadJob::State::kRunning; ++i) {
    Chunk& later = *out_[(first_ + i) % kMostOut];
    if (later.examinedHere || !host::ahead::claim(later)) continue;
    later.examine();
    later.examinedHere = true;
  }
}

// The oldest chunk's verdicts go to the sink: examined here where no worker
// had begun it or none gave a result.
void ChunkedListing::comeToOldest() {
  std::shared_ptr<Chunk> oldest = std::move(out_[first_]);
  first_ = (first_ + 1) % kMostOut;
  --outCount_;
  if (!oldest->examinedHere) {
    helpWhileRunning(*oldest);
    if (host::ahead::claim(*oldest) || !host::ahead::await(*oldest)) oldest->examine();
  }
  for (size_t i = 0; i < oldest->count; ++i)
    sink_.take(sink_.context, oldest->names + oldest->nameAt[i], oldest->verdicts[i]);
}

void ChunkedListing::finish() {
  if (filling_ != nullptr) handOut();
  while (outCount_ > 0) comeToOldest();
}

}  // namespace chkdsk
