// The exit rule of a complete run.
#include "run/exitrule.h"

namespace {

// Three-digit counts are bad enough: 200 stands for anything beyond it.
constexpr uint16_t kBlockCap = 200;

}  // namespace

uint16_t exitRule(uint16_t lastError, const RunTotals& totals, bool countFiles) {
  if (lastError != 0) return lastError;
  if (totals.blockCount > kBlockCap) return kBlockCap;
  // A count wider than the status keeps its low bits; the system takes only
  // the low 8 of them in any case.
  return static_cast<uint16_t>(countFiles ? totals.fileCount : totals.blockCount);
}
