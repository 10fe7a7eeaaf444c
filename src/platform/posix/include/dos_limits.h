// Build-time limits of the POSIX host backend, read by the core where a
// capacity or a counter width must be known when it is compiled. They follow
// the host: any path the host can name fits whole in the DOS view.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The host's limits: a path of 4096 bytes, its NUL included (PATH_MAX), a
// name of 255 bytes (NAME_MAX).
constexpr uint16_t kHostPathBytes = 4096;
constexpr uint16_t kHostNameBytes = 255;

// The DOS view shows a byte that a command line cannot carry as "~" and two
// hexadecimal digits, so a name or path there is up to three times as long.
constexpr uint16_t kPresentedByteWidth = 3;

// Longest name of one entry in the DOS view.
constexpr uint16_t kPresentedNameCapacity = kPresentedByteWidth * kHostNameBytes;

// Longest path the program holds: "C:" and a host path at the limit in the
// DOS view, with room behind it for one more name (a file pattern, a work
// file's name).
constexpr uint16_t kPathCapacity = 2 + kPresentedByteWidth * kHostPathBytes + kPresentedNameCapacity;

// Longest line the program holds: two paths and the words between them, as
// in "chkdsk PATH*.* >> LISTING" or an error's text naming two files.
constexpr uint16_t kLineCapacity = 2 * kPathCapacity + 64;

// The first parameter and its parts: a host path and host names, not DOS's
// 8.3 names, so none of them is cut short of what the host accepts.
constexpr uint16_t kFirstParameterCapacity = kPathCapacity;
constexpr uint16_t kDirectoryPartCapacity = kPathCapacity;
constexpr uint16_t kNamePartCapacity = kPresentedNameCapacity;
// The dot included; an exact-name form ("=." and a presented name) splits
// as "=" and the rest, so its extension part is one longer than a name.
constexpr uint16_t kExtensionPartCapacity = kPresentedNameCapacity + 1;

// Room for an entry's name in a directory search, its NUL included.
constexpr size_t kEntryNameCapacity = kPresentedNameCapacity + 1;

// Width of the run's totals: a host tree can hold more than 65535 entries.
using Counter = uint32_t;

// Programs are never looked for in the current directory, which is usually
// the tree being examined: only along PATH, whose entries the host gives
// as absolute directories ending with the companions' own.
constexpr bool kProgramsFromCurrentDirectory = false;

// Bytes a text channel holds before it writes them out, or reads at once: a
// command file or listing of thousands of lines then takes a few calls
// rather than one per 128 bytes. A device still gets every write at once.
constexpr uint16_t kChannelBufferBytes = 32768;

// A name beginning with "." is an ordinary entry of the host ("." and ".."
// aside): not hidden, and a directory of that name is walked.
constexpr bool kDotNamesAreOrdinary = true;

// The interpreter ends with the failing checker's exit code, which VELDIN
// reports; the listing's reports need no closing line.
constexpr bool kListingShowsReportEnds = false;

// The host's checker reads extent maps and counts no lost clusters, so a
// file or pipe that standard output goes to harms no check: a run goes on
// with its output redirected, as under cron or in a pipe.
constexpr bool kRedirectedOutputEndangersCheck = false;

// A script reads the exit status as a count, so a runtime stop after a
// failed operation (its number a DOS error, 200 or less) ends with a status
// of its own rather than with that number.
constexpr bool kRuntimeStopEndsWithItsNumber = false;

// The child's break handling is put in force before the line that
// announces a child run is written, not after it: a break typed as that
// line appears is the child's, held for it until it has started, instead
// of ending the program or being lost in between.
constexpr bool kBreakToChildFromItsLine = true;

// The host's options begin with "-": one that reaches the run is none the
// host knows, and is reported as an unknown switch is, in its place among
// the switches, rather than read as a file spec.
constexpr bool kDashWordsAreOptions = true;

// A shell expands a pattern into several words before VELDIN sees them: a
// word after the first that is no switch is refused rather than ignored, so
// that no expansion is checked in part.
constexpr bool kWordsAfterTheFirstAreRefused = true;

// The work files may lie on another file system than the name a kept one
// takes (the host's directory for temporary files, a /po directory): where
// a rename cannot cross over, the file is copied there and the work file
// erased.
constexpr bool kKeptFileCopiedAcrossDevices = true;

// Lines written for the user (standard output, standard error, the list
// file) end as the host's text does, in LF alone; a terminal's own output
// processing shows them as before. The command file and the listing stay
// DOS text, CR LF, for the interpreter and the scan.
constexpr char kUserLineEnd[] = "\n";

}  // namespace dos
