// The spinner: one glyph per directory walked, backed over every fifth.
#include "run/console.h"
#include "walk/walk.h"

Spinner spinner;

namespace {

constexpr uint16_t kGlyphsPerRound = 5;
constexpr uint8_t kSecondGlyph = 0xEC;

}  // namespace

void tickSpinner() {
  ++spinner.spinnerStep;
  if (spinner.shown) putGlyph(stdOut, spinner.spinnerGlyph);
  if (spinner.spinnerStep == kGlyphsPerRound) {
    spinner.spinnerStep = 0;
    if (spinner.shown) put(stdOut, "\b\b\b\b\b");
    spinner.spinnerGlyph = spinner.spinnerGlyph == kFirstSpinnerGlyph ? kSecondGlyph : kFirstSpinnerGlyph;
  }
}
