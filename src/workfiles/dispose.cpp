// The end of the work files: kept under a name of the user's, or erased.
#include "cmdline/settings.h"
#include "run/console.h"
#include "workfiles/workfiles.h"

namespace {

// A target without a directory goes into the work directory, its name and
// extension cut to what a file name holds. A bare drive ("D:") is that
// drive's current directory, where the work files were made, not its root.
PathText completeTarget(const PathText& target) {
  FirstParameter head;
  head.assign(target);
  const SplitPath parts = splitPath(head);
  if (!parts.directoryPart.empty()) return target;

  PathText completed = settings.workDir;
  if (completed.last() != '\\' && completed.last() != ':') completed.add('\\');
  completed.add(parts.namePart).add(parts.extensionPart);
  return completed;
}

}  // namespace

void keepWorkFile(const PathText& workFile, const PathText& target) {
  const PathText completed = completeTarget(target);
  // Whether there was anything to erase does not matter; the rename tells.
  if (settings.overwrite) dos::eraseFile(completed.c_str());

  const dos::DosError error = dos::renameFile(workFile.c_str(), completed.c_str());
  if (error != dos::kOk) {
    LineText message;
    message.add("error ").addNumber(error).add(" renaming ").add(workFile).add(" to ").add(completed);
    reportError(kErrRename, message);
  }
}

void deleteWorkFile(const PathText& workFile) {
  const dos::DosError error = dos::eraseFile(workFile.c_str());
  if (error != dos::kOk) {
    LineText message;
    message.add("error ").addNumber(error).add(" deleting ").add(workFile);
    reportError(kErrDelete, message);
  }
}
