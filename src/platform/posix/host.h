// What the POSIX host backend offers its own programs beyond the platform
// interface: the start of a process and the mapping between the host's file
// system and the DOS view of it. VELDIN's core never includes this; the
// companion interpreter and disk checker do, so that all three programs see
// the same drives and the same presented names.
#pragma once

#include <string>

#include "platform/dos.h"

namespace host {

// Records the command line (argv[1..] joined by single blanks, as the DOS
// command tail), the directory holding the running program, the drive map
// (C: is "/", more letters from DOSDRIVES, e.g. "D=/srv/data;E=/media/usb")
// and the host's current directory as C:'s current directory. Called first
// thing in main.
void start(int argc, char** argv);

// The host directory that holds the running program.
std::string programDir();

// The host directory that holds the companions cmdproc and chkdsk.com: their
// installed directory below libexec when it is there, else programDir().
// The default COMSPEC names its cmdproc, and it ends the PATH handed on.
std::string companionDir();

// The host path that a DOS-view name means: drive letter (either case) or
// the current drive, the drive's current directory for a relative name,
// "\" and "/" both separators, presented names decoded to the host's names.
// Returns 0 or a DOS error (15 for an unmapped drive, 3 for a missing
// directory on the way).
dos::DosError toHost(const char* dosName, std::string* hostPath);

// The DOS view of an absolute host path: "C:\home\u\work" (or the letter of
// the longest mapped drive that holds it), each element as presentedName
// gives it.
std::string toDos(const std::string& hostPath);

// How the directory search and every DOS-view path present a host name:
// each byte that a command line cannot carry (control bytes, blank,
// \ " < > | * ? : ; , = %) and "~" itself written as "~" and two upper-case
// hex digits ("a b.txt" is "a~20b.txt"); bytes from 0x80 up stay as they are.
// A name that is exactly CON, NUL or PRN in any case has its first byte
// escaped too ("~4EUL"), since the bare word means the device. The result
// depends on the name alone; detail::decodeElement takes it back.
std::string presentedName(const std::string& hostName);

// True for CON, NUL and PRN in any case, with no extension: as the last
// element of a name the user gives, the words that name a device.
bool isDeviceName(const std::string& element);

// The DOS error for a host errno. `directoryChange` maps a missing name to
// 3 rather than 2.
dos::DosError fromErrno(int error, bool directoryChange = false);

}  // namespace host
