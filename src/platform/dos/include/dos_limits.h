// Build-time limits of the DOS backend: those of real-mode DOS itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Longest path the program holds: a directory, a file's full name, a
// pattern.
constexpr uint16_t kPathCapacity = 255;

// Longest line the program holds: a line of the command file or of the
// listing, a message, a command tail.
constexpr uint16_t kLineCapacity = 255;

// The first parameter and its parts, as DOS's 8.3 names and 64-character
// paths have them.
constexpr uint16_t kFirstParameterCapacity = 79;
constexpr uint16_t kDirectoryPartCapacity = 67;
constexpr uint16_t kNamePartCapacity = 8;
constexpr uint16_t kExtensionPartCapacity = 4;   // the dot included

// Width of the run's totals: 16 bits, wrapping at 65536.
using Counter = uint16_t;

// Longest name of a directory entry + NUL: "NAME.EXT", 8.3.
constexpr size_t kEntryNameCapacity = 13;

// A program is looked for in the current directory first, then along PATH.
constexpr bool kProgramsFromCurrentDirectory = true;

// Bytes a text channel holds before it writes them out, or reads at once:
// DOS's 128.
constexpr uint16_t kChannelBufferBytes = 128;

// No directory whose name begins with "." is walked: on DOS those are "."
// and "..".
constexpr bool kDotNamesAreOrdinary = false;

// COMMAND /C ends with 0 whatever the checker ended with: the checker
// begins every report with kCheckerReportStart and closes every whole one
// with kCheckerReportEnd, and the listing is believed only when every
// directory's report is there and every one so begun is closed.
constexpr bool kListingShowsReportEnds = true;

// Standard output redirected to a file would be a file held open while the
// checker runs, whose clusters it counts as lost: a run refuses it (219).
constexpr bool kRedirectedOutputEndangersCheck = true;

// A runtime stop ends with its own number as the exit status.
constexpr bool kRuntimeStopEndsWithItsNumber = true;

// The handlers are swapped right before the execute, after the line that
// announces the child: during that line's write DOS's own break handler
// would end the program without its status.
constexpr bool kBreakToChildFromItsLine = false;

// A word beginning with "-" is a file spec like any other.
constexpr bool kDashWordsAreOptions = false;

// Only the first parameter names the search: words after it that are no
// switch are ignored.
constexpr bool kWordsAfterTheFirstAreRefused = false;

// A kept work file is renamed, never copied: a name on another drive is an
// error.
constexpr bool kKeptFileCopiedAcrossDevices = false;

// Lines written for the user end as every DOS text line does.
constexpr char kUserLineEnd[] = "\r\n";

}  // namespace dos
