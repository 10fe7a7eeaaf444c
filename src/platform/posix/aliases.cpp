// Presented names: a host name as a command line and a terminal can carry
// it, each unsafe byte written "~" and two upper-case hex digits, and the
// way back. The form depends on the name alone (not on the directory, nor
// on the locale), so every program reads it alike.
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

// Bytes besides the controls that would change what a line of the command
// file does, and the escape character itself.
constexpr const char kEscaped[] = " \\\"<>|*?:;,=%~";

// Which bytes kEscaped holds, one flag a byte: every name's every byte is
// looked up.
struct EscapedBytes {
  bool flags[256] = {};
  constexpr EscapedBytes() {
    for (const char* c = kEscaped; *c != '\0'; ++c) flags[static_cast<unsigned char>(*c)] = true;
  }
};
constexpr EscapedBytes kEscapedBytes;

bool isEscaped(unsigned char c) { return kEscapedBytes.flags[c]; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence that starts at `at` (2 to 4: no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 where none does.
size_t utf8SequenceAt(const std::string& name, size_t at) {
  const auto lead = static_cast<unsigned char>(name[at]);
  size_t length = 0;
  unsigned char low = 0x80;    // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (name.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(name[at + 1]);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!isContinuation(static_cast<unsigned char>(name[at + i]))) return 0;
  return length;
}

// How many bytes at `at` a terminal would take as one control character,
// or 0: a C0 control or DEL; U+0080..U+009F in UTF-8, the C1 controls (CSI
// and OSC among them) of a terminal that honours 8-bit controls; and a
// byte 0x80..0x9F outside a valid UTF-8 sequence, the same to a terminal
// that reads bytes. Valid UTF-8 decides, not the locale, so that a name's
// form is the same for every program.
size_t controlLength(const std::string& text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c < 0x80) return 0;
  const size_t sequence = utf8SequenceAt(text, at);
  if (sequence == 0) return c <= 0x9F ? 1 : 0;
  const bool c1 = sequence == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
  return c1 ? sequence : 0;
}

// The bytes at `at` that stand or fall together: a valid UTF-8 sequence,
// else one byte.
size_t characterLength(const std::string& text, size_t at) {
  const size_t sequence = static_cast<unsigned char>(text[at]) >= 0x80 ? utf8SequenceAt(text, at) : 0;
  return sequence != 0 ? sequence : 1;
}

void appendEscape(unsigned char c, std::string* out) {
  *out += kEscape;
  *out += kHexDigits[c >> 4];
  *out += kHexDigits[c & 0xF];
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

std::string decodeElement(std::string element) {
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

// Whether the name is presented as it is: printable ASCII, nothing that
// is escaped, no device's name. Most names are.
bool isPresentedAsItIs(const std::string& hostName) {
  for (const char c : hostName) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || detail::isEscaped(byte)) return false;
  }
  return !isDeviceName(hostName);
}

std::string presentedName(const std::string& hostName) {
  if (isPresentedAsItIs(hostName)) return hostName;
  // A host file named like a device stays an entry of its own.
  const bool deviceWord = isDeviceName(hostName);
  std::string out;
  out.reserve(hostName.size());
  for (size_t i = 0; i < hostName.size();) {
    const size_t control = detail::controlLength(hostName, i);
    const size_t length = control != 0 ? control : detail::characterLength(hostName, i);
    // Every byte of a control character, so that what is left of UTF-8
    // stays UTF-8.
    const bool escaped =
        control != 0 || detail::isEscaped(static_cast<unsigned char>(hostName[i])) || (i == 0 && deviceWord);
    for (const size_t end = i + length; i < end; ++i) {
      if (escaped) detail::appendEscape(static_cast<unsigned char>(hostName[i]), &out);
      else out += hostName[i];
    }
  }
  return out;
}

std::string withControlsEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t control = detail::controlLength(text, i);
    const size_t length = control != 0 ? control : detail::characterLength(text, i);
    for (const size_t end = i + length; i < end; ++i) {
      if (control != 0) detail::appendEscape(static_cast<unsigned char>(text[i]), &out);
      else out += text[i];
    }
  }
  return out;
}

}  // namespace host
