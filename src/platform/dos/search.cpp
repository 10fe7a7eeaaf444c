// Directory search (4Eh, 4Fh). The system keeps a search's place in the
// first 21 bytes of the transfer area; each DirSearch keeps its own copy,
// so any number of searches can be open at once.
// Assumes real-mode DOS 2.0 or later and a .COM image (internal.h).
#include "platform/dos/internal.h"
#include "platform/countbysearch.h"

namespace dosbackend {
namespace {

// The transfer area as functions 4Eh and 4Fh fill it.
struct __attribute__((packed)) FoundEntry {
  uint8_t place[21];    // the system's place in the search
  uint8_t attributes;   // attribute byte of the entry found
  uint16_t time;        // when it was last written
  uint16_t date;
  uint32_t size;        // bytes
  char name[13];        // "NAME.EXT" and a NUL
};

static_assert(sizeof(FoundEntry) == 43, "the transfer area of a search is 43 bytes");
static_assert(sizeof(dos::DirSearch::position) >= sizeof(FoundEntry::place),
              "a search keeps the system's place");

FoundEntry transferArea;

// Every search call sets the transfer area first: a child, or any other
// search, may have moved it.
void useTransferArea() {
  Registers r;
  r.ax = 0x1A00;
  r.dx = offsetOf(&transferArea);
  int21(r);
}

void takeEntry(dos::DirSearch* search) {
  for (size_t i = 0; i < sizeof transferArea.place; ++i) search->position[i] = transferArea.place[i];
  search->attributes = transferArea.attributes;
  transferArea.name[sizeof transferArea.name - 1] = '\0';
  copyOut(transferArea.name, search->name, sizeof search->name);
}

}  // namespace
}  // namespace dosbackend

namespace dos {

using namespace dosbackend;

DosError firstDirEntry(const char* pattern, uint8_t mask, DirSearch* search) {
  const DosName name(pattern);
  useTransferArea();
  Registers r;
  r.ax = 0x4E00;
  r.cx = mask;
  r.dx = offsetOf(name.bytes);
  const DosError error = callDos(r);
  if (error == kOk) takeEntry(search);
  return error;
}

DosError nextDirEntry(DirSearch* search) {
  useTransferArea();
  for (size_t i = 0; i < sizeof transferArea.place; ++i) transferArea.place[i] = search->position[i];
  Registers r;
  r.ax = 0x4F00;
  const DosError error = callDos(r);
  if (error == kOk) takeEntry(search);
  return error;
}

// DOS finds every entry with its attributes from the directory itself.
DosError firstEntryForWalk(const char* pattern, DirSearch* search) { return firstDirEntry(pattern, 0x3F, search); }

DosError countDirEntries(const char* pattern, uint8_t mask, Counter* count) {
  return countBySearch(pattern, mask, count);
}

}  // namespace dos
