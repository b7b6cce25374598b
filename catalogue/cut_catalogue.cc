/*
 * Reads and judges catalogue runs of the selected disk through a D88Reader: it recognises a disk
 * kind from marks in the boot sector and cuts one entry's run of sectors into a shared buffer.
 * CutRun reads the run; if the run ends early, it reads the sector where it stopped again on its
 * own. Unless the reader's read-error count changed, it then walks the run's tracks to find the
 * first record marked bad. FirstRunProblem takes that outcome and picks the one problem worth
 * reporting.
 */
#include "catalogue/cut_catalogue.h"

#include <algorithm>
#include <array>

#include "reader/track_records.h"

namespace {

// Counts the R values from kFirstSector to kLastSector, both ends included; this caps how many
// lookups one track can gather.
constexpr std::int32_t kSectorsPerTrack = kLastSector - kFirstSector + 1;

// Fills in the outcome's bad sector: the first of the run's first
// `sectors` sectors whose record is marked bad. One walk per track.
void FindBadSector(D88Reader& reader, const CutEntry& entry, std::int32_t sectors, CutOutcome& outcome) {
  std::array<d88::SectorLookup, kSectorsPerTrack> lookups;
  // Each pass handles the run sectors that share one track, and `first` moves past them; a pass
  // always takes at least the sector at `first`, so the loop ends.
  for (std::int32_t first = 0; first < sectors;) {
    const std::int32_t track = RunSectorOf(entry, first).track;
    std::int32_t count = 0;
    // Stops at the first sector that falls on another track, so that each FindSectorRecords call
    // walks exactly one track.
    while (first + count < sectors && count < kSectorsPerTrack) {
      const RunSector at = RunSectorOf(entry, first + count);
      if (at.track != track) break;
      lookups[static_cast<std::size_t>(count)].c = at.c;
      lookups[static_cast<std::size_t>(count)].h = at.h;
      lookups[static_cast<std::size_t>(count)].r = at.r;
      lookups[static_cast<std::size_t>(count)].n = at.n;
      ++count;
    }
    const std::span<d88::SectorLookup> onTrack(lookups.data(), static_cast<std::size_t>(count));
    d88::FindSectorRecords(reader, track, onTrack);
    // Checks lookups in run order, so the earliest bad sector wins; returning at once leaves every
    // later sector unchecked.
    for (std::int32_t i = 0; i < count; ++i) {
      const d88::SectorLookup& lookup = onTrack[static_cast<std::size_t>(i)];
      if (lookup.found && lookup.record.IsBad()) {
        outcome.badIndex = first + i;
        outcome.badTrack = track;
        outcome.badSector = lookup.r;
        outcome.badStatus = lookup.record.status;
        return;
      }
    }
    first += count;
  }
}

}  // namespace

// Checking `delivered` against mark.End() first keeps the comparison inside bytes actually read,
// so a short boot read can match only marks that end within it; kinds are tried in table order,
// and the result is null when none matches.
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

// The delivered count is returned alongside the kind, so callers can explain a miss: no sector at
// all, a short one, or one without a mark.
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
  // The run starts on a sector boundary and the file starts `offset` bytes into it, so `offset`
  // 100 with `size` 1000 asks for 1100 bytes.
  const std::int32_t wanted = entry.offset + entry.size;
  // Comparing the read-error count before and after blames only this run's reads for an error.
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
    // Zero bytes here means that sector could not be found at all; FirstRunProblem reports it as
    // missing rather than short.
    outcome.stopBytes = reader.ReadSector(stop.track, stop.c, stop.h, stop.r, stop.n, sector, kSectorBytes);
  }
  outcome.readError = reader.GetReadErrorCount() != errorsBefore;
  // The sectors read whole, and the one the run stopped at. Bytes that a
  // read error lost are not worth looking into.
  if (!outcome.readError) {
    // A run that stopped is checked up to and including its stop sector; a complete run is checked
    // in full.
    FindBadSector(reader, entry, outcome.delivered < wanted ? outcome.StopIndex() + 1 : RunSectorCount(entry),
                  outcome);
  }
  return outcome;
}

bool FirstRunProblem(const CutOutcome& outcome, RunProblem& problem) {
  const std::int32_t stop = outcome.StopIndex();
  // A bad sector before the stop, or in a run that never stopped, comes first; a negative
  // StopIndex is taken to mean no stop.
  if (outcome.badIndex >= 0 && (stop < 0 || outcome.badIndex < stop)) {
    // The run read it whole.
    problem = {RunProblem::Why::kBad, outcome.badTrack, outcome.badSector, kSectorBytes, outcome.badStatus};
    return true;
  }
  if (stop < 0) return false;
  // Otherwise the stop is reported; it carries the bad status only when the bad record is the stop
  // sector itself, and -1 otherwise.
  problem = {outcome.stopBytes == 0 ? RunProblem::Why::kMissing : RunProblem::Why::kShort,
             outcome.stopTrack, outcome.stopSector, outcome.stopBytes,
             outcome.badIndex == stop ? std::int32_t{outcome.badStatus} : -1};
  return true;
}

// Looks up the boot record's status with one track walk, and returns -1 when no record matches.
std::int32_t BootSectorStatus(D88Reader& reader) {
  d88::SectorLookup boot;
  boot.c = CylinderOf(kBootTrack);
  boot.h = HeadOf(kBootTrack);
  boot.r = kBootSector;
  boot.n = kSizeCode;
  d88::FindSectorRecords(reader, kBootTrack, std::span<d88::SectorLookup>(&boot, 1));
  return boot.found ? boot.record.status : -1;
}
