// Fuzz target: the listing scan over the in-memory world. The input is the
// listing; the list file and both totals must be what a plain model of the
// scan's rules gives, and the block-text conversion, called directly on the
// input's first bytes, what the model conversion gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/settings.h"
#include "cmdline/startsteps.h"
#include "core/blocktext_model.h"
#include "model_check.h"
#include "report/report.h"
#include "run/console.h"
#include "run/totals.h"
#include "workfiles/workfiles.h"
#include "world/world.h"

namespace {

const char kCommandFile[] = "C:\\WORK\\CMD.BAT";
const char kListing[] = "C:\\WORK\\LST.CHK";
const char kListFile[] = "C:\\WORK\\FRAG.TXT";
constexpr size_t kLineLimit = dos::kLineCapacity;
constexpr size_t kBlockTextLimit = 10;

// Lines end at CR, an LF right after it belongs to the line end, a Ctrl-Z or
// the end of the bytes ends the listing; a line keeps its first 255 bytes.
std::vector<std::string> modelLines(const std::string& listing) {
  const size_t end = std::min(listing.find('\x1A'), listing.size());
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < end) {
    const size_t cr = std::min(listing.find('\r', pos), end);
    lines.push_back(listing.substr(pos, std::min(cr - pos, kLineLimit)));
    pos = cr + 1;
    if (pos < end && listing[pos] == '\n') ++pos;
  }
  return lines;
}

// From just after "Contains " (the ninth byte when it is missing) up to
// " non-cont" (position 0 when missing), both found from the line's start;
// at most 10 bytes.
std::string modelBlockText(const std::string& line) {
  const size_t before = line.find("Contains ");
  const long start = (before == std::string::npos ? 0 : static_cast<long>(before) + 1) + 9;
  const size_t after = line.find(" non-cont");
  const long length = (after == std::string::npos ? 0 : static_cast<long>(after) + 1) - start;
  if (length <= 0 || start > static_cast<long>(line.size())) return "";
  return line.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)).substr(0, kBlockTextLimit);
}

struct ModelScan {
  std::string echoed;    // the list file's bytes
  dos::Counter files = 0;    // fragmented-file lines, wrapping as the counter does
  dos::Counter blocks = 0;   // their blocks, likewise
};

// A line about one of the run's two work files: its path, up to a blank,
// is the file's full name.
bool namesWorkFile(const std::string& line) {
  for (const std::string name : {kCommandFile, kListing})
    if (line == name || line.rfind(name + " ", 0) == 0) return true;
  return false;
}

ModelScan modelScan(const std::string& listing) {
  ModelScan scan;
  for (const std::string& line : modelLines(listing)) {
    if (line.size() < 2 || line[1] != ':' || namesWorkFile(line)) continue;
    scan.echoed += line + "\r\n";
    ++scan.files;
    const uint32_t blocks = static_cast<uint32_t>(model::blockValue(modelBlockText(line)));
    scan.blocks = static_cast<dos::Counter>(scan.blocks + static_cast<dos::Counter>(blocks));
  }
  return scan;
}

void checkConversion(const std::string& input) {
  const std::string text = input.substr(0, kBlockTextLimit);
  Text<10> block;
  block.assign(text.data(), text.size());
  fuzzcheck::expectEqual("the block-text conversion", text, convertBlockText(block), model::blockValue(text));
}

void checkScan(const std::string& listing) {
  world::World w;
  w.addFile(kCommandFile);
  w.addFile(kListing, listing);
  w.setCurrentDir("C:\\WORK");
  const world::Outcome outcome = w.runFunction([&] {
    setInitialValues();
    attachStdOut(stdOut);
    commandFileName.assign(kCommandFile);
    listingFileName.assign(kListing);
    settings.listName.assign(kListFile);
    scanListing();
  });
  const ModelScan expected = modelScan(listing);
  fuzzcheck::expectEqual("the scan's end", listing, outcome.exitStatus, -1);
  fuzzcheck::expectEqual("the list file", listing, w.contents(kListFile), expected.echoed);
  fuzzcheck::expectEqual("the screen", listing, w.console(), "");
  fuzzcheck::expectEqual("the file total", listing, runTotals.fileCount, expected.files);
  fuzzcheck::expectEqual("the block total", listing, runTotals.blockCount, expected.blocks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkConversion(input);
  checkScan(input);
  return 0;
}
