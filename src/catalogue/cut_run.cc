#include "catalogue/cut_run.h"

#include <cstddef>
#include <utility>

#include "d88reader/track_records.h"

namespace catalogue {
namespace {

// Keeps the first read error of a run.
void Note(std::optional<d88::ReadError>& first, std::optional<d88::ReadError> met) {
  if (met && !first) first = std::move(met);
}

// Fills in the outcome's bad sector: the first of the run's first
// `sectors` sectors whose record is marked bad. The reader's index of the
// track the run just walked answers without walking again.
void FindBadSector(d88::D88Reader& reader, const CutEntry& entry, std::int32_t sectors,
                   RunOutcome& outcome) {
  for (std::int32_t index = 0; index < sectors; ++index) {
    const d88::RunSector at = RunSectorOf(entry, index);
    d88::SectorStatus found = reader.GetSectorStatus(at.track, at.c, at.h, at.r, at.n);
    Note(outcome.readError, std::move(found.error));
    if (found.status >= 0 && d88::IsBadStatus(static_cast<std::uint8_t>(found.status))) {
      outcome.badIndex = index;
      outcome.badTrack = at.track;
      outcome.badSector = at.r;
      outcome.badStatus = static_cast<std::uint8_t>(found.status);
      return;
    }
  }
}

}  // namespace

BootSector ReadBootSector(d88::D88Reader& reader, std::span<std::uint8_t, kSectorBytes> sector) {
  d88::ReadResult read = reader.ReadSector(kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack),
                                           kBootSector, kSizeCode, sector.data(), kSectorBytes);
  return {read.bytes, RecogniseBootSector(sector.data(), read.bytes), std::move(read.error)};
}

d88::SectorStatus BootSectorStatus(d88::D88Reader& reader) {
  return reader.GetSectorStatus(kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack), kBootSector,
                                kSizeCode);
}

RunOutcome CutRun(d88::D88Reader& reader, const CutEntry& entry, std::span<std::uint8_t> buffer) {
  RunOutcome outcome;
  // An entry that does not fit its buffer reads nothing.
  if (entry.offset < 0 || entry.size < 0 ||
      std::int64_t{entry.offset} + entry.size > static_cast<std::int64_t>(buffer.size())) {
    return outcome;
  }
  const std::int32_t wanted = RunBytes(entry);
  const d88::RunSector first = RunSectorOf(entry, 0);
  d88::ReadResult run = reader.ReadSectors(first.track, first.c, first.h, first.r, first.n,
                                           buffer.data(), wanted, kSectorRange);
  outcome.delivered = run.bytes;
  Note(outcome.readError, std::move(run.error));
  outcome.usable = BytesToWrite(entry.offset, entry.size, outcome.delivered);
  if (outcome.delivered < wanted) {
    // ReadSectors counts whole sectors only: the next one is where it stopped.
    const d88::RunSector stop = RunSectorOf(entry, outcome.delivered / kSectorBytes);
    std::uint8_t sector[kSectorBytes];
    d88::ReadResult stopped =
        reader.ReadSector(stop.track, stop.c, stop.h, stop.r, stop.n, sector, kSectorBytes);
    outcome.stopTrack = stop.track;
    outcome.stopSector = stop.r;
    outcome.stopBytes = stopped.bytes;
    Note(outcome.readError, std::move(stopped.error));
  }
  // The sectors read whole, and the one the run stopped at. Bytes that a
  // read error lost are not worth looking into.
  if (!outcome.readError) {
    FindBadSector(reader, entry,
                  outcome.delivered < wanted ? outcome.StopIndex() + 1 : RunSectorCount(entry),
                  outcome);
  }
  return outcome;
}

bool FirstRunProblem(const RunOutcome& outcome, RunProblem& problem) {
  const std::int32_t stop = outcome.StopIndex();
  if (outcome.readError) {
    problem = {RunProblem::Why::kReadError, outcome.stopTrack, outcome.stopSector, 0, -1};
    return true;
  }
  if (outcome.badIndex >= 0 && (stop < 0 || outcome.badIndex < stop)) {
    // The run read it whole.
    problem = {RunProblem::Why::kBad, outcome.badTrack, outcome.badSector, kSectorBytes,
               outcome.badStatus};
    return true;
  }
  if (stop < 0) return false;
  problem = {outcome.stopBytes == 0 ? RunProblem::Why::kMissing : RunProblem::Why::kShort,
             outcome.stopTrack, outcome.stopSector, outcome.stopBytes,
             outcome.badIndex == stop ? std::int32_t{outcome.badStatus} : -1};
  return true;
}

}  // namespace catalogue
