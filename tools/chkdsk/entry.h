// Examining one entry of an open directory: what became of it, as a verdict
// of a few bytes that any thread may work out and the checking thread alone
// turns into report lines.
#pragma once

#include <cstdint>
#include <string>

#include "examine.h"
#include "platform/posix/host.h"

namespace chkdsk {

// What became of one matching entry.
enum class Outcome : uint8_t {
  kContiguous,    // one piece, or none
  kFragmented,    // more than one piece
  kPassedOver,    // nothing to examine there: not a regular file of this mount, or gone
  kNotExamined,   // should have been examined and could not be
};

// Why an entry was not examined.
enum class Refusal : uint8_t {
  kNone,              // it was examined, or passed over
  kNoExtentMaps,      // the file system keeps none
  kMapUnreadable,     // the extent map was refused, with `error`
  kReplacedByLink,    // a symbolic link stands where the listing had a file
  kReplaced,          // what was opened is not what the status read
  kFailed,            // a status or an open failed, with `error`
};

struct Verdict {
  Outcome outcome = Outcome::kPassedOver;   // what became of the entry
  Refusal why = Refusal::kNone;   // for kNotExamined
  uint32_t pieces = 0;            // for kFragmented
  int error = 0;                  // the errno of kMapUnreadable and kFailed
};

// The reason a verdict of kNotExamined gives, as standard error tells it.
std::string refusalText(const Verdict& found);

// Counts the pieces of the entry `name` of the open directory `dir`, whose
// listing gave it the kind `type` (a dirent d_type), where `mounts` tells
// the directory's mount points. Safe on any thread: it writes nothing and
// keeps nothing.
Verdict examineEntry(int dir, const char* name, unsigned char type, const host::MountTest& mounts,
                     const VolumeTraits* volume);

}  // namespace chkdsk
