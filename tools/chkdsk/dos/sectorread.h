// The one service the FAT code needs: a sector of the volume. Each program
// that carries the FAT code says what a source of sectors is and reads
// from it (on DOS the drive, through the system or the BIOS; in the host's
// tests an image file).
#pragma once

#include <cstdint>

#include "bootsector.h"

namespace fatdisk {

struct SectorSource;

// Reads sector `sector` of the volume, counted from its boot sector, into
// the kSectorBytes of `buffer`; false on a read error.
bool readSector(const SectorSource& source, uint32_t sector, uint8_t* buffer);

}  // namespace fatdisk
