// The operating-system services VELDIN uses, as plain functions with DOS
// semantics. One backend is linked in: the POSIX host backend for the real
// programs, the in-memory DOS world for the tests.
//
// Conventions for every function here:
//  - Names are NUL-terminated byte strings (code page 437 kept as bytes). A
//    backend reads at most nameLimit() bytes of a name and ignores the rest,
//    and at most tailLimit() bytes of a command tail.
//  - A result of type DosError is 0 on success, else a DOS error code: 2 file
//    not found, 3 path not found, 4 too many open files, 5 access denied,
//    15 invalid drive, 17 not same device, 18 no more files, 80 file exists,
//    101 disk full, 150 + critical code for a critical device error (150
//    write-protected, 152 drive not ready, 162 general failure). Critical
//    errors never prompt: the call fails at once.
//  - Output buffers come with their capacity in bytes (NUL included); a
//    longer result is cut to fit and still NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos_limits.h"

namespace dos {

using DosError = uint16_t;
using Handle = int16_t;

// DOS error codes that the program tests by name.
enum : DosError {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kFileExists = 80,
  kDiskFull = 101,
  kCriticalBase = 150,          // + critical code
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kGeneralFailure = 162,
};

// Standard handles inherited by the process.
enum : Handle { kStdIn = 0, kStdOut = 1, kStdErr = 2 };

// File attribute bits, as in a DOS directory entry.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// Device-information word bits (function 4400h).
enum : uint16_t {
  kDevConsoleIn = 0x0001,
  kDevConsoleOut = 0x0002,
  kDevNull = 0x0004,
  kDevIsDevice = 0x0080,        // clear: a disk file, low bits = drive number
};

// ---- Limits of this backend ---------------------------------------------

// Longest name the system accepts (79 on DOS).
uint16_t nameLimit();
// Longest command tail handed to a child (126 on DOS).
uint16_t tailLimit();
// Directory levels below the search root that the program's stack holds
// (10 in DOS's 16 KB stack); the walk stops with error 202 beyond that.
uint16_t walkDepthLimit();
// Whether the walk reads each directory once: where the count pattern is
// "*.*", the search that finds the sub-directories admits every entry and
// counts them as it goes (the host). Otherwise the entries are counted in a
// search of their own after the sub-tree (DOS).
bool walkReadsOnce();
// Whether a first parameter that names a file without "*" or "?" and that
// matches no file in the walked tree ends the run after the walk with an
// error of its own (the host, where a mistyped name would otherwise pass
// for a tree with nothing fragmented). Otherwise the command file is run
// all the same (DOS).
bool unmatchedNameEndsRun();

// ---- Process ----------------------------------------------------------------

// The command line as one byte string, the program name excluded (the DOS
// command tail). Returns its length; the text is cut to fit cap.
size_t commandLine(char* out, size_t cap);

// Looks up an environment entry: `name` followed by "=" is compared with the
// start of each entry as stored. Returns false, out = "", when none matches.
bool getEnv(const char* name, char* out, size_t cap);

// The full name, as trueName gives it, of the disk file that standard
// output goes to, so that a report can leave that file out as it leaves out
// the work files. False, out = "", where standard output is no disk file or
// the platform names none (DOS, where a run refuses redirected output).
bool standardOutputName(char* out, size_t cap);

// Whether the user asked for the answer alone (the host's --quiet): the
// run then shows no progress, only the fragmented-file lines, the error
// lines and the totals, and every child runs with its standard output on
// the null device, its standard error as it was. DOS has no such run.
bool quietRun();

// Installs the program's own break handling: a user break (Ctrl-C) while the
// program itself runs ends the process at once with exit status 255 and no
// output. Called once, first thing.
void installBreakHandler();

// Exchanges the program's own interrupt handling with the one in force when
// it started (called right before and right after every execute).
void swapVectors();

// Runs `program` with the command tail `tail` (handed over as is, no blank
// added in front) and waits for its end. Returns 0 when the child started
// and ended, else the error of the failed start (2 for an empty or missing
// name).
DosError execute(const char* program, const char* tail);

// Exit word of the last child: high byte how it ended (0 normal, 1 Ctrl-C,
// 2 critical error, 3 stayed resident), low byte its errorlevel.
uint16_t lastExitCode();

// Ends the process with the low 8 bits of `code` as exit status.
[[noreturn]] void terminate(uint8_t code);

// ---- Console ------------------------------------------------------------------

void sound(uint16_t hertz);     // speaker tone on
void noSound();                 // speaker tone off
void delayMs(uint16_t ms);

// Shows code page 437 character `glyph` on `handle` in one write. Every
// backend: DOS and the test world write the byte; the host writes its UTF-8
// form to a terminal whose locale is UTF-8, and the byte anywhere else.
DosError writeGlyph(Handle handle, uint8_t glyph);

// One key press from the keyboard itself (not standard input). A key that
// the keyboard reports as two codes (function and cursor keys) gives 0 on
// this call and its second code on the next, like BIOS int 16h.
uint8_t readKey();

// ---- Drives and directories -----------------------------------------------

// Current directory of the current drive as "D:\WORK", or "D:\" at a root.
DosError getCurrentDir(char* out, size_t cap);

// Change directory: "" changes nothing; "d:" alone makes drive d current (15
// when it does not exist); "d:path" makes d current, then changes d's
// current directory to path; a relative path is taken from that drive's
// current directory. Both "\" and "/" separate elements.
DosError changeDir(const char* path);

// Attributes of a file or directory (function 4300h).
DosError getAttributes(const char* name, uint8_t* attributes);

// The full name the system knows a file or directory by (function 60h):
// drive letter, colon, backslash and the path from the drive's root, "."
// and ".." resolved, every element as the directory search presents it. It
// is the form in which the disk checker names the files it reports.
DosError trueName(const char* name, char* out, size_t cap);

// ---- Files ------------------------------------------------------------------------

// Creates an empty normal file with a name unique in `dir` and opens it
// (function 5Ah). `fullName` receives `dir`, a backslash unless `dir`
// already ends with one (or is empty or ends with ':'), and the generated
// name (letters and digits, no extension). Where the host can, a file made
// here and still under its name, or under the name holdFile gave it, goes
// when the program ends, however it ends short of being killed outright.
DosError createUnique(const char* dir, char* fullName, size_t cap, Handle* handle);

// Opens an existing file or device for reading (function 3Dh, read only).
DosError openRead(const char* name, Handle* handle);

// Creates a file, or empties an existing one, and opens it for writing
// (function 3Ch).
DosError createFile(const char* name, Handle* handle);

DosError closeHandle(Handle handle);

// Reads up to `count` bytes; *got < count only at the end of the file.
DosError readHandle(Handle handle, void* buffer, uint16_t count, uint16_t* got);

// Writes `count` bytes; a full disk shows as *written < count, not an error.
DosError writeHandle(Handle handle, const void* buffer, uint16_t count, uint16_t* written);

// Device-information word of an open handle (function 4400h).
DosError deviceInfo(Handle handle, uint16_t* word);

// Renames or moves a file within one drive (function 56h). Never replaces an
// existing file (5); between two drives it fails with 17.
DosError renameFile(const char* from, const char* to);

DosError eraseFile(const char* name);

// ---- The program's own files --------------------------------------------

// Holds on to the file open on `handle`, which the program has just made,
// until the program ends: from then on `name` stands, for the program and
// for every child it starts, for that file itself, whatever another user
// does to the name meanwhile, and other runs know it for a live run's work
// file. DOS and the test world, where nobody else acts on the program's
// files, have nothing to hold and succeed.
DosError holdFile(Handle handle, const char* name);

// 0 while `name` still leads to the file held under it (or holds none),
// with no link in its place; else 5 (another file is there) or the error
// of the look-up (2 when nothing is).
DosError checkHeldName(const char* name);

// ---- Where the work files go ---------------------------------------------

// The directory, in the DOS view, that takes the work files where the
// current directory cannot hold them (access denied, write-protected): the
// host's directory for temporary files. False, out = "", where there is
// none (DOS and the test world, where such a run ends with its error).
bool workFilesFallbackDir(char* out, size_t cap);

// Tells the user, where the platform has a place for such notes (the
// host's standard error), that the directory `dir` ("" for the current
// directory) cannot hold the work files, for `error`, and, unless `instead`
// is "", that they are made in `instead`.
void tellWorkDirRefused(const char* dir, DosError error, const char* instead);

// ---- Host list ----------------------------------------------------------------

// The host list: a file of the host's own, asked for on the host's command
// line, that receives the host path of every reported fragmented file, each
// record ended by a NUL, for the host's tools. DOS has none.

// Whether a host list was asked for.
bool hostListAsked();

// Whether the host list's file exists already (a device counts); its name,
// as messages show it, in `name`.
bool hostListExists(char* name, size_t cap);

// Creates the host list, or empties it, for writing, at the start of the
// run; one that the run ends without closing is removed at the end, so
// that a list that is there is a whole scan's. A failure is named, with
// its cause, where the host keeps such notes.
DosError createHostList();

// Adds the file that a full DOS-view name names as the list's next record.
DosError addToHostList(const char* dosName);

// Writes out what the host list holds and closes it: it is filled.
DosError closeHostList();

// ---- Directory search (functions 4Eh, 4Fh) -----------------------------

// Longest entry name + NUL (kEntryNameCapacity) comes from the backend's
// dos_limits.h: every level of the walk holds a DirSearch, so DOS keeps it small.

// One directory search in progress. Searches are independent: any number
// may be open at once, each continuing where it stood.
struct DirSearch {
  uint8_t attributes;                     // attribute byte of the found entry
  char name[kEntryNameCapacity];          // its name, "NAME.EXT" on DOS (dos_limits.h)
  uint8_t position[24];                   // the backend's place in the search
};

// Starts a search for `pattern` (a path whose last element may hold "?" and
// "*"). An entry is found when it matches and its hidden, system and
// directory bits all lie within `mask`; read-only and archive never exclude
// an entry; a volume label only with bit 8 in the mask. Returns 0 with the
// entry in `search`, else 2, 3, 18 or another error.
DosError firstDirEntry(const char* pattern, uint8_t mask, DirSearch* search);

// Starts a search that admits every entry, as firstDirEntry with the mask
// 63 does, for a caller that needs of an entry only its name and, for a
// directory, its attributes: of an entry that is no directory only the
// directory bit (clear) and the hidden bit are certain, so that a backend
// that must read each entry's status for the rest (the host) reads it for
// directories alone. nextDirEntry continues it alike.
DosError firstEntryForWalk(const char* pattern, DirSearch* search);

// Continues the search; 18 at the end, and any other error where the
// directory can no longer be read (never 18 for a failed read). After any
// non-zero result the search is over and holds nothing that needs
// releasing.
DosError nextDirEntry(DirSearch* search);

// Counts in *count the entries that a search for `pattern` with `mask`
// finds: firstDirEntry and then nextDirEntry until the first non-zero
// result. Returns 0 when that result was a normal end (2 or 18), else the
// error, with *count holding the entries found before it. A backend that
// can count them without reading each one's attributes (the host, where
// nothing in the mask excludes an entry) does so.
DosError countDirEntries(const char* pattern, uint8_t mask, Counter* count);

}  // namespace dos
