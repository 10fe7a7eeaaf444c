// The host's exact-name form of a file pattern: one host name, byte for
// byte, where a DOS pattern would match letters in either case, a leading
// dot as the start of an extension and a name without a dot as one with
// any extension.
// Assumes a POSIX host: names are byte strings without "/" and NUL.
#include <string>

#include "platform/posix/dirstream.h"
#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace {

constexpr char kExactNameMark[] = "=.";
constexpr size_t kMarkLength = sizeof kExactNameMark - 1;

}  // namespace

std::string exactNamePattern(const std::string& hostName) { return kExactNameMark + presentedName(hostName); }

bool isExactNamePattern(const std::string& pattern) { return !pattern.empty() && pattern[0] == kExactNameMark[0]; }

bool isWellFormedExactName(const std::string& pattern) {
  if (pattern.compare(0, kMarkLength, kExactNameMark) != 0) return false;
  const std::string presented = pattern.substr(kMarkLength);
  if (presented.empty() || presented == "." || presented == "..") return false;
  // Only the form presentedName gives: each name then has exactly one.
  return presentedName(detail::decodeElement(presented)) == presented;
}

bool matchesExactName(const std::string& pattern, const char* hostName) {
  return !isDotEntry(hostName) && pattern.compare(0, kMarkLength, kExactNameMark) == 0 &&
         pattern.compare(kMarkLength, std::string::npos, presentedName(hostName)) == 0;
}

}  // namespace host
