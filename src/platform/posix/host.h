// What the POSIX host backend offers its own programs beyond the platform
// interface: the start of a process and the mapping between the host's file
// system and the DOS view of it. VELDIN's core never includes this; the
// companion interpreter and disk checker do, so that all three programs see
// the same drives and the same presented names.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/mounttable.h"

namespace host {

// Records the command line (argv[1..] joined by single blanks, as the DOS
// command tail), the directory holding the running program, the drive map
// (C: is "/", more letters from DOSDRIVES, e.g. "D=/srv/data;E=/media/usb")
// and the host's current directory as C:'s current directory. Called first
// thing in main.
void start(int argc, char** argv);

// The stack the process may grow, from its limit (an unlimited one taken as
// 64 MB), and whether that holds a run's own needs, the walk's levels left
// out. Where it does not, the program would end by a signal part way.
size_t stackBytes();
bool stackHoldsRun();

// The host directory that holds the running program.
std::string programDir();

// The host directory that holds the companions cmdproc and chkdsk.com: their
// installed directory below libexec when it is there, else programDir().
// The default COMSPEC names its cmdproc, and it ends the PATH handed on.
std::string companionDir();

// The host's PATH in the DOS view, whole: its absolute entries with ";"
// between them, then the companions' directory. The value of getEnv("PATH")
// is the same, but leaves out whole entries that do not fit the caller's
// buffer, so only this tells a reader that needs every entry that none is
// missing.
std::string dosSearchPath();

// The host path that a DOS-view name means: drive letter (either case) or
// the current drive, the drive's current directory for a relative name,
// "\" and "/" both separators, presented names decoded to the host's names.
// Returns 0 or a DOS error (15 for an unmapped drive, 3 for a missing
// directory on the way, or a symbolic link there: below a drive's root no
// link is followed).
dos::DosError toHost(const char* dosName, std::string* hostPath);

// The host path that a full DOS-view name means, as toHost gives it but from
// the name's text alone: nothing below the drive's root is opened, so a
// directory gone since the name was made is no error. 15 for an unmapped
// drive.
dos::DosError hostPathOf(const char* dosName, std::string* hostPath);

// Asks for the host list (dos.h) in the host file `path`, taken from the
// host's current directory when relative. Called before the run starts.
void askForHostList(const std::string& path);

// Asks for a quiet run (dos.h, quietRun). Called after start, before the
// run starts.
void askForQuietRun();

// What the host tells of one entry, read without following a link.
struct EntryStatus {
  mode_t mode = 0;          // kind and permission bits
  dev_t device = 0;         // the file system it lies on
  ino_t inode = 0;          // its number there
  uint64_t mount = 0;       // the mount it is reached through (an id never given to another
                            // where the host has one); 0 where the host does not say
  uid_t owner = 0;          // its owner
  gid_t group = 0;          // its group
  bool immutable = false;   // marked never to be changed (chattr +i)
  uint64_t allocated = 0;   // bytes of disk space given to it, as the host counts 512-byte units
};

// What tells whether an entry of an open directory lies on another mount:
// the directory's own status where it was read, else the mount table.
struct MountTest {
  const EntryStatus* directory = nullptr;   // the directory's status, where it was read
  detail::MountsAt mounts;                  // else what the mount table tells of its entries
};

// A directory of the DOS view, open for reading.
struct OpenedDirectory {
  int fd = -1;              // closed on exec; the caller closes it
  std::string path;         // its host path
  int hostError = 0;        // on failure, the host's errno; ELOOP for a link
  bool statusRead = false;  // its status was asked for: `statusError` and `status` tell what came
  int statusError = EBADF;  // 0 when `status` holds its status or it was not read, else the host's
                            // errno (EBADF: not open)
  EntryStatus status;       // its own status, read once it is open
  detail::MountsAt mounts;  // where its status was not read: what the mount table tells of its entries
};

// Opens the directory that a DOS-view name means, each element below the
// drive's root opened without following a link, the last one included.
// Its status is read once, as it is opened, except where no worker may run
// and the mount table tells that none of its entries is a mount point; what
// the gathered file holds is written first where this may be its
// directory, or, where the status was not read, before the file itself is
// examined (writeGatheredAppendsBeforeExaminingFile).
// Returns 0, or a DOS error (3 for a link or a file on the way or at the
// end, 5 for a directory the user may not read or pass).
dos::DosError openDirectory(const char* dosName, OpenedDirectory* out);

// Opens the file that a DOS-view name means for appending, created when
// missing, as an interpreter's ">>" needs: CON, NUL and PRN are the
// devices, and the file is reached as createFile reaches it, a link as the
// last element refused (3). `fd` closes on exec.
dos::DosError openAppend(const char* dosName, int* fd);

// Whether the open file `fd`, whose host name is `name`, is a work file of
// a run that is still going on (this one's or another's): a name of the
// shape createUnique gives with an extension, and the lock that a held
// work file bears. A checker passes over such a file, as VELDIN's report
// leaves out its own; a work file that a stopped run left behind bears no
// lock and is a file like any other. A work file is the user's own and
// closed to everyone else, so no one else can have put that lock on it.
bool isLiveRunsWorkFile(int fd, const std::string& name);

// Reads the entry `name` of the open directory `dir` ("" for `dir` itself).
// Returns 0 or the host's errno.
int statusOf(int dir, const char* name, EntryStatus* out);

// True for an entry on another file system than its directory, or on
// another mount of the same one (a bind mount), as `find -xdev` tells them.
bool isMountPoint(const EntryStatus& entry, const EntryStatus& directory);
// The same for the entry `name` of a directory, as `test` tells.
bool isMountPoint(const EntryStatus& entry, const char* name, const MountTest& test);

// Whether the host name `hostName` matches a file pattern ("*.*", "A?C.TXT")
// as the directory search matches it: in its presented form or as it is, so
// that a pattern typed either way ("a~7Eb" or "a~b") finds the file. A
// pattern that matches every name ("*.*") needs no name presented.
// An exact-name pattern (see exactNamePattern) matches its own name alone.
bool matchesPattern(const std::string& pattern, const char* hostName);

// The host's exact-name form of a file pattern: "=." and the presented
// form of one host name, which it matches alone, byte for byte, whatever
// the bytes (a leading dot, "~", no extension, a neighbour differing only
// in case), as no DOS pattern can. No DOS name or pattern holds "=", and
// presentedName escapes it, so nothing typed in DOS form reads as this; a
// command line and the interpreter carry it as it is, and the "." after
// the mark keeps it whole where a first parameter is split into name and
// extension.
std::string exactNamePattern(const std::string& hostName);
// True for a pattern that begins as the exact-name form does ("="), well
// made or not: it is never a DOS pattern.
bool isExactNamePattern(const std::string& pattern);
// True for an exact-name pattern that names a real entry: "=." and a name
// in the form presentedName gives, neither "." nor "..".
bool isWellFormedExactName(const std::string& pattern);
// Whether the exact-name pattern names `hostName`; never "." or "..", nor
// for a pattern that is not well made.
bool matchesExactName(const std::string& pattern, const char* hostName);

// The DOS view of an absolute host path: "C:\home\u\work" (or the letter of
// the longest mapped drive that holds it), each element as presentedName
// gives it.
std::string toDos(const std::string& hostPath);

// How the directory search and every DOS-view path present a host name:
// each byte that a command line cannot carry (control bytes, blank,
// \ " < > | * ? : ; , = %) and "~" itself written as "~" and two upper-case
// hex digits ("a b.txt" is "a~20b.txt"). C1 controls are escaped too, so no
// terminal takes one for a control sequence: both bytes of a UTF-8
// U+0080..U+009F, and a byte 0x80..0x9F outside a valid UTF-8 sequence.
// Every other byte from 0x80 up stays as it is, so valid UTF-8 ("Отчёт")
// reads as it is. The form never depends on the locale.
// A name that is exactly CON, NUL or PRN in any case has its first byte
// escaped too ("~4EUL"), since the bare word means the device. The result
// depends on the name alone; detail::decodeElement takes it back.
std::string presentedName(const std::string& hostName);

// The text with each control character that presentedName escapes (C0,
// DEL, C1) written the same way, and every other byte as it is: for a
// message that quotes a host path or what the user typed.
std::string withControlsEscaped(const std::string& text);

// True for CON, NUL and PRN in any case, with no extension: as the last
// element of a name the user gives, the words that name a device.
bool isDeviceName(const std::string& element);

// The DOS error for a host errno. `directoryChange` maps a missing name to
// 3 rather than 2.
dos::DosError fromErrno(int error, bool directoryChange = false);

// Writes what the terminal still holds of earlier writes, at once: before
// a wait, a read, a child, an error report or the end.
void writeHeldConsole();
// Says that a standard handle now stands for another file than before.
void standardHandlesMoved();
// The same from a break's signal handler: a write to the terminal that is
// going on is waited for (a while at most), and what is held after it is
// written, so that no line already begun is left unfinished.
void writeHeldConsoleOnBreak();

// From now on the writes to the regular file `fd`, which the DOS-view name
// `dosName` names, are held in memory and written in large pieces (see
// writeGatheredAppends for when); any file held before is written first, and its
// error returned. A file of any other kind is not held.
dos::DosError gatherAppendsTo(int fd, const char* dosName);
// Writes what the gathered file holds now: before a line that might look at
// the file otherwise than by appending to it. 0 or the write's DOS error.
dos::DosError writeGatheredAppends();
// The same, and the file's writes are no longer held.
dos::DosError releaseGatheredAppends();
// Writes what the gathered file holds before the entry listed with the
// inode number `inode` is examined, where that may be the gathered file, so
// that a check sees even its own lines before it, as written line by line.
// A check calls it before each entry; on a thread that examines ahead of
// the program it writes nothing (the gathered file's directory is held as
// changing there).
void writeGatheredAppendsBeforeExaminingFile(uint64_t inode);
// Writes what the gathered file holds from a signal handler on the way out.
void writeGatheredAppendsOnBreak();
// How many worker threads read ahead of the program, `most` at most: none on
// one core, or where VELDIN_SEQUENTIAL is set to anything but the empty
// text, else one a core.
unsigned workersForReadingAhead(unsigned most);
// A thread started to be joined.
struct JoinableWorker {
  pthread_t thread;   // its handle
  pid_t task;         // the host's id of its task, set before it runs its loop
};
// Starts up to `count` threads running `loop`, every signal blocked in
// them (a break is the program's own thread's), on stacks sized to what the
// workers need; how many started, which may be fewer, or none, where the
// host has no more threads to give. `joinable` null: they are detached;
// else the first so many of `joinable` are theirs, for joinWorkers.
unsigned startWorkers(unsigned count, void (*loop)(), JoinableWorker* joinable = nullptr);
// Joins the threads, whose loops have been told to return, and waits until
// the host counts them no more against a process limit, which it does a
// moment after a join.
void joinWorkers(JoinableWorker* workers, unsigned count);
// From now on the directories that hold the regular files open as `fds`
// (the program's standard output and error, two at most) are held as
// changing (aheadpool.h), in place of any named before. False, with none left,
// when one of those directories cannot be told: a handle is no regular
// file, or one of more names than one or of none, or the host does not say.
bool holdFoldersOfOutputsAsChanging(const std::vector<int>& fds);

}  // namespace host
