// Splits a path into its directory, name and extension parts.
#include "cmdline/settings.h"

SplitPath splitPath(const FirstParameter& path) {
  // The directory part ends at the last "\" or ":"; the name at the first
  // dot behind it. The cuts come afterwards and do not move these points.
  uint16_t nameStart = 0;
  for (uint16_t i = 0; i < path.length; ++i)
    if (path.bytes[i] == '\\' || path.bytes[i] == ':') nameStart = static_cast<uint16_t>(i + 1);

  uint16_t dot = path.length;
  for (uint16_t i = nameStart; i < path.length; ++i) {
    if (path.bytes[i] == '.') {
      dot = i;
      break;
    }
  }

  SplitPath parts;
  parts.directoryPart.assign(path.bytes, nameStart);
  parts.namePart.assign(path.bytes + nameStart, dot - nameStart);
  parts.extensionPart.assign(path.bytes + dot, path.length - dot);
  return parts;
}
