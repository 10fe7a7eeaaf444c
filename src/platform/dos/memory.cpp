// The memory functions that the compiler may call for copies and clears.
// Assumes nothing: freestanding code.
#include <cstddef>

extern "C" {

// Copies upward, so a destination overlapping above its source would reread overwritten bytes;
// that case needs memmove.
void* memcpy(void* to, const void* from, size_t count) {
  char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  while (count-- > 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  // Moving 3 bytes from offset 0 to 1 runs downward, writing offsets 3, 2, 1, so each source byte
  // is read before it is overwritten.
  if (d < s) {
    while (count-- > 0) *d++ = *s++;
  } else {
    while (count-- > 0) d[count] = s[count];
  }
  return to;
}

// Only the low byte of value is stored: 0x1FF fills with 0xFF.
void* memset(void* to, int value, size_t count) {
  char* d = static_cast<char*>(to);
  while (count-- > 0) *d++ = static_cast<char>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  // Compared as unsigned, so 0x80 ranks above 0x7F.
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (; count > 0; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

}
