// The in-memory world's drive, directory and file services of the platform
// interface. May assume: a World exists. Every call counts first (a planned
// break may end the run there), before anything of its own is built.
#include <cstring>

#include "pattern.h"
#include "world_state.h"

namespace dos {
namespace {

using world::copyOut;
using world::Located;
using world::OpenFile;
using world::Op;
using world::Target;

world::World::State& state() { return world::activeState(); }

// A path whose drive does not exist is a path not found, except for a
// change of drive.
DosError pathError(const Located& at) {
  return at.error == kInvalidDrive ? DosError{kPathNotFound} : at.error;
}

}  // namespace

DosError getCurrentDir(char* out, size_t cap) {
  world::World::State& s = state();
  // The output is emptied before the error goes back, so a caller that looks only at the text
  // finds no directory there.
  if (DosError e = s.enterCall(Op::GetCurrentDir)) {
    copyOut("", out, cap);
    return e;
  }
  // currentDirEntry falls back to the root when a stored name no longer leads to a directory, so
  // on drive C: the answer is then "C:\".
  copyOut(s.fullPathOf(s.currentDrive, *s.currentDirEntry(s.currentDrive)), out, cap);
  return kOk;
}

DosError changeDir(const char* path) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(Op::ChangeDir)) return e;
  std::string p = s.cut(path);
  // A null path also ends here, since cut turns it into an empty string; nothing changes and the
  // call succeeds.
  if (p.empty()) return kOk;
  if (p.size() >= 2 && p[1] == ':') {
    // driveIndex does not check that it was given a letter, so the range test must come before the
    // index: '1' gives 49 - 65 = -16 and is refused.
    int drive = world::driveIndex(p[0]);
    if (drive < 0 || drive >= world::kDriveCount || !s.drives[drive].present)
      return kInvalidDrive;
    // The drive changes before the directory is looked up, so a directory that is not found on
    // another drive still leaves that drive current.
    s.currentDrive = drive;
    if (p.size() == 2) return kOk;
  }
  Located at = s.locateDir(p, true);
  if (at.error != 0) return at.error;
  // The directory is kept as names from the root and not as a pointer; currentDirEntry looks them
  // up again on each use.
  s.drives[at.drive].currentDir = world::namesFromRoot(*at.dir);
  return kOk;
}

DosError getAttributes(const char* name, uint8_t* attributes) {
  world::World::State& s = state();
  *attributes = 0;
  if (DosError e = s.enterCall(Op::GetAttributes)) return e;
  Located at = s.locate(s.cut(name), true);
  if (at.error != 0) return pathError(at);
  // A device name succeeds and leaves the attributes at 0.
  if (at.device != Target::File) return kOk;
  if (at.entry == nullptr) return kFileNotFound;
  if (at.entry->parent == nullptr) return kPathNotFound;  // a root has no entry of its own
  *attributes = at.entry->attributes;
  return kOk;
}

// As DOS gives it: the names as they are stored, a name not there in
// capitals, a device as "D:/NAME".
DosError trueName(const char* name, char* out, size_t cap) {
  world::World::State& s = state();
  // Emptied first, so the error returns below leave an empty string and not old text.
  copyOut("", out, cap);
  if (DosError e = s.enterCall(Op::TrueName)) return e;
  Located at = s.locate(s.cut(name), true);
  if (at.error != 0) return pathError(at);
  std::string full;
  if (at.device != Target::File) {
    // The extension goes: "nul.txt" on drive C: gives "C:/NUL".
    full = std::string(1, static_cast<char>('A' + at.drive)) + ":/" + world::upperName(at.leaf.substr(0, at.leaf.find('.')));
  } else if (at.entry != nullptr) {
    full = s.fullPathOf(at.drive, *at.entry);
  } else {
    full = s.fullPathOf(at.drive, *at.dir);
    // fullPathOf ends in a backslash only for a root, so "C:\" takes the name directly while
    // "C:\DIR" needs a separator first.
    if (full.back() != '\\') full += '\\';
    full += world::upperName(at.leaf);
  }
  copyOut(full, out, cap);
  return kOk;
}

DosError createUnique(const char* dir, char* fullName, size_t cap, Handle* handle) {
  world::World::State& s = state();
  copyOut("", fullName, cap);
  if (DosError e = s.enterCall(Op::CreateUnique)) return e;
  std::string d = s.cut(dir);
  Located at = s.locateDir(d, true);
  if (at.error != 0) return pathError(at);
  // locateDir has already refused a drive that is not ready; this adds the write protection. Like
  // the handle test below, it comes before uniqueName, so a refused call uses up no name and
  // leaves no file.
  if (DosError e = s.driveError(at.drive, true)) return e;
  if (!s.handleFree()) return kTooManyOpenFiles;
  std::string name = s.uniqueName(*at.dir, true);
  auto open = std::make_shared<OpenFile>();
  open->target = Target::File;
  open->entry = s.addChild(*at.dir, name, 0);
  open->drive = at.drive;
  open->writable = true;
  *handle = s.addHandle(open);
  // The result begins with the directory as the caller wrote it, so a relative path stays
  // relative: "TEMP" gets a backslash before the name, while "C:", "TEMP\" and an empty string do
  // not.
  bool separated = d.empty() || d.back() == '\\' || d.back() == '/' || d.back() == ':';
  copyOut(d + (separated ? "" : "\\") + name, fullName, cap);
  return kOk;
}

DosError openRead(const char* name, Handle* handle) {
  world::World::State& s = state();
  *handle = -1;
  if (DosError e = s.enterCall(Op::OpenRead)) return e;
  Located at = s.locate(s.cut(name), true);
  if (at.error != 0) return pathError(at);
  std::shared_ptr<OpenFile> open;
  if (at.device != Target::File) {
    // deviceFile marks what it returns as writable, so a device opened here for reading also
    // accepts writeHandle.
    open = s.deviceFile(at.device);
  } else {
    // locate leaves the leaf empty when the path names a directory by its form: a root, a trailing
    // separator, "." or "..".
    if (at.leaf.empty()) return kAccessDenied;
    if (at.entry == nullptr || at.entry->isLabel()) return kFileNotFound;
    if (at.entry->isDirectory()) return kAccessDenied;
    open = std::make_shared<OpenFile>();
    open->target = Target::File;
    open->entry = at.entry;
    open->drive = at.drive;
  }
  if (!s.handleFree()) return kTooManyOpenFiles;
  *handle = s.addHandle(open);
  return kOk;
}

DosError createFile(const char* name, Handle* handle) {
  world::World::State& s = state();
  *handle = -1;
  if (DosError e = s.enterCall(Op::CreateFile)) return e;
  // This must come before createForWriting, which empties an existing file: tested afterwards, a
  // full handle table would cost the file its contents.
  if (!s.handleFree()) return kTooManyOpenFiles;
  std::shared_ptr<OpenFile> open;
  if (DosError e = s.createForWriting(s.cut(name), false, &open)) return e;
  *handle = s.addHandle(open);
  return kOk;
}

DosError closeHandle(Handle handle) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(Op::Close)) return e;
  if (s.handleFile(handle) == nullptr) return world::kInvalidHandle;
  // The slot is emptied but stays in the table, so the other handles keep their numbers and
  // addHandle can use this one again.
  s.handles[handle] = nullptr;
  return kOk;
}

DosError readHandle(Handle handle, void* buffer, uint16_t count, uint16_t* got) {
  world::World::State& s = state();
  *got = 0;
  if (DosError e = s.enterCall(Op::Read)) return e;
  OpenFile* file = s.handleFile(handle);
  if (file == nullptr) return world::kInvalidHandle;
  if (file->target != Target::File) return kOk;  // devices have nothing to give
  // Tested on each read, not just at the open, so a drive that stops being ready later fails here.
  if (DosError e = s.driveError(file->drive, false)) return e;
  const std::string& contents = file->entry->contents;
  // The end of the file is a success with *got left at 0. The position can lie beyond the end when
  // another handle has shortened the file.
  if (file->position >= contents.size()) return kOk;
  // With 300 bytes in the file, the position at 256 and a count of 128, n is 44.
  size_t n = std::min<size_t>(count, contents.size() - file->position);
  std::memcpy(buffer, contents.data() + file->position, n);
  file->position += n;
  *got = static_cast<uint16_t>(n);
  return kOk;
}

DosError writeHandle(Handle handle, const void* buffer, uint16_t count, uint16_t* written) {
  world::World::State& s = state();
  *written = 0;
  if (DosError e = s.enterCall(Op::Write)) return e;
  OpenFile* file = s.handleFile(handle);
  if (file == nullptr) return world::kInvalidHandle;
  if (!file->writable) return kAccessDenied;
  if (file->target == Target::File)
    if (DosError e = s.driveError(file->drive, true)) return e;
  // A count of 0 gives an empty string, which writeTo takes as an order to end a file at its
  // position.
  std::string bytes(static_cast<const char*>(buffer), count);
  // Recorded by handle number, whatever the handle leads to, and before the capacity of a drive
  // can cut the write short.
  if (handle == kStdErr) s.standardError += bytes;
  *written = static_cast<uint16_t>(s.writeTo(*file, bytes));
  // A full drive is no error here: if 10 of 25 bytes fit, *written is 10 and the result is kOk, so
  // callers must compare the counts.
  return kOk;
}

// The world is DOS: a glyph is its byte.
DosError writeGlyph(Handle handle, uint8_t glyph) {
  uint16_t written = 0;
  const DosError error = writeHandle(handle, &glyph, 1, &written);
  // Only a file on a full drive takes none of a single byte without an error; a caller of this
  // function sees no count, so it gets an error code instead.
  if (error == kOk && written == 0) return kDiskFull;
  return error;
}

DosError deviceInfo(Handle handle, uint16_t* word) {
  world::World::State& s = state();
  *word = 0;
  if (DosError e = s.enterCall(Op::DeviceInfo)) return e;
  OpenFile* file = s.handleFile(handle);
  if (file == nullptr) return world::kInvalidHandle;
  switch (file->target) {
    case Target::Console: *word = 0x80D3; break;
    case Target::Nul: *word = 0x8084; break;
    case Target::Printer: *word = 0x80A0; break;
    // A file's word is its drive number, 2 for C:, with bit 7 clear; the three device words above
    // all have bit 7 set.
    case Target::File: *word = static_cast<uint16_t>(file->drive & 0x3F); break;
  }
  return kOk;
}

DosError renameFile(const char* from, const char* to) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(Op::Rename)) return e;
  std::string fromName = s.cut(from);
  std::string toName = s.cut(to);
  Located source = s.locate(fromName, true);
  if (source.error != 0) return pathError(source);
  if (source.device != Target::File || source.leaf.empty()) return kAccessDenied;
  if (source.entry == nullptr || source.entry->isLabel()) return kFileNotFound;
  // The target is looked up without touching its drive, so that a target on another drive that is
  // not ready still gives kNotSameDevice below.
  Located target = s.locate(toName, false);
  // This comes before the target's own error: locate sets the drive before it can fail, so the
  // comparison holds even for a drive that does not exist.
  if (target.drive != source.drive) return kNotSameDevice;
  if (target.error != 0) return pathError(target);
  if (target.device != Target::File || target.leaf.empty()) return kAccessDenied;
  // Renaming an entry to the name it already has ends here too, since locate finds the entry
  // itself.
  if (target.entry != nullptr) return kAccessDenied;
  if (world::hasWildcards(target.leaf)) return kPathNotFound;
  // Directories are renamed only in place. This also keeps one from being moved below itself,
  // which would close the chain of parents into a ring that namesFromRoot never leaves.
  if (source.entry->isDirectory() && target.dir != source.dir) return kAccessDenied;
  if (DosError e = s.driveError(source.drive, true)) return e;

  std::shared_ptr<world::Entry> entry = source.entry;
  entry->name = target.leaf;
  if (target.dir == source.dir) return kOk;  // the entry keeps its place
  auto& siblings = source.dir->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), entry));
  // The parent is a plain pointer beside the list of children; both must change together, or full
  // paths would still lead through the old directory.
  entry->parent = target.dir.get();
  target.dir->children.push_back(entry);
  return kOk;
}

DosError eraseFile(const char* name) {
  world::World::State& s = state();
  if (DosError e = s.enterCall(Op::Erase)) return e;
  Located at = s.locate(s.cut(name), true);
  if (at.error != 0) return pathError(at);
  if (at.device != Target::File || at.leaf.empty()) return kAccessDenied;
  if (at.entry == nullptr || at.entry->isLabel()) return kFileNotFound;
  if (at.entry->isDirectory() || (at.entry->attributes & kAttrReadOnly)) return kAccessDenied;
  if (DosError e = s.driveError(at.drive, true)) return e;
  auto& siblings = at.dir->children;
  // Only the directory lets go of the entry. A handle still open shares it and can go on reading,
  // but its bytes no longer count as used on the drive.
  siblings.erase(std::find(siblings.begin(), siblings.end(), at.entry));
  return kOk;
}

// Nobody but the program acts on the world's files: there is nothing to
// hold, and a name always leads to the file made under it.
DosError holdFile(Handle, const char*) { return kOk; }
DosError checkHeldName(const char*) { return kOk; }

// As on DOS: a directory that cannot hold the work files ends the run with
// its error alone.
bool workFilesFallbackDir(char* out, size_t cap) {
  copyOut("", out, cap);
  return false;
}

void tellWorkDirRefused(const char*, DosError, const char*) {}

// The host list holds nothing of the world's files: the calls are only
// recorded, so that a test sees what the scan handed over and when.
bool hostListAsked() { return !state().hostListName.empty(); }

// The name is copied out whatever the result, so the caller has it when the list does not exist
// yet.
bool hostListExists(char* name, size_t cap) {
  copyOut(state().hostListName, name, cap);
  return state().hostListExists;
}

DosError createHostList() {
  world::World::State& s = state();
  // Noted before enterCall, here and in the two calls below, so the attempt is on record even when
  // a planned fault or break stops it.
  s.hostListCalls.push_back("create");
  return s.enterCall(Op::HostList);
}

DosError addToHostList(const char* dosName) {
  world::World::State& s = state();
  s.hostListCalls.push_back(std::string("add ") + dosName);
  return s.enterCall(Op::HostList);
}

DosError closeHostList() {
  world::World::State& s = state();
  s.hostListCalls.push_back("close");
  return s.enterCall(Op::HostList);
}

}  // namespace dos
