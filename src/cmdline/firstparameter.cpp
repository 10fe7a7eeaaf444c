// Reads the first parameter as the search root, the file pattern and the
// verify run's target.
#include "cmdline/parameters.h"
#include "cmdline/settings.h"

namespace {

template <uint16_t Capacity>
bool holdsWildcard(const Text<Capacity>& part) {
  for (uint16_t i = 0; i < part.length; ++i)
    if (part.bytes[i] == '*' || part.bytes[i] == '?') return true;
  return false;
}

}  // namespace

void readFirstParameter(const FirstParameter& parameter) {
  if (beginsSwitch(parameter.at(1))) {
    // A switch: the search stays as it is and the verify run checks the
    // current drive.
    settings.verifyTarget.clear();
    return;
  }

  const SplitPath parts = splitPath(parameter);
  const Text<dos::kDirectoryPartCapacity>& directory = parts.directoryPart;

  if (directory.last() == ':') {
    // A bare drive ("d:", "d:*.txt") means that drive's current directory:
    // "d:." keeps it so when the walk appends "\*.*". Dropping the colon
    // would leave a sub-directory named after the letter.
    settings.searchRoot.assign(directory).add('.');
  } else if (!directory.empty()) {
    // Without its closing backslash; "\" leaves the empty text, the root of
    // the current drive.
    settings.searchRoot.assign(directory.bytes, directory.length - 1u);
  }

  // A name typed whole, "report" as much as "report.txt", though the
  // pattern for it ends up with a wildcard.
  settings.namesFile = !(parts.namePart.empty() && parts.extensionPart.empty()) &&
                       !holdsWildcard(parts.namePart) && !holdsWildcard(parts.extensionPart);

  settings.fileSpec.clear();
  if (parts.namePart.empty())
    settings.fileSpec.add("*");
  else
    settings.fileSpec.add(parts.namePart);
  if (parts.extensionPart.empty())
    settings.fileSpec.add(".*");
  else
    settings.fileSpec.add(parts.extensionPart);

  settings.verifyTarget.assign(directory);
  if (directory.at(2) == ':') settings.verifyTarget.cut(3);
}
