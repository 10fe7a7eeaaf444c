// What a directory search makes of the entries its directory lists, one by
// one or a whole directory at once, as the walk's searches read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/posix/dirstream.h"
#include "platform/posix/host.h"

namespace host::detail {

// The searched directory's own status, read when the first entry's status
// is, to tell a mount point.
struct SearchedDirectory {
  bool known = false;      // `status` has been read
  EntryStatus status;      // the directory's own status
};

enum class Verdict : uint8_t {
  kFound,     // the entry is found, with its attributes
  kGone,      // it went since the listing: left out
  kFailed,    // the directory's own status cannot be read: the search ends with the error
};

// The attributes of one listed entry of the open directory `dir`, "." and
// ".." aside. Where only a directory's attributes are wanted, an entry
// the listing calls anything else gets those of its kind, unread. An entry
// whose status cannot be read (a directory that may be listed but not
// searched) is still found, with the kind its listing gives, so that no one
// takes it for absent.
Verdict judgeEntry(int dir, const ListedEntry& entry, bool directoriesOnly, SearchedDirectory& searched,
                   uint8_t* attributes, dos::DosError* error);

// A directory's entries as a search for the walk gives them, read in one go:
// in the directory's order, "." and ".." left out, each with its attributes,
// and then the result that ended the listing.
struct WalkListing {
  std::string packed;               // per entry: its attribute byte, its host name, a NUL
  dos::DosError end = dos::kOk;     // 18 at the directory's normal end, or the error met
};

// The most bytes a listing read in one go holds; a bigger directory is
// searched as it is read.
constexpr size_t kLongestWalkListing = 64 * 1024;

// Reads the open directory `dir`, whose host path is `hostPath`, through,
// as a search for the walk would read it entry after entry, through
// `buffer`. A sub-directory that the mount table tells is no mount point
// gets the directory attribute alone, unread: the walk reads no other.
// False for a directory whose listing would take more than
// kLongestWalkListing bytes.
bool readWalkListing(int dir, const std::string& hostPath, char* buffer, size_t bufferBytes, WalkListing* out);

// Walks a packed listing: each call gives the next entry's host name and
// attributes, false after the last.
bool nextPacked(const std::string& packed, size_t* at, const char** name, uint8_t* attributes);

}  // namespace host::detail
