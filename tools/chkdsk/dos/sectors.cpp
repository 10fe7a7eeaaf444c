// Sector reads: INT 25h, tested on the boot sector first because some
// systems (DOSBox) answer it with success and an untouched buffer; else the
// BIOS disk whose FAT volume has the drive's figures, read by INT 13h.
// Assumes real-mode DOS on a PC BIOS and a .COM image (CS = DS = ES).
#include "sectors.h"

#include "fat.h"

#include "platform/dos/internal.h"

extern "C" {
uint8_t fatdiskReadFailed;   // set by the assembly around INT 25h and INT 13h
}

namespace fatdisk {
namespace {

using dosbackend::offsetOf;

// The request packet of INT 25h for volumes beyond 32 MB.
struct __attribute__((packed)) ReadPacket {
  uint32_t sector;    // first sector to read
  uint16_t count;     // sectors
  uint16_t offset;    // far address of the buffer
  uint16_t segment;
};

// INT 25h leaves the caller's flags on the stack and may change any
// register; all of them are kept around it.
bool absoluteRead(uint8_t drive, uint16_t count, uint16_t sector, uint16_t bufferOrPacket) {
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x25\n\t"
      "setc %%cs:fatdiskReadFailed\n\t"
      "popfw\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      : "a"(static_cast<uint16_t>(drive)), "c"(count), "d"(sector), "b"(bufferOrPacket)
      : "memory", "cc");
  return fatdiskReadFailed == 0;
}

bool systemRead(const SectorSource& source, uint32_t sector, uint8_t* buffer) {
  if (!source.bigPartition) {
    if (sector > 0xFFFF) return false;
    return absoluteRead(source.drive, 1, static_cast<uint16_t>(sector), offsetOf(buffer));
  }
  ReadPacket packet = {sector, 1, offsetOf(buffer), dosbackend::ownSegment()};
  return absoluteRead(source.drive, 0xFFFF, 0, offsetOf(&packet));
}

// INT 13h AH=02h, one sector at cylinder/head/sector, with the retries
// that a floppy's motor start needs.
bool biosRead(uint8_t disk, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t* buffer) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint16_t cx = static_cast<uint16_t>((cylinder & 0xFF) << 8 | (cylinder >> 2 & 0xC0) | sector);
    const uint16_t dx = static_cast<uint16_t>(head << 8 | disk);
    asm volatile(
        "pushal\n\t"
        "int $0x13\n\t"
        "setc %%cs:fatdiskReadFailed\n\t"
        "popal"
        :
        : "a"(static_cast<uint16_t>(0x0201)), "b"(offsetOf(buffer)), "c"(cx), "d"(dx)
        : "memory", "cc");
    if (fatdiskReadFailed == 0) return true;
    asm volatile("int $0x13" : : "a"(static_cast<uint16_t>(0)), "d"(static_cast<uint16_t>(disk)) : "memory", "cc");
  }
  return false;
}

// INT 13h AH=08h: sectors per track and heads of a BIOS disk.
bool biosGeometry(uint8_t disk, uint16_t* sectorsPerTrack, uint16_t* heads) {
  uint16_t cx = 0;
  uint16_t dx = disk;
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x13\n\t"
      "popw %%es"
      : "=@ccc"(carry), "+c"(cx), "+d"(dx)
      : "a"(static_cast<uint16_t>(0x0800))
      : "bx", "di", "memory");
  *sectorsPerTrack = cx & 0x3F;
  *heads = static_cast<uint16_t>((dx >> 8) + 1);
  return !carry && *sectorsPerTrack != 0;
}

bool biosReadLinear(const SectorSource& source, uint32_t sector, uint8_t* buffer) {
  const uint32_t linear = source.firstSector + sector;
  const uint32_t perCylinder = static_cast<uint32_t>(source.heads) * source.sectorsPerTrack;
  const uint32_t cylinder = linear / perCylinder;
  if (cylinder > 1023) return false;
  const uint32_t inCylinder = linear % perCylinder;
  return biosRead(source.biosDisk, static_cast<uint16_t>(cylinder),
                  static_cast<uint8_t>(inCylinder / source.sectorsPerTrack),
                  static_cast<uint8_t>(inCylinder % source.sectorsPerTrack + 1), buffer);
}

bool matches(const BootFigures& boot, const DriveFigures& figures) {
  return boot.bytesPerSector == figures.bytesPerSector &&
         boot.sectorsPerCluster == figures.sectorsPerCluster &&
         // Function 36h cannot show more than 65535 clusters.
         (boot.clusterCount > 0xFFFF ? figures.totalClusters == 0xFFFF
                                     : boot.clusterCount == figures.totalClusters);
}

// A BIOS disk holds the drive when its first sector, or the first sector
// of one of its FAT partitions, is a boot sector with the drive's figures.
bool tryBiosDisk(uint8_t disk, const DriveFigures& figures, SectorSource* source, uint8_t* buffer) {
  uint16_t sectorsPerTrack = 0;
  uint16_t heads = 0;
  if (!biosGeometry(disk, &sectorsPerTrack, &heads)) return false;
  if (!biosRead(disk, 0, 0, 1, buffer)) return false;
  BootFigures boot;
  source->throughBios = true;
  source->biosDisk = disk;
  source->sectorsPerTrack = sectorsPerTrack;
  source->heads = heads;
  source->firstSector = 0;
  if (readBootFigures(buffer, &boot) && matches(boot, figures)) return true;
  if (buffer[510] != 0x55 || buffer[511] != 0xAA) return false;

  uint32_t starts[4];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = buffer + 0x1BE + 16 * i;
    const uint8_t type = entry[4];
    const bool fat = type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
                     type == 0x0E;
    starts[i] = fat ? diskDword(entry + 8) : 0;
  }
  for (uint32_t start : starts) {
    if (start == 0) continue;
    source->firstSector = start;
    if (biosReadLinear(*source, 0, buffer) && readBootFigures(buffer, &boot) && matches(boot, figures))
      return true;
  }
  return false;
}

}  // namespace

bool findSectorSource(uint8_t drive, const DriveFigures& figures, SectorSource* source) {
  static uint8_t buffer[kSectorBytes];
  *source = SectorSource{};
  source->drive = drive;

  // The buffer is cleared first: a read that reports success and leaves it
  // as it was shows no 55AAh.
  BootFigures boot;
  for (int big = 0; big < 2; ++big) {
    for (uint8_t& b : buffer) b = 0;
    source->bigPartition = big != 0;
    if (systemRead(*source, 0, buffer) && readBootFigures(buffer, &boot)) return true;
  }

  // Two disks can share the figures (two copies of one image): the one
  // whose free clusters the system counts too is the drive, else the first.
  const uint8_t disks[] = {0x00, 0x01, 0x80, 0x81, 0x82, 0x83};
  SectorSource first = {};
  bool found = false;
  for (uint8_t disk : disks) {
    for (uint8_t& b : buffer) b = 0;
    if (!tryBiosDisk(disk, figures, source, buffer)) continue;
    if (freeClusters(*source) == figures.freeClusters) return true;
    if (!found) first = *source;
    found = true;
  }
  *source = first;
  return found;
}

bool readSector(const SectorSource& source, uint32_t sector, uint8_t* buffer) {
  return source.throughBios ? biosReadLinear(source, sector, buffer) : systemRead(source, sector, buffer);
}

}  // namespace fatdisk
