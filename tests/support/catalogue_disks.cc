/*
 * Builds the expected contents of the two catalogue disks. WantedSectors lists the boot sector
 * first, then every sector of every run in the disk's table. WantedRecord gives each such address
 * its ID bytes and the SectorPattern data, and stamps the disk's mark into the boot sector.
 */
#include "support/catalogue_disks.h"

namespace d88test {

using namespace catalogue;

// Any value other than kA yields disk B's mark, just as TableOf yields disk B's table.
const DiskMark& MarkOf(Disk disk) { return disk == Disk::kA ? kDiskAMark : kDiskBMark; }

std::span<const CutEntry> TableOf(Disk disk) {
  if (disk == Disk::kA) return kDiskATable;
  return kDiskBTable;
}

void PutMark(std::vector<std::uint8_t>& bootData, Disk disk) {
  const DiskMark& mark = MarkOf(disk);
  for (std::size_t i = 0; i < mark.text.size(); ++i) {
    // at() throws std::out_of_range if the mark's position plus its length runs past the end of
    // the boot data.
    bootData.at(static_cast<std::size_t>(mark.position) + i) =
        static_cast<std::uint8_t>(mark.text[i]);
  }
}

std::vector<d88::RunSector> WantedSectors(Disk disk) {
  std::vector<d88::RunSector> wanted{
      {kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack), kBootSector, kSizeCode}};
  for (const CutEntry& entry : TableOf(disk)) {
    for (std::int32_t i = 0; i < RunSectorCount(entry); ++i)
      wanted.push_back(RunSectorOf(entry, i));
  }
  return wanted;
}

SectorRecord WantedRecord(Disk disk, const d88::RunSector& address) {
  SectorRecord record;
  record.c = static_cast<std::uint8_t>(address.c);
  record.h = static_cast<std::uint8_t>(address.h);
  record.r = static_cast<std::uint8_t>(address.r);
  record.n = static_cast<std::uint8_t>(address.n);
  record.data = SectorPattern(address.track, address.r, kSectorBytes);
  // Only the boot sector differs from its plain pattern, so that the two disks can be told apart.
  if (address.track == kBootTrack && address.r == kBootSector) PutMark(record.data, disk);
  return record;
}

}  // namespace d88test
