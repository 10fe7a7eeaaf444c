// Fuzz target: how the host presents its names and takes them back. The
// input holds two host names separated by "/" (which no host name holds);
// decoding a presented name must give the name back, two different names
// must never be presented alike, a presented name must hold only bytes a
// command line carries and no C1 control, a name needing no escape must be
// presented as it is, and any element that is not in the presented form
// must decode to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "c1controls.h"
#include "model_check.h"
#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace {

// Bytes that would change what a line of the command file does.
bool unsafe(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::string(" \\\"<>|*?:;,=%").find(static_cast<char>(c)) != std::string::npos;
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Only safe bytes, and every "~" the start of "~HH".
bool carriable(const std::string& presented) {
  for (size_t i = 0; i < presented.size(); ++i) {
    const auto c = static_cast<unsigned char>(presented[i]);
    if (unsafe(c)) return false;
    if (c == '~' && !(i + 2 < presented.size() && isUpperHex(presented[i + 1]) && isUpperHex(presented[i + 2])))
      return false;
  }
  return true;
}

// A host name holds neither "/" nor NUL.
std::string hostName(const std::string& bytes) {
  std::string name;
  for (char c : bytes)
    if (c != '\0') name += c;
  return name;
}

void checkName(const std::string& name) {
  const std::string presented = host::presentedName(name);
  fuzzcheck::expectEqual("decode(present(x))", name, host::detail::decodeElement(presented), name);
  fuzzcheck::expectTrue("a presented name carries on a command line", name, carriable(presented));
  fuzzcheck::expectTrue("a presented name holds no C1 control", name,
                        testtext::firstC1Control(presented) == std::string::npos);
  bool plain = !host::isDeviceName(name) && testtext::firstC1Control(name) == std::string::npos;
  for (unsigned char c : name) plain = plain && !unsafe(c) && c != '~';
  if (plain) fuzzcheck::expectEqual("a plain name is presented as it is", name, presented, name);
}

// An element typed by the user: either the presented form of what it
// decodes to, or a name as it stands.
void checkElement(const std::string& element) {
  const std::string decoded = host::detail::decodeElement(element);
  if (decoded != element)
    fuzzcheck::expectEqual("an element decoded from the presented form", element, host::presentedName(decoded), element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t slash = input.find('/');
  const std::string first = hostName(input.substr(0, slash));
  const std::string second = slash == std::string::npos ? "" : hostName(input.substr(slash + 1));
  checkName(first);
  checkName(second);
  if (first != second)
    fuzzcheck::expectTrue("present is injective", input, host::presentedName(first) != host::presentedName(second));
  checkElement(first);
  return 0;
}
