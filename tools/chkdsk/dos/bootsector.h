// The figures of a FAT volume's boot sector.
#pragma once

#include <cstdint>

namespace fatdisk {

constexpr uint16_t kSectorBytes = 512;

// The geometry a boot sector gives, and whether it is one at all.
struct BootFigures {
  uint16_t bytesPerSector;   // 512 is the only size read
  uint8_t sectorsPerCluster;
  uint16_t reservedSectors;  // before the first FAT, the boot sector included
  uint8_t fatCount;          // copies of the FAT
  uint16_t rootEntries;      // FAT12/16: entries of the fixed root directory
  uint32_t totalSectors;     // of the volume
  uint32_t sectorsPerFat;    // of one copy
  uint32_t rootCluster;      // FAT32 only
  uint32_t rootSectors;      // FAT12/16: sectors of the fixed root directory
  uint32_t firstDataSector;  // relative to the boot sector
  uint32_t clusterCount;     // data clusters, numbered from 2
};

// Little-endian numbers as they stand on disk.
inline uint16_t diskWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t diskDword(const uint8_t* p) { return diskWord(p) | static_cast<uint32_t>(diskWord(p + 2)) << 16; }

// Reads the BIOS parameter block of a boot sector; false when the sector
// does not end in 55AAh or its figures make no FAT volume.
bool readBootFigures(const uint8_t* sector, BootFigures* figures);

}  // namespace fatdisk
