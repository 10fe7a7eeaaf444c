// Checked text channels: the console channel stdOut, the command file, the
// listing and the list file. Every operation that fails ends the program
// through runtimeStop with the operation's DOS error number.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "run/text.h"

// What a runtime stop came from: the high half of its location
// ("Runtime error NNN at SSSS:OOOO.").
enum StopSite : uint16_t {
  kSiteStdOut = 0x0001,
  kSiteCommandFile = 0x0002,
  kSiteListing = 0x0003,
  kSiteListFile = 0x0004,
  kSiteWalk = 0x0005,
  kSiteStart = 0x0006,   // the program's start, before any work
  kSiteHostList = 0x0007,   // the host list (dos.h), written beside the report
};

// The channel operation that failed: the low half of a stop's location.
// "Runtime error 101 at 0004:0002." is thus a write on the list file that
// found the disk full. A buffered write to a file fails at the operation
// that writes the buffer out: a later write, a line end or the close.
enum ChannelOperation : uint16_t {
  kOpOpen = 0x0001,       // opening or creating the file
  kOpWrite = 0x0002,      // writing text
  kOpLineEnd = 0x0003,    // writing a line end
  kOpRead = 0x0004,       // reading the next byte
  kOpEndTest = 0x0005,    // looking at the next byte without taking it
  kOpClose = 0x0006,      // writing out what is held, closing the handle
};

// One open text file or device, read or written through a buffer of the
// platform's size (128 bytes on DOS).
struct TextChannel {
  dos::Handle handle = -1;     // open handle; -1 while closed
  uint16_t site = 0;           // StopSite, named in a runtime stop
  bool device = false;         // each write goes out at once: a character device, or stdOut
                               // where a run goes on with it redirected
  bool ownsHandle = false;     // closing closes the handle (false for stdOut)
  bool reading = false;        // opened for reading: `buffer` holds bytes read in
  uint16_t held = 0;           // bytes in `buffer`: to write, or read in
  uint16_t next = 0;           // reading: the next byte of `buffer` to hand out
  bool atEnd = false;          // reading: the file has no more bytes
  const char* lineEnd = "\r\n";  // what endLine writes: CR LF for DOS text, the user's
                               // line end (dos_limits.h) for text a person reads
  char buffer[dos::kChannelBufferBytes] = {};   // the channel's buffer
};

// Takes the inherited standard-output handle; opening it opens no file.
// Its lines end in the user's line end.
void attachStdOut(TextChannel& channel);

// From now on the channel's lines end in the user's line end: text that a
// person or the host's tools read rather than DOS text.
void endLinesForUser(TextChannel& channel);

// Creates or empties `name` and opens it for writing. Returns the DOS error
// instead of stopping, for callers that report it themselves.
dos::DosError openForWriting(TextChannel& channel, const char* name, uint16_t site);

// The same, stopping the program on failure.
void createChecked(TextChannel& channel, const char* name, uint16_t site);

// Opens `name` for reading, stopping the program on failure.
void openForReading(TextChannel& channel, const char* name, uint16_t site);

// Writing. Each call is one write operation; on a device its bytes go out
// when it is complete. None of the put calls ends the line.
void put(TextChannel& channel, char c);
void put(TextChannel& channel, const char* s);
void put(TextChannel& channel, const char* s, uint16_t count);
void putNumber(TextChannel& channel, uint32_t value);
template <uint16_t N>
void put(TextChannel& channel, const Text<N>& text) {
  put(channel, text.bytes, text.length);
}
// Writes what the channel holds, then code page 437 character `glyph` as
// the platform shows it (the spinner's glyphs on the console).
void putGlyph(TextChannel& channel, uint8_t glyph);
// Writes the channel's line end.
void endLine(TextChannel& channel);
// Writes the text and the line end as one write operation.
void putLine(TextChannel& channel, const char* s);
template <uint16_t N>
void putLine(TextChannel& channel, const Text<N>& text);

// Holds bytes as the first pieces of a write operation that the next put,
// endLine or putLine completes, so that a line assembled from several
// pieces reaches a device in one go. The buffer is still written out
// whenever it is full.
void hold(TextChannel& channel, const char* s, uint16_t count);
template <uint16_t N>
void hold(TextChannel& channel, const Text<N>& text) {
  hold(channel, text.bytes, text.length);
}
template <uint16_t N>
void putLine(TextChannel& channel, const Text<N>& text) {
  hold(channel, text);
  endLine(channel);
}

// Reading: the next byte, false at the physical end of the file.
bool getByte(TextChannel& channel, char* c);
// The byte getByte would give next, without taking it.
bool peekByte(TextChannel& channel, char* c);
// The bytes the buffer holds from the next one on, read first when none
// is left: their count, 0 at the physical end. They stay there until
// taken.
uint16_t peekRun(TextChannel& channel, const char** bytes);
// Takes `count` bytes of the run that peekRun gave.
void takeBytes(TextChannel& channel, uint16_t count);

// Writes out what is held and closes; stdOut's handle stays open.
void closeChannel(TextChannel& channel);
