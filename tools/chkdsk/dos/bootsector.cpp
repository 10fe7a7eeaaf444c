// The boot sector's BIOS parameter block, read for FAT12, FAT16 and FAT32.
// Assumes nothing beyond the sector's bytes.
#include "bootsector.h"

namespace fatdisk {

// Decodes the boot sector of a FAT volume and derives from it where the root directory and data
// area lie. The caller's figures are written only after every test has passed, so a refused sector
// leaves them as they were.
bool readBootFigures(const uint8_t* sector, BootFigures* figures) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  BootFigures f = {};
  f.bytesPerSector = diskWord(sector + 11);
  f.sectorsPerCluster = sector[13];
  f.reservedSectors = diskWord(sector + 14);
  f.fatCount = sector[16];
  f.rootEntries = diskWord(sector + 17);
  f.totalSectors = diskWord(sector + 19) != 0 ? diskWord(sector + 19) : diskDword(sector + 32);
  f.sectorsPerFat = diskWord(sector + 22) != 0 ? diskWord(sector + 22) : diskDword(sector + 36);
  f.rootCluster = diskWord(sector + 22) != 0 ? 0 : diskDword(sector + 44);
  if (f.bytesPerSector != kSectorBytes || f.sectorsPerCluster == 0 || f.fatCount == 0 ||
      f.reservedSectors == 0 || f.sectorsPerFat == 0)
    return false;
  f.rootSectors = (static_cast<uint32_t>(f.rootEntries) * 32 + kSectorBytes - 1) / kSectorBytes;
  // With 1 reserved sector, 2 FATs of 9 sectors and 224 root entries (14 sectors), data starts at
  // sector 33; 2880 sectors of one-sector clusters then leave 2847 clusters.
  f.firstDataSector = f.reservedSectors + f.fatCount * f.sectorsPerFat + f.rootSectors;
  if (f.firstDataSector >= f.totalSectors) return false;
  f.clusterCount = (f.totalSectors - f.firstDataSector) / f.sectorsPerCluster;
  *figures = f;
  return true;
}

}  // namespace fatdisk
