// Files of the in-memory DOS world: entries, contents within a drive's
// capacity, devices, unique names and the handle table.
#include <cstring>

#include "pattern.h"
#include "world_state.h"

namespace world {
namespace {

// Only contents count: names and directories take no room, and sizes are not rounded up. Files of
// 100 bytes here and 50 in a sub-directory make 150.
size_t bytesBelow(const Entry& dir) {
  size_t total = 0;
  for (const auto& child : dir.children)
    total += child->isDirectory() ? bytesBelow(*child) : child->contents.size();
  return total;
}

}  // namespace

// Cuts the text to fit and ends it with a NUL, returning the length without it: "HELLO" with a cap
// of 4 gives "HEL" and 3. A cap of 0 writes nothing.
size_t copyOut(const std::string& text, char* out, size_t cap) {
  if (cap == 0) return 0;
  size_t length = std::min(text.size(), cap - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

size_t World::State::usedBytes(int drive) const {
  return drives[drive].root ? bytesBelow(*drives[drive].root) : 0;
}

size_t World::State::freeBytes(int drive) const {
  size_t capacity = drives[drive].capacity;
  if (capacity == kUnlimited) return kUnlimited;
  size_t used = usedBytes(drive);
  // A drive may hold more than its capacity; without this test the unsigned subtraction would wrap
  // to a huge free space.
  return used >= capacity ? 0 : capacity - used;
}

// Does not look for an entry of the same name; its callers make sure first that there is none.
std::shared_ptr<Entry> World::State::addChild(Entry& dir, const std::string& name,
                                              uint8_t attributes) {
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->attributes = attributes;
  entry->parent = &dir;
  dir.children.push_back(entry);
  return entry;
}

std::shared_ptr<OpenFile> World::State::deviceFile(Target target) const {
  auto file = std::make_shared<OpenFile>();
  file->target = target;
  file->writable = true;
  return file;
}

// Leaves the handle table alone: createFile tests for a free handle before this call and adds the
// file after it.
dos::DosError World::State::createForWriting(const std::string& path, bool append,
                                             std::shared_ptr<OpenFile>* file) {
  Located at = locate(path, true);
  if (at.error == dos::kInvalidDrive) return dos::kPathNotFound;
  if (at.error != 0) return at.error;
  if (at.device != Target::File) {
    *file = deviceFile(at.device);
    return dos::kOk;
  }
  if (at.leaf.empty()) return dos::kAccessDenied;
  if (hasWildcards(at.leaf)) return dos::kPathNotFound;
  std::shared_ptr<Entry> entry = at.entry;
  if (entry != nullptr && (!entry->isPlainFile() || (entry->attributes & dos::kAttrReadOnly)))
    return dos::kAccessDenied;
  // Tested before the entry is added or emptied, so a refused write changes nothing on the drive.
  if (dos::DosError e = driveError(at.drive, true)) return e;
  if (entry == nullptr)
    entry = addChild(*at.dir, at.leaf, dos::kAttrArchive);
  else if (!append)
    entry->contents.clear();
  auto open = std::make_shared<OpenFile>();
  open->target = Target::File;
  open->entry = entry;
  open->drive = at.drive;
  open->position = append ? entry->contents.size() : 0;
  open->writable = true;
  *file = open;
  return dos::kOk;
}

size_t World::State::writeTo(OpenFile& file, const std::string& bytes) {
  switch (file.target) {
    case Target::Console:
      // An empty write to the console leaves no trace in the lists of writes and events.
      if (bytes.empty()) return 0;
      console += bytes;
      consoleWrites.push_back(bytes);
      events.push_back("out " + bytes);
      return bytes.size();
    case Target::Nul:
      return bytes.size();
    case Target::Printer:
      printer += bytes;
      return bytes.size();
    case Target::File:
      break;
  }
  std::string& contents = file.entry->contents;
  // Another handle may have shortened the file since this one last moved.
  if (file.position > contents.size()) file.position = contents.size();
  if (bytes.empty()) {
    contents.resize(file.position);  // a write of nothing ends the file here
    return 0;
  }
  // Bytes written over already count as used, so only those past the end need free room. With 10
  // bytes in the file, the position at 6 and 3 bytes free, a write of 20 stores 4 + 3 = 7 and the
  // file ends at 13.
  size_t overwritten = contents.size() - file.position;
  size_t room = freeBytes(file.drive);
  size_t stored = bytes.size();
  if (room != kUnlimited && stored > overwritten + room) stored = overwritten + room;
  contents.replace(file.position, std::min(stored, overwritten), bytes, 0, stored);
  file.position += stored;
  return stored;
}

// Names come from a fixed mixing of a counter, so every world makes the
// same names in the same order.
std::string World::State::uniqueName(const Entry& dir, bool take) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (uint32_t counter = uniqueCounter;; ++counter) {
    uint64_t value = (static_cast<uint64_t>(counter) + 1) * 2654435761u % 2821109907456u;  // 36^8
    std::string name(8, '0');
    // Filled from the right, lowest digit first; a small value leaves zeros on the left.
    for (int i = 7; i >= 0; --i) {
      name[i] = kDigits[value % 36];
      value /= 36;
    }
    // Counter 0 gives A, 25 gives Z and 26 gives A again.
    name[0] = kDigits[10 + (counter % 26)];  // a letter first, like DOS's own
    bool taken = false;
    for (const auto& child : dir.children)
      if (sameName(child->name, name)) taken = true;
    if (taken) continue;
    // The counter moves past any names skipped as taken. Without take it stays, so asking again
    // gives the same name while the directory is unchanged.
    if (take) uniqueCounter = counter + 1;
    return name;
  }
}

bool World::State::handleFree() const {
  size_t open = 0;
  for (const auto& h : handles)
    if (h != nullptr) ++open;
  // Counts the slots in use, not the size of the table, because closed handles leave empty slots
  // behind.
  return open < handleLimit;
}

dos::Handle World::State::addHandle(std::shared_ptr<OpenFile> file) {
  // The lowest free slot is used first, as closed handles are given out again. The limit is not
  // tested here; callers ask handleFree beforehand.
  for (size_t i = 0; i < handles.size(); ++i)
    if (handles[i] == nullptr) {
      handles[i] = std::move(file);
      return static_cast<dos::Handle>(i);
    }
  handles.push_back(std::move(file));
  return static_cast<dos::Handle>(handles.size() - 1);
}

OpenFile* World::State::handleFile(dos::Handle handle) const {
  // A number outside the table and a closed slot both come back as null, which callers report as
  // an invalid handle.
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size()) return nullptr;
  return handles[handle].get();
}

}  // namespace world
