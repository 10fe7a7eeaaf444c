// The checked text channels: buffering, delivery and the check after every
// operation.
#include "run/channel.h"

#include "run/console.h"

namespace {

constexpr uint16_t kBufferSize = sizeof(TextChannel::buffer);

uint16_t lengthOf(const char* s) {
  uint16_t count = 0;
  while (s[count] != '\0') ++count;
  return count;
}

bool isDevice(dos::Handle handle) {
  uint16_t word = 0;
  if (dos::deviceInfo(handle, &word) != dos::kOk) return false;
  return (word & dos::kDevIsDevice) != 0;
}

void openChannel(TextChannel& channel, dos::Handle handle, uint16_t site, bool reading) {
  channel = TextChannel{};
  channel.handle = handle;
  channel.site = site;
  channel.device = isDevice(handle);
  channel.ownsHandle = true;
  channel.reading = reading;
}

// Hands what is held to the system; a write that stores less than it was
// given means the disk is full.
void writeOut(TextChannel& channel, uint16_t operation) {
  if (channel.held == 0) return;
  uint16_t written = 0;
  dos::DosError error = dos::writeHandle(channel.handle, channel.buffer, channel.held, &written);
  if (error == dos::kOk && written < channel.held) error = dos::kDiskFull;
  if (error != dos::kOk) runtimeStop(error, channel.site, operation);
  channel.held = 0;
}

void store(TextChannel& channel, const char* s, uint16_t count, uint16_t operation) {
  while (count > 0) {
    const uint16_t room = static_cast<uint16_t>(kBufferSize - channel.held);
    const uint16_t piece = count < room ? count : room;
    for (uint16_t i = 0; i < piece; ++i) channel.buffer[channel.held + i] = s[i];
    channel.held = static_cast<uint16_t>(channel.held + piece);
    s += piece;
    count = static_cast<uint16_t>(count - piece);
    if (channel.held == kBufferSize) writeOut(channel, operation);
  }
}

// A write operation is complete: a device sees it at once.
void complete(TextChannel& channel, uint16_t operation) {
  if (channel.device) writeOut(channel, operation);
}

// Makes sure a byte is waiting in the buffer; false at the end of the file.
bool fill(TextChannel& channel, uint16_t operation) {
  if (channel.next < channel.held) return true;
  if (channel.atEnd) return false;
  uint16_t got = 0;
  dos::DosError error = dos::readHandle(channel.handle, channel.buffer, kBufferSize, &got);
  if (error != dos::kOk) runtimeStop(error, channel.site, operation);
  channel.held = got;
  channel.next = 0;
  if (got < kBufferSize) channel.atEnd = true;
  return got > 0;
}

}  // namespace

void attachStdOut(TextChannel& channel) {
  openChannel(channel, dos::kStdOut, kSiteStdOut, false);
  channel.ownsHandle = false;   // the system's handle stays open
  endLinesForUser(channel);
  // Where a run goes on with its output redirected, the children write to
  // the same file or pipe: each write goes out at once, so that the lines
  // keep their order and a reader that has gone is met at the next write.
  if (!dos::kRedirectedOutputEndangersCheck) channel.device = true;
}

void endLinesForUser(TextChannel& channel) { channel.lineEnd = dos::kUserLineEnd; }

dos::DosError openForWriting(TextChannel& channel, const char* name, uint16_t site) {
  dos::Handle handle = -1;
  dos::DosError error = dos::createFile(name, &handle);
  if (error != dos::kOk) return error;
  openChannel(channel, handle, site, false);
  return dos::kOk;
}

void createChecked(TextChannel& channel, const char* name, uint16_t site) {
  dos::DosError error = openForWriting(channel, name, site);
  if (error != dos::kOk) runtimeStop(error, site, kOpOpen);
}

void openForReading(TextChannel& channel, const char* name, uint16_t site) {
  dos::Handle handle = -1;
  dos::DosError error = dos::openRead(name, &handle);
  if (error != dos::kOk) runtimeStop(error, site, kOpOpen);
  openChannel(channel, handle, site, true);
}

void hold(TextChannel& channel, const char* s, uint16_t count) {
  store(channel, s, count, kOpWrite);
}

void put(TextChannel& channel, const char* s, uint16_t count) {
  store(channel, s, count, kOpWrite);
  complete(channel, kOpWrite);
}

void put(TextChannel& channel, char c) { put(channel, &c, 1); }

void put(TextChannel& channel, const char* s) { put(channel, s, lengthOf(s)); }

void putNumber(TextChannel& channel, uint32_t value) {
  Text<10> digits;
  digits.addNumber(value);
  put(channel, digits);
}

void putGlyph(TextChannel& channel, uint8_t glyph) {
  writeOut(channel, kOpWrite);
  const dos::DosError error = dos::writeGlyph(channel.handle, glyph);
  if (error != dos::kOk) runtimeStop(error, channel.site, kOpWrite);
}

void endLine(TextChannel& channel) {
  store(channel, channel.lineEnd, lengthOf(channel.lineEnd), kOpLineEnd);
  complete(channel, kOpLineEnd);
}

void putLine(TextChannel& channel, const char* s) {
  hold(channel, s, lengthOf(s));
  endLine(channel);
}

bool getByte(TextChannel& channel, char* c) {
  if (!fill(channel, kOpRead)) return false;
  *c = channel.buffer[channel.next++];
  return true;
}

bool peekByte(TextChannel& channel, char* c) {
  if (!fill(channel, kOpEndTest)) return false;
  *c = channel.buffer[channel.next];
  return true;
}

uint16_t peekRun(TextChannel& channel, const char** bytes) {
  if (!fill(channel, kOpEndTest)) return 0;
  *bytes = channel.buffer + channel.next;
  return static_cast<uint16_t>(channel.held - channel.next);
}

void takeBytes(TextChannel& channel, uint16_t count) { channel.next = static_cast<uint16_t>(channel.next + count); }

void closeChannel(TextChannel& channel) {
  if (!channel.reading) writeOut(channel, kOpClose);
  if (channel.ownsHandle) {
    dos::DosError error = dos::closeHandle(channel.handle);
    if (error != dos::kOk) runtimeStop(error, channel.site, kOpClose);
  }
  channel.handle = -1;
  channel.held = 0;
  channel.next = 0;
}
