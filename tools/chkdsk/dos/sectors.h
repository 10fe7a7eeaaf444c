// Reading a DOS drive's sectors: through the system (INT 25h) where that
// works, else through the BIOS disk (INT 13h) that holds the drive.
#pragma once

#include <cstdint>

#include "sectorread.h"

namespace fatdisk {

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

}  // namespace fatdisk
