// Files and handles: unique create (5Ah), open (3Dh), create (3Ch), close
// (3Eh), read (3Fh), write (40h), device information (4400h), rename (56h)
// and erase (41h).
// Assumes real-mode DOS 3.0 or later and a .COM image (internal.h).
#include "platform/dos/internal.h"

namespace dos {

using namespace dosbackend;

DosError createUnique(const char* dir, char* fullName, size_t cap, Handle* handle) {
  // The system writes the generated name behind the directory: 13 bytes.
  char request[sizeof(DosName::bytes) + 1 + 13] = {};
  const DosName name(dir);
  size_t length = copyOut(name.bytes, request, sizeof name.bytes);
  if (length > 0 && request[length - 1] != '\\' && request[length - 1] != ':') request[length++] = '\\';
  Registers r;
  r.ax = 0x5A00;
  r.cx = 0;
  r.dx = offsetOf(request);
  const DosError error = callDos(r);
  if (error != kOk) return error;
  *handle = static_cast<Handle>(r.ax);
  copyOut(request, fullName, cap);
  return kOk;
}

DosError openRead(const char* name, Handle* handle) {
  const DosName dosName(name);
  Registers r;
  r.ax = 0x3D00;
  r.dx = offsetOf(dosName.bytes);
  const DosError error = callDos(r);
  if (error == kOk) *handle = static_cast<Handle>(r.ax);
  return error;
}

DosError createFile(const char* name, Handle* handle) {
  const DosName dosName(name);
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0;
  r.dx = offsetOf(dosName.bytes);
  const DosError error = callDos(r);
  if (error == kOk) *handle = static_cast<Handle>(r.ax);
  return error;
}

DosError closeHandle(Handle handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  return callDos(r);
}

DosError readHandle(Handle handle, void* buffer, uint16_t count, uint16_t* got) {
  Registers r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = offsetOf(buffer);
  const DosError error = callDos(r);
  *got = error == kOk ? r.ax : 0;
  return error;
}

DosError writeHandle(Handle handle, const void* buffer, uint16_t count, uint16_t* written) {
  Registers r;
  r.ax = 0x4000;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = offsetOf(buffer);
  const DosError error = callDos(r);
  *written = error == kOk ? r.ax : 0;
  return error;
}

DosError deviceInfo(Handle handle, uint16_t* word) {
  Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  const DosError error = callDos(r);
  *word = error == kOk ? r.dx : 0;
  return error;
}

DosError renameFile(const char* from, const char* to) {
  const DosName oldName(from);
  const DosName newName(to);
  Registers r;
  r.ax = 0x5600;
  r.dx = offsetOf(oldName.bytes);
  r.di = offsetOf(newName.bytes);   // ES:DI, and ES is DS
  return callDos(r);
}

DosError eraseFile(const char* name) {
  const DosName dosName(name);
  Registers r;
  r.ax = 0x4100;
  r.dx = offsetOf(dosName.bytes);
  return callDos(r);
}

// One program runs at a time and no other user acts on its files: a
// name stands for the file the program made under it, with nothing held.
DosError holdFile(Handle, const char*) { return kOk; }
DosError checkHeldName(const char*) { return kOk; }

// A directory that cannot hold the work files ends the run with its error,
// which says all there is.
bool workFilesFallbackDir(char* out, size_t cap) {
  if (cap > 0) out[0] = '\0';
  return false;
}

void tellWorkDirRefused(const char*, DosError, const char*) {}

}  // namespace dos
