// Presented names: a host name as a command line can carry it, each unsafe
// byte written "~" and two upper-case hex digits, and the way back. The form
// depends on the name alone, so it never needs the directory read.
// Assumes a POSIX host: names are byte strings without "/" and NUL.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace detail {
namespace {

constexpr char kEscape = '~';
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes that would change what a line of the command file does, and the
// escape character itself.
constexpr const char kEscaped[] = " \\\"<>|*?:;,=%~";

bool isEscaped(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c != 0 && std::strchr(kEscaped, c) != nullptr);
}

int hexValue(char c) {
  const char* at = c != '\0' ? std::strchr(kHexDigits, c) : nullptr;
  return at != nullptr ? static_cast<int>(at - kHexDigits) : -1;
}

// Every "~HH" of the element turned into its byte; false when a "~" starts
// no such escape, or the escape stands for a byte no host name holds.
bool unescape(const std::string& element, std::string* out) {
  for (size_t i = 0; i < element.size(); ++i) {
    if (element[i] != kEscape) {
      *out += element[i];
      continue;
    }
    if (i + 2 >= element.size()) return false;
    const int high = hexValue(element[i + 1]);
    const int low = hexValue(element[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

std::string decodeElement(const std::string& element) {
  if (element.find(kEscape) == std::string::npos) return element;
  std::string decoded;
  // Only the form the encoder gives is decoded, so each entry has one
  // presented name; any other element is a real name as typed.
  if (unescape(element, &decoded) && presentedName(decoded) == element) return decoded;
  return element;
}

}  // namespace detail

bool isDeviceName(const std::string& element) {
  if (element.size() != 3) return false;
  char upper[4] = {};
  for (int i = 0; i < 3; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(element[i])));
  return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "NUL") == 0 || std::strcmp(upper, "PRN") == 0;
}

std::string presentedName(const std::string& hostName) {
  // A host file named like a device stays an entry of its own.
  const bool deviceWord = isDeviceName(hostName);
  std::string out;
  out.reserve(hostName.size());
  for (size_t i = 0; i < hostName.size(); ++i) {
    const auto c = static_cast<unsigned char>(hostName[i]);
    if (detail::isEscaped(c) || (i == 0 && deviceWord)) {
      out += detail::kEscape;
      out += detail::kHexDigits[c >> 4];
      out += detail::kHexDigits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace host
