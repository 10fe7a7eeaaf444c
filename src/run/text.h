// The program's one text type: a length and up to N single bytes (code page
// 437 kept as bytes). Every assignment or append beyond N is cut here,
// silently; nothing else in the program cuts text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos_limits.h"

// The length field of a text: one byte while the text holds at most 255
// characters, as every text does on DOS, else two.
template <bool OneByte>
struct TextLength {
  using Type = uint16_t;
};
template <>
struct TextLength<true> {
  using Type = uint8_t;
};

template <uint16_t N>
struct Text {
  static_assert(N >= 1 && N < 0xFFFF, "a text holds 1 to 65534 characters");
  static constexpr uint16_t capacity = N;
  using Length = typename TextLength<(N <= 255)>::Type;

  Length length = 0;         // characters held, 0..N
  char bytes[N + 1] = {};    // the characters, always NUL-terminated after them
  bool wasCut = false;       // characters were dropped since the last clear

  const char* c_str() const { return bytes; }
  bool empty() const { return length == 0; }
  // The character at 1-based position `pos` (as the program's texts count),
  // or 0 when the text is shorter.
  char at(uint16_t pos) const { return pos >= 1 && pos <= length ? bytes[pos - 1] : '\0'; }
  char last() const { return length ? bytes[length - 1] : '\0'; }

  Text& clear() {
    length = 0;
    bytes[0] = '\0';
    wasCut = false;
    return *this;
  }
  Text& add(char c) {
    if (length < N) {
      bytes[length++] = c;
      bytes[length] = '\0';
    } else {
      wasCut = true;
    }
    return *this;
  }
  Text& add(const char* s, size_t count) {
    const size_t room = static_cast<size_t>(N - length);
    const size_t taken = count < room ? count : room;
    // In one copy, not byte by byte: a listing's lines come through here.
    __builtin_memmove(bytes + length, s, taken);
    length = static_cast<Length>(length + taken);
    bytes[length] = '\0';
    if (taken < count) wasCut = true;
    return *this;
  }
  Text& add(const char* s) {
    while (s && *s && length < N) bytes[length++] = *s++;
    bytes[length] = '\0';
    if (s && *s) wasCut = true;
    return *this;
  }
  template <uint16_t M>
  Text& add(const Text<M>& other) {
    return add(other.bytes, other.length);
  }
  // Appends `value` in decimal, no leading blanks or zeros.
  Text& addNumber(uint32_t value) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) add(digits[--count]);
    return *this;
  }
  // Appends `value` in decimal, right-aligned in `width` columns with blanks.
  Text& addNumberPadded(uint32_t value, uint16_t width) {
    Text<10> digits;
    digits.addNumber(value);
    for (uint16_t i = digits.length; i < width; ++i) add(' ');
    return add(digits);
  }

  Text& assign(const char* s) { return clear().add(s); }
  Text& assign(const char* s, size_t count) { return clear().add(s, count); }
  template <uint16_t M>
  Text& assign(const Text<M>& other) {
    return clear().add(other);
  }

  // Keeps the first `count` characters.
  Text& cut(uint16_t count) {
    if (count < length) {
      length = static_cast<Length>(count);
      bytes[length] = '\0';
      wasCut = true;
    }
    return *this;
  }

  // Goes back to the first `count` characters, dropping what was added
  // after them; unlike cut, the text then counts as whole. For a text that
  // is extended and taken back, such as a path one level deeper.
  Text& backTo(uint16_t count) {
    if (count < length) {
      length = static_cast<Length>(count);
      bytes[length] = '\0';
    }
    wasCut = false;
    return *this;
  }

  // 1-based position of the first occurrence of `needle`, 0 when absent.
  uint16_t find(const char* needle) const {
    size_t n = 0;
    while (needle[n]) ++n;
    if (n == 0 || n > length) return 0;
    for (size_t i = 0; i + n <= length; ++i) {
      size_t k = 0;
      while (k < n && bytes[i + k] == needle[k]) ++k;
      if (k == n) return static_cast<uint16_t>(i + 1);
    }
    return 0;
  }

  // Same length and bytes as the NUL-terminated `s`, which is never read
  // beyond its end, even where the text holds a NUL.
  bool equals(const char* s) const {
    size_t i = 0;
    for (; i < length; ++i)
      if (s[i] == '\0' || s[i] != bytes[i]) return false;
    return s[i] == '\0';
  }
};

// A path: a directory, a file's full name, a pattern. The platform sets how
// long one can be (255 on DOS).
using PathText = Text<dos::kPathCapacity>;

// A line of the command file or of the listing, a message, a command tail:
// room for two paths and the words between them (255 on DOS).
using LineText = Text<dos::kLineCapacity>;
