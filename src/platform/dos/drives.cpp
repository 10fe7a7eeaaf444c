// Drives and directories: the current drive (19h, 0Eh), the current
// directory (47h, 3Bh), full names (60h) and attributes (4300h).
// Assumes real-mode DOS 3.0 or later and a .COM image (internal.h).
#include "platform/dos/internal.h"

namespace dosbackend {
namespace {

uint8_t currentDrive() {
  Registers r;
  r.ax = 0x1900;
  int21(r);
  return static_cast<uint8_t>(r.ax & 0xFF);
}

// Selecting a drive reports nothing: it took when the drive is current after.
bool selectDrive(uint8_t drive) {
  Registers r;
  r.ax = 0x0E00;
  r.dx = drive;
  int21(r);
  return currentDrive() == drive;
}

uint8_t driveNumber(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A') : 0xFF;
}

}  // namespace
}  // namespace dosbackend

namespace dos {

using namespace dosbackend;

DosError getCurrentDir(char* out, size_t cap) {
  char path[3 + 64] = {};
  path[0] = static_cast<char>('A' + currentDrive());
  path[1] = ':';
  path[2] = '\\';
  Registers r;
  r.ax = 0x4700;
  r.dx = 0;   // the current drive
  r.si = offsetOf(path + 3);
  const DosError error = callDos(r);
  if (error != kOk) {
    copyOut("", out, cap);
    return error;
  }
  copyOut(path, out, cap);
  return kOk;
}

DosError changeDir(const char* path) {
  const DosName name(path);
  if (name.bytes[0] == '\0') return kOk;
  if (name.bytes[1] == ':') {
    const uint8_t drive = driveNumber(name.bytes[0]);
    if (drive == 0xFF || !selectDrive(drive)) return kInvalidDrive;
    if (name.bytes[2] == '\0') return kOk;
  }
  Registers r;
  r.ax = 0x3B00;
  r.dx = offsetOf(name.bytes);
  return callDos(r);
}

DosError trueName(const char* name, char* out, size_t cap) {
  const DosName dosName(name);
  char canonical[128] = {};   // the size function 60h writes at most
  Registers r;
  r.ax = 0x6000;
  r.si = offsetOf(dosName.bytes);
  r.di = offsetOf(canonical);
  const DosError error = callDos(r);
  copyOut(error == kOk ? canonical : "", out, cap);
  return error;
}

DosError getAttributes(const char* name, uint8_t* attributes) {
  const DosName dosName(name);
  Registers r;
  r.ax = 0x4300;
  r.dx = offsetOf(dosName.bytes);
  const DosError error = callDos(r);
  *attributes = error == kOk ? static_cast<uint8_t>(r.cx) : 0;
  return error;
}

}  // namespace dos
