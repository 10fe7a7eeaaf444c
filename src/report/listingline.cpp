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

  char c = 0;
  while (peekByte(listing, &c) && c != kEndOfText) {
    if (c == kCarriageReturn) {
      takeLineEnd(listing);
      break;
    }
    getByte(listing, &c);
    line.add(c);   // beyond the line's capacity the rest of the line is dropped
  }
  return true;
}
