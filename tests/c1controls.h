// Where a text holds a C1 control as a terminal could take it: a character
// U+0080..U+009F in UTF-8, or a byte 0x80..0x9F that no valid UTF-8
// sequence holds. Read with the C library's own UTF-8 decoder, so that it
// checks the program's reading of UTF-8 rather than repeating it.
#pragma once

#include <locale.h>

#include <cwchar>
#include <string>

namespace testtext {

// The offset of the first C1 control of `text`, or npos when it holds none.
// The C.UTF-8 locale is used for this call alone, whatever the process's.
inline size_t firstC1Control(const std::string& text) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return 0;   // no decoder: no text passes
  const locale_t before = uselocale(utf8);
  size_t found = std::string::npos;
  std::mbstate_t state{};
  for (size_t at = 0; at < text.size() && found == std::string::npos;) {
    wchar_t character = 0;
    const size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    // The C library also takes surrogates and code points past U+10FFFF;
    // Unicode, and so a terminal, does not.
    const bool unicode = character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || !unicode) {
      state = std::mbstate_t{};
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte >= 0x80 && byte <= 0x9F) found = at;
      ++at;
      continue;
    }
    if (character >= 0x80 && character <= 0x9F) found = at;
    at += length == 0 ? 1 : length;
  }
  uselocale(before);
  return found;
}

}  // namespace testtext
