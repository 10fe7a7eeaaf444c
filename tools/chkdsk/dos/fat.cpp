// FAT12, FAT16 and FAT32: table entries, directories and cluster chains.
// Assumes only the sector reads of sectorread.h.
#include "fat.h"

#include "../pieces.h"

namespace fatdisk {
namespace {

// Reads FAT directories and cluster chains through a Volume, which keeps the last FAT sector read
// so that neighbouring entries need no new read. openVolume must succeed first, because the rest
// relies on the source, geometry and entry width it sets. A directory is listed by startRoot or
// startDirectory followed by repeated nextEntry calls, and firstCluster turns an entry into the
// chain start that chainPieces follows. A failed FAT read travels through nextCluster as
// kNoSector, a value no entry of 12, 16 or 28 bits can have.
constexpr uint32_t kNoSector = 0xFFFFFFFF;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kLongNamePiece = 0x0F;
constexpr uint16_t kEntriesPerSector = kSectorBytes / sizeof(DirEntry);

// One byte of the first FAT.
bool fatByte(Volume& volume, uint32_t offset, uint8_t* value) {
  const uint32_t sector = volume.boot.reservedSectors + offset / kSectorBytes;
  if (volume.fatSectorHeld != sector) {
    if (!readSector(*volume.source, sector, volume.fatBuffer)) return false;
    volume.fatSectorHeld = sector;
  }
  *value = volume.fatBuffer[offset % kSectorBytes];
  return true;
}

bool fatWord(Volume& volume, uint32_t offset, uint16_t* value) {
  uint8_t low = 0;
  uint8_t high = 0;
  // Fetched byte by byte because a FAT12 entry may straddle two sectors: cluster 341 starts at
  // offset 511.
  if (!fatByte(volume, offset, &low) || !fatByte(volume, offset + 1, &high)) return false;
  *value = static_cast<uint16_t>(low | high << 8);
  return true;
}

}  // namespace

bool openVolume(const SectorSource& source, Volume* volume) {
  static uint8_t sector[kSectorBytes];
  volume->source = &source;
  volume->fatSectorHeld = kNoSector;
  if (!readSector(source, 0, sector) || !readBootFigures(sector, &volume->boot)) return false;
  // The cluster count alone decides the FAT's width.
  if (volume->boot.clusterCount < 4085)
    volume->fatBits = 12;
  else if (volume->boot.clusterCount < 65525)
    volume->fatBits = 16;
  else
    volume->fatBits = 32;
  // A FAT32 root at cluster 0 would make startRoot select the fixed root area instead.
  return volume->fatBits != 32 || volume->boot.rootCluster >= 2;
}

uint32_t nextCluster(Volume& volume, uint32_t cluster) {
  uint16_t low = 0;
  uint16_t high = 0;
  switch (volume.fatBits) {
    case 12:
      if (!fatWord(volume, cluster + cluster / 2, &low)) return kNoSector;
      // Two entries share three bytes: cluster 4 takes the low 12 bits at offset 6, cluster 5 the
      // high 12 bits at offset 7.
      return (cluster & 1) ? low >> 4 : low & 0x0FFFu;
    case 16:
      if (!fatWord(volume, cluster * 2, &low)) return kNoSector;
      return low;
    default:
      if (!fatWord(volume, cluster * 4, &low) || !fatWord(volume, cluster * 4 + 2, &high)) return kNoSector;
      return (low | static_cast<uint32_t>(high) << 16) & 0x0FFFFFFFu;
  }
}

bool isDataCluster(const Volume& volume, uint32_t cluster) {
  // End-of-chain marks, free entries (0) and kNoSector all fall outside this range, so one test
  // ends a chain walk.
  return cluster >= 2 && cluster < volume.boot.clusterCount + 2;
}

void startRoot(const Volume& volume, DirReader* reader) {
  startDirectory(volume.fatBits == 32 ? volume.boot.rootCluster : 0, reader);
}

void startDirectory(uint32_t cluster, DirReader* reader) {
  reader->cluster = cluster;
  reader->sectorInRun = 0;
  reader->entryInSector = 0;
  reader->held = false;
  reader->ended = false;
  reader->failed = false;
}

bool nextEntry(Volume& volume, DirReader* reader, DirEntry* entry) {
  const BootFigures& boot = volume.boot;
  while (!reader->ended) {
    if (reader->held && reader->entryInSector == kEntriesPerSector) {
      reader->held = false;
      reader->entryInSector = 0;
      ++reader->sectorInRun;
    }
    if (!reader->held) {
      uint32_t sector;
      // Cluster 0 stands for the fixed root directory, which lies just before the data area and
      // has no chain.
      if (reader->cluster == 0) {
        if (reader->sectorInRun >= boot.rootSectors) break;
        sector = boot.firstDataSector - boot.rootSectors + reader->sectorInRun;
      } else {
        if (reader->sectorInRun == boot.sectorsPerCluster) {
          reader->cluster = nextCluster(volume, reader->cluster);
          reader->sectorInRun = 0;
          // Set before the range test, since a failed read and a normal chain end both leave the
          // loop there; only this flag tells them apart.
          reader->failed = reader->cluster == kNoSector;
          if (!isDataCluster(volume, reader->cluster)) break;
        }
        sector = boot.firstDataSector + (reader->cluster - 2) * boot.sectorsPerCluster + reader->sectorInRun;
      }
      if (!readSector(*volume.source, sector, reader->sector)) {
        reader->failed = true;
        break;
      }
      reader->held = true;
    }
    const DirEntry* at = reinterpret_cast<const DirEntry*>(reader->sector) + reader->entryInSector++;
    const uint8_t first = static_cast<uint8_t>(at->name[0]);
    if (first == 0) break;   // no entry has been used beyond this one
    if (first == kDeleted || at->attributes == kLongNamePiece) continue;
    *entry = *at;
    if (first == 0x05) entry->name[0] = static_cast<char>(kDeleted);   // a name that begins with E5h
    return true;
  }
  // Stays set, so further calls return false without reading until the reader is started again.
  reader->ended = true;
  return false;
}

uint32_t firstCluster(const Volume& volume, const DirEntry& entry) {
  const uint32_t high = volume.fatBits == 32 ? entry.clusterHigh : 0;
  // The high word counts on FAT32 only; on FAT12 and FAT16 it is ignored.
  return high << 16 | entry.clusterLow;
}

uint32_t freeClusters(const SectorSource& source) {
  static Volume volume;
  if (!openVolume(source, &volume)) return kNoSector;
  uint32_t free = 0;
  for (uint32_t cluster = 2; cluster < volume.boot.clusterCount + 2; ++cluster) {
    const uint32_t next = nextCluster(volume, cluster);
    if (next == kNoSector) return kNoSector;
    if (next == 0) ++free;
  }
  // Capped at 65535, which also keeps a large count distinct from kNoSector.
  return free > 0xFFFF ? 0xFFFF : free;
}

bool chainPieces(Volume& volume, uint32_t cluster, uint32_t* pieces) {
  chkdsk::PieceCount count;
  // A broken or looping chain ends after as many clusters as the volume has.
  for (uint32_t index = 0; isDataCluster(volume, cluster) && index < volume.boot.clusterCount; ++index) {
    chkdsk::addExtent(count, chkdsk::Extent{index, cluster, 1});
    cluster = nextCluster(volume, cluster);
  }
  *pieces = count.pieces;
  // False only when a FAT read failed; a chain stopped by the cluster limit or an out-of-range
  // value still succeeds, as does an empty file's cluster 0.
  return cluster != kNoSector;
}

}  // namespace fatdisk
