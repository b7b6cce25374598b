// The two disks of the catalogue as generated images hold them: each disk's
// mark, its table, and every sector a cut of it reads, with the bytes the
// generators put there.

#ifndef D88_SUPPORT_CATALOGUE_DISKS_H_
#define D88_SUPPORT_CATALOGUE_DISKS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "support/image_builder.h"

namespace d88test {

enum class Disk { kA, kB };

const catalogue::DiskMark& MarkOf(Disk disk);
std::span<const catalogue::CutEntry> TableOf(Disk disk);

// Writes the disk's mark into the data of its boot sector.
void PutMark(std::vector<std::uint8_t>& bootData, Disk disk);

// The boot sector and every sector of every run of the disk's table, stepped
// as the reader steps a run.
std::vector<d88::RunSector> WantedSectors(Disk disk);

// The record of sector `address` of the disk: its ID, and the data
// SectorPattern gives it, with the mark in the boot sector.
SectorRecord WantedRecord(Disk disk, const d88::RunSector& address);

}  // namespace d88test

#endif  // D88_SUPPORT_CATALOGUE_DISKS_H_
