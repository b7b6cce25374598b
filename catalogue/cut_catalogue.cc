#include "catalogue/cut_catalogue.h"

#include <algorithm>

const DiskKind* RecogniseBootSector(const std::uint8_t* boot, std::int32_t delivered) {
  for (const DiskKind& disk : kDiskKinds) {
    const DiskMark& mark = disk.mark;
    if (delivered >= mark.End() &&
        std::equal(mark.text.begin(), mark.text.end(), boot + mark.position,
                   [](char text, std::uint8_t byte) { return static_cast<std::uint8_t>(text) == byte; })) {
      return &disk;
    }
  }
  return nullptr;
}

BootSector ReadBootSector(D88Reader& reader, std::span<std::uint8_t, kSectorBufferSize> buffer) {
  reader.SetSectorRange(kFirstSector, kLastSector);
  const std::int32_t delivered =
      reader.ReadSector(kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack), kBootSector,
                        kSizeCode, buffer.data(), kSectorBytes);
  return {delivered, RecogniseBootSector(buffer.data(), delivered)};
}

CutOutcome CutRun(D88Reader& reader, const CutEntry& entry,
                  std::span<std::uint8_t, kSectorBufferSize> buffer) {
  CutOutcome outcome;
  const std::int32_t wanted = entry.offset + entry.size;
  const std::int32_t errorsBefore = reader.GetReadErrorCount();
  const RunSector first = RunSectorOf(entry, 0);
  outcome.delivered =
      reader.ReadSectors(first.track, first.c, first.h, first.r, first.n, buffer.data(), wanted);
  outcome.usable = BytesToWrite(entry.offset, entry.size, outcome.delivered);
  if (outcome.delivered < wanted) {
    // ReadSectors counts whole sectors only: the next one is where it stopped.
    const RunSector stop = RunSectorOf(entry, outcome.delivered / kSectorBytes);
    std::uint8_t sector[kSectorBytes];
    outcome.stopTrack = stop.track;
    outcome.stopSector = stop.r;
    outcome.stopBytes = reader.ReadSector(stop.track, stop.c, stop.h, stop.r, stop.n, sector, kSectorBytes);
  }
  outcome.readError = reader.GetReadErrorCount() != errorsBefore;
  return outcome;
}
