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

// What is wrong with sector `index` of the entry's run, of which the run
// needs `needed` bytes, or nothing. `read` tells whether the run delivered
// its bytes; of one it did not, the image's record is read.
std::optional<RunProblem> SectorProblem(d88::D88Reader& reader, const CutEntry& entry,
                                        std::int32_t index, std::int32_t needed, bool read,
                                        std::optional<d88::ReadError>& readError) {
  const d88::RunSector at = RunSectorOf(entry, index);
  std::int32_t bytes = needed;
  if (!read) {
    std::uint8_t sector[kSectorBytes];
    d88::ReadResult stopped = reader.ReadSector(at.track, at.c, at.h, at.r, at.n, sector, needed);
    bytes = stopped.bytes;
    Note(readError, std::move(stopped.error));
  }
  d88::SectorStatus found = reader.GetSectorStatus(at.track, at.c, at.h, at.r, at.n);
  Note(readError, std::move(found.error));
  const bool bad = found.status >= 0 && d88::IsBadStatus(static_cast<std::uint8_t>(found.status));
  const std::int32_t status = bad ? found.status : -1;
  using Why = RunProblem::Why;
  if (bytes == 0) return RunProblem{Why::kMissing, at.track, at.r, 0, status};
  if (bytes < needed) return RunProblem{Why::kShort, at.track, at.r, bytes, status};
  if (bad) return RunProblem{Why::kBad, at.track, at.r, kSectorBytes, status};
  if (found.filler) return RunProblem{Why::kFiller, at.track, at.r, kSectorBytes, -1};
  return std::nullopt;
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
  // Every sector the run needs, whether it read it or not.
  std::vector<RunProblem> problems;
  for (std::int32_t index = 0; index < RunSectorCount(entry) && !outcome.readError; ++index) {
    const std::int32_t from = index * kSectorBytes;
    const std::int32_t needed = wanted - from < kSectorBytes ? wanted - from : kSectorBytes;
    std::optional<RunProblem> problem = SectorProblem(
        reader, entry, index, needed, from + needed <= outcome.delivered, outcome.readError);
    if (problem) problems.push_back(*problem);
  }
  if (outcome.readError) {
    // Bytes that a read error lost are not worth looking into: the sector the
    // run stopped at, whole in the file or not, is what the error cost.
    const d88::RunSector stop = RunSectorOf(entry, outcome.delivered / kSectorBytes);
    problems.assign(1, RunProblem{RunProblem::Why::kReadError, stop.track, stop.r, 0, -1});
  }
  outcome.problems = std::move(problems);
  return outcome;
}

const RunProblem* RunOutcome::FirstUnread() const {
  for (const RunProblem& problem : problems) {
    if (problem.status >= 0 || problem.why == RunProblem::Why::kFiller) return &problem;
    // Past the sector the run stopped at, no byte went into the file.
    if (problem.why == RunProblem::Why::kMissing || problem.why == RunProblem::Why::kShort) break;
    if (problem.why == RunProblem::Why::kReadError) break;
  }
  return nullptr;
}

}  // namespace catalogue
