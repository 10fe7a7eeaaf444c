// Reading one line of the listing: CR ends it, an LF right after the CR
// belongs to the line end, Ctrl-Z or the physical end ends the listing.
#include "report/report.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfText = 0x1A;   // Ctrl-Z: nothing after it is read

// True when the listing has no more lines. A Ctrl-Z is never taken, so
// every later call finds it again.
bool listingEnded(TextChannel& listing) {
  char next = 0;
  return !peekByte(listing, &next) || next == kEndOfText;
}

// Takes the CR and an LF straight after it.
void takeLineEnd(TextChannel& listing) {
  char c = 0;
  getByte(listing, &c);
  if (peekByte(listing, &c) && c == kLineFeed) getByte(listing, &c);
}

}  // namespace

bool readListingLine(TextChannel& listing, LineText& line) {
  line.clear();
  if (listingEnded(listing)) return false;

  // The line is taken a buffer's run at a time, up to its CR or a Ctrl-Z.
  const char* run = nullptr;
  for (uint16_t count = peekRun(listing, &run); count > 0; count = peekRun(listing, &run)) {
    uint16_t length = 0;
    while (length < count && run[length] != kCarriageReturn && run[length] != kEndOfText) ++length;
    line.add(run, length);   // beyond the line's capacity the rest of the line is dropped
    takeBytes(listing, length);
    if (length == count) continue;
    if (run[length] == kCarriageReturn) takeLineEnd(listing);
    break;
  }
  return true;
}
