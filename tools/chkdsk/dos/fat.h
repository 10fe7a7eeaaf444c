// A FAT volume read sector by sector: its file allocation table, its
// directories and the cluster chain of a file.
#pragma once

#include <cstdint>

#include "sectorread.h"

namespace fatdisk {

// The volume and the one FAT sector held.
struct Volume {
  const SectorSource* source;   // how sectors are read; it outlives the volume
  BootFigures boot;             // the boot sector's figures
  uint8_t fatBits;              // 12, 16 or 32
  uint32_t fatSectorHeld;       // FAT sector in fatBuffer, 0xFFFFFFFF for none
  uint8_t fatBuffer[kSectorBytes];
};

// A directory entry as it stands on disk.
struct __attribute__((packed)) DirEntry {
  char name[11];           // 8 + 3, blank-filled, no dot
  uint8_t attributes;      // the DOS attribute bits; 0Fh marks a long-name piece
  uint8_t reserved[8];     // creation and access times, unused here
  uint16_t clusterHigh;    // FAT32: high half of the first cluster
  uint16_t time;           // last written
  uint16_t date;
  uint16_t clusterLow;     // first cluster (low half on FAT32)
  uint32_t size;           // bytes
};

static_assert(sizeof(DirEntry) == 32, "a directory entry is 32 bytes");

// One pass over a directory's entries.
struct DirReader {
  uint32_t cluster;        // cluster being read; 0: the fixed root of FAT12/16
  uint32_t sectorInRun;    // sector within the cluster (or within the root)
  uint16_t entryInSector;  // next entry of the held sector
  bool held;               // `sector` holds the current sector
  bool ended;              // the end marker or the end of the chain was met
  bool failed;             // it ended on a sector that could not be read
  uint8_t sector[kSectorBytes];
};

// Reads the boot sector and makes the volume ready; false when it is no FAT
// volume that this reader knows.
bool openVolume(const SectorSource& source, Volume* volume);

// The FAT's entry for `cluster`; 0xFFFFFFFF when the FAT cannot be read.
uint32_t nextCluster(Volume& volume, uint32_t cluster);

// True for a cluster number that a chain can continue with.
bool isDataCluster(const Volume& volume, uint32_t cluster);

// Starts reading the root directory, or the directory at `cluster`.
void startRoot(const Volume& volume, DirReader* reader);
void startDirectory(uint32_t cluster, DirReader* reader);

// The next entry in use (deleted entries and long-name pieces are passed
// over); false at the end of the directory or on a read error, which
// `failed` then tells apart.
bool nextEntry(Volume& volume, DirReader* reader, DirEntry* entry);

uint32_t firstCluster(const Volume& volume, const DirEntry& entry);

// Free clusters of the volume that `source` reads, at most 65535 as the
// system counts them; 0xFFFFFFFF when it cannot be read.
uint32_t freeClusters(const SectorSource& source);

// Separate pieces of the chain that begins at `cluster`: a new piece
// wherever the next cluster is not the one after the last. False when the
// FAT could not be read to the chain's end.
bool chainPieces(Volume& volume, uint32_t cluster, uint32_t* pieces);

}  // namespace fatdisk
