// Reading a DOS drive's sectors: through the system (INT 25h) where that
// works, else through the BIOS disk (INT 13h) that holds the drive.
#pragma once

#include <cstdint>

namespace fatdisk {

constexpr uint16_t kSectorBytes = 512;

// How a drive's sectors are read, once found.
struct SectorSource {
  uint8_t drive;          // DOS drive, 0 = A
  bool throughBios;       // INT 13h instead of INT 25h
  bool bigPartition;      // INT 25h with a request packet (CX = FFFFh)
  uint8_t biosDisk;       // BIOS disk number: 00h floppy, 80h first hard disk
  uint32_t firstSector;   // BIOS: where the drive's partition begins on the disk
  uint16_t sectorsPerTrack;   // BIOS geometry, for the cylinder/head/sector address
  uint16_t heads;             // BIOS geometry: heads of the disk
};

// What function 36h says of the drive, which a BIOS disk must agree with.
struct DriveFigures {
  uint16_t sectorsPerCluster;   // AX of 36h
  uint16_t freeClusters;        // BX
  uint16_t bytesPerSector;      // CX
  uint16_t totalClusters;       // DX
};

// Finds how to read `drive`'s sectors. False when no way gives its boot
// sector (an image DOS cannot read, a network or host drive).
bool findSectorSource(uint8_t drive, const DriveFigures& figures, SectorSource* source);

// Reads one 512-byte sector of the drive; false on a read error.
bool readSector(const SectorSource& source, uint32_t sector, uint8_t* buffer);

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
  uint32_t firstDataSector;  // relative to the boot sector
  uint32_t clusterCount;     // data clusters, numbered from 2
};

// Reads the BIOS parameter block of a boot sector; false when the sector
// does not end in 55AAh or its figures make no FAT volume.
bool readBootFigures(const uint8_t* sector, BootFigures* figures);

}  // namespace fatdisk
