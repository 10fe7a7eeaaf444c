// Makes a uniquely named empty work file with the extension asked for.
#include "workfiles/workfiles.h"

#include "platform/dos.h"

namespace {

// The name of the failed step and the error: "#A-" and "#B-" fill the
// number to four columns, "#C-" does not.
PathText errorToken(const char* step, dos::DosError error, bool padded) {
  PathText token;
  token.add(step);
  if (padded)
    token.addNumberPadded(error, 4);
  else
    token.addNumber(error);
  return token;
}

}  // namespace

PathText allocateWorkFile(const PathText& dir, const char* extension, dos::DosError* dirError) {
  char created[dos::kPathCapacity + 1] = {};
  dos::Handle handle = -1;
  dos::DosError error = dos::createUnique(dir.c_str(), created, sizeof created, &handle);
  *dirError = error;
  if (error != dos::kOk) return errorToken("#A-", error, true);

  PathText madeName;
  madeName.assign(created);
  PathText fullName = madeName;
  fullName.add('.').add(extension);

  // The file is held, under the name it is about to take, before its handle
  // is given up: what is made here is what the run writes, runs and reads,
  // whatever is done to its name meanwhile. A file that cannot be held
  // fails as its close would.
  error = dos::holdFile(handle, fullName.c_str());
  const dos::DosError closeError = dos::closeHandle(handle);
  if (error == dos::kOk) error = closeError;
  if (error != dos::kOk) return errorToken("#B-", error, true);

  error = dos::renameFile(madeName.c_str(), fullName.c_str());
  if (error != dos::kOk) return errorToken("#C-", error, false);

  return fullName;
}
