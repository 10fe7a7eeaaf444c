// What the POSIX backend's files share among themselves; not for the programs.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/host.h"

namespace host::detail {

// A host file descriptor, closed when its holder goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A DOS-view name resolved to the host: the drive it lies on (0 = A:), the
// host path it means, and the directory holding its last element, reached
// from the drive's root without following a link.
struct HostName {
  int drive = 0;            // drive index, 0 for A:
  std::string path;         // absolute host path, no trailing "/" but at "/"
  Descriptor parent;        // the directory holding `leaf`; the root itself for a drive's root
  std::string leaf;         // host name of the last element; "." for a drive's root
  int hostError = 0;        // on failure, the host's errno; ELOOP for a link on the way
};

// A DOS-view name taken apart on its way to the host: where it starts and
// the host names of its elements below that.
struct Route {
  int drive = 0;                        // drive index, 0 for A:
  bool fromUnreadCurrent = false;       // starts at the process's own directory, whose path is not known
  std::vector<std::string> elements;    // host names below the start, in order
};

// Takes a DOS-view name apart: the drive (15 for one not mapped, 152 for a
// root that is missing), the current directory's elements for a relative
// name, "." and ".." by the text, presented names decoded. Reads nothing
// from the disk but the drive's root.
dos::DosError routeOf(const char* dosName, Route* out, int* hostError);

// The host path of the route's elements as the kernel, and so the mount
// table, names it: its drive's root as the root's descriptor is named, no
// link on the way. "" where that cannot be told.
std::string kernelPathOf(const Route& route);

// Opens the route's first `count` elements as a directory, with `flags`
// (O_PATH to pass or enter it, O_RDONLY to read it) beside O_DIRECTORY and
// O_NOFOLLOW. Every element is opened from the route's start without
// following a link, so a link anywhere on the way or at the end (even one
// swapped in meanwhile) gives 3, path not found, as a file on the way does.
dos::DosError openElements(const Route& route, size_t count, int flags, Descriptor* out, int* hostError);

// Resolves a DOS-view name as toHost does, keeping the drive. Every element
// below the drive's root except the last is opened as a directory without
// following a link, so a link there (even one swapped in meanwhile) gives
// 3, path not found, as a file on the way does. The last element is not
// opened: it may be missing, or a file to create.
dos::DosError resolve(const char* dosName, HostName* out);

// Opens the directory that a resolved name means, with `flags` (O_RDONLY to
// read it, O_PATH to enter it) beside O_DIRECTORY and O_NOFOLLOW: a link as
// the last element is refused too (3).
dos::DosError openAsDirectory(HostName& name, int flags, Descriptor* directory);

// Opens the directory that a DOS-view name means, its last element
// included, as openAsDirectory does after resolve, in one step; `out` gets
// the drive, the host path, the last element and, on failure, the host's
// errno (its parent is left closed); `route`, when given, gets the way.
dos::DosError openWholeDirectory(const char* dosName, int flags, Descriptor* directory, HostName* out,
                                 Route* route = nullptr);

// A new descriptor on the file held under `dosName` (dos::holdFile),
// opened with `flags`, whatever the name leads to by now; -1 with errno
// when it cannot be opened, -2 when no file is held under that name.
int openHeld(const char* dosName, int flags);

// Whether the entry `leaf` of the directory `dir` is anything but the file
// held under `dosName`; false when no file is held under that name.
bool isOtherThanHeld(const char* dosName, int dir, const char* leaf);

// The signals that end a run from outside, and the break.
sigset_t stopSignalsAndBreak();

// The files the process made for itself, removed at its end (ownfiles.cpp).
// Notes the file open as `fd`, just made as the entry `leaf` of the open
// directory `directory` (both descriptors stay the caller's); its number,
// -1 where none is left. To be called with the stop signals blocked, so
// that no end comes between the making and the note.
int noteOwnFile(int directory, const char* leaf, int fd);
// Another name the noted file `note` is about to take: the entry `leaf` of
// the open directory `directory`.
void addOwnFileName(int note, int directory, const char* leaf);
// The number of the noted file that `fd` is open on; -1 for none.
int ownFileOpenAs(int fd);
// The noted file stays at the end: it is filled and the user's now.
void keepOwnFile(int note);
// Removes every noted file that is not kept, under each of its names that
// still leads to it; safe in a signal handler.
void removeOwnFiles();

// The environment entry that hands the held files on to a child, so that
// their names stand for the same files there: "VELDIN_HELD_FILES=" and,
// for each, its descriptor, device, inode and name.
std::string heldFilesEntry();

// In a child about to be started: the held descriptors stay open across
// the exec, for heldFilesEntry() to name.
void keepHeldFilesOpen();

// At start: takes the files a parent handed on as held files.
void takeHandedFiles();

// The host directory that is the root of `drive`.
const std::string& driveRoot(int drive);

// "dir/name", without doubling the "/" of the host root.
std::string joinPath(const std::string& dir, const std::string& name);

// The directory that holds an absolute host path; "/" for "/" itself.
std::string parentOf(const std::string& path);

// The host path of the file open as `fd`, whose status is `opened`, as the
// system gives the descriptor: false unless that path still leads to the
// very file (not removed or replaced since).
bool pathOfOpenFile(int fd, const struct stat& opened, std::string* path);

// Copies `text` to a caller's buffer of `cap` bytes, cut to fit and
// NUL-terminated.
inline void copyOut(const std::string& text, char* out, size_t cap) {
  if (cap == 0) return;
  const size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The DOS error for a host errno met on `hostPath`: a missing name is 2 when
// its directory exists and 3 when it does not.
dos::DosError errorFor(int error, const std::string& hostPath);

// The host name that one element of a DOS-view path means. An element in
// the form presentedName gives (every "~" starting an upper-case "~HH" of a
// byte that the encoder escapes at that place) is decoded; any other element
// is a host name as it stands, "~" and all. Reads nothing from the disk.
std::string decodeElement(std::string element);

// DOS attribute bits of the entry `name` of the open directory `dir`, from
// its status and the place of that directory. A mount point, another file
// system or a bind mount of this one, is a system entry: the walk stays on
// the directory's own mount. Read-only is what the user may not write:
// judged from the status as the system judges it for the real user where
// the entry is a file or directory of this mount on a volume that is
// `writableVolume` or not, and asked of the system for anything else.
uint8_t attributesOf(int dir, const std::string& name, const EntryStatus& entry,
                     const EntryStatus& directory, bool writableVolume);

// Whether the file system that holds the open directory `dir` is mounted
// for writing.
bool volumeWritable(int dir);

// DOS attribute bits of an entry whose status could not be read (a
// directory that may be listed but not searched): what the directory's
// listing tells of its kind, as a dirent d_type.
uint8_t attributesOfUnreadable(unsigned char type);

// The attributes of an entry that the directory's listing calls `type`
// (never a directory, never unknown), as far as its kind tells: archive for
// a regular file, system for anything else.
uint8_t attributesOfKind(unsigned char type);

// DOS "*" and "?" matching of a name against a pattern, letters in either case.
bool wildcardMatches(const std::string& pattern, const std::string& name);

// True for "*.*", which matches every name whatever it is.
bool matchesEveryName(const std::string& pattern);

// Puts the terminal back as it was if readKey left it raw; safe in a
// signal handler.
void restoreTerminal();

// Makes the terminal raw again if readKey awaits a key; safe in a signal
// handler.
void resumeKeyMode();

// Fills the drive table from DOSDRIVES, DOSCURRENT and the host's current
// directory.
void startDrives();

// "DOSCURRENT=" and the current directory of every drive but C: that is not
// at its root, in the DOS view with ";" between them ("D:\sub;E:\x"):
// the host keeps one current directory, C:'s, which a child inherits; the
// others it is handed in its environment, and startDrives takes them up.
std::string currentDirectoriesEntry();

// What an open handle stands for, as far as a write to it cares.
struct HandleKind {
  bool known = false;      // the fields below were asked
  bool device = false;     // a character device: a terminal, the null device, a printer
  bool terminal = false;   // a terminal
  dev_t which = 0;         // the device, where it is one
};

// What `fd` stands for; for a standard handle asked once, until
// standardHandlesMoved says it stands for another file.
HandleKind kindOfHandle(int fd);

// Takes a write to `fd` when it is a terminal, to be written within 50 ms,
// and sets `error` (kOk, or the failure of a write taken earlier); false,
// with nothing taken, for any other file.
bool holdConsoleWrite(int fd, const void* buffer, uint16_t count, dos::DosError* error);

// Takes a write to the file whose writes are held (gatherAppendsTo), setting
// `error` as holdConsoleWrite does; false for any other file.
bool gatherAppend(int fd, const void* buffer, uint16_t count, dos::DosError* error);
// Writes the gathered file's bytes before a write to another file `fd` (not
// to a device).
void writeGatheredAppendsBefore(int fd);
// Writes them before the open directory is examined, when it is the held
// file's own (or when that cannot be told); `status` is its status where
// that is known, else null. On a thread that records what
// it looks at (aheadpool.h) nothing is written: the directory is noted, and
// whether it changes is told by the stamps at the result's turn.
void writeGatheredAppendsBeforeExamining(int directory, const EntryStatus* status);

// Signals kept off the calling thread for the object's life, every one by
// default: while held bytes are written out, so that a signal's handler,
// which writes them on its way out, never finds a write cut short or
// writes a byte twice.
class SignalsHeldOff {
 public:
  SignalsHeldOff() : SignalsHeldOff(every()) {}
  explicit SignalsHeldOff(const sigset_t& held) { pthread_sigmask(SIG_BLOCK, &held, &before_); }
  ~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  static sigset_t every() {
    sigset_t all;
    sigfillset(&all);
    return all;
  }

  sigset_t before_;
};

}  // namespace host::detail
