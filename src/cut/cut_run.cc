#include "cut/cut_run.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "cut/read_errors.h"
#include "d88reader/track_records.h"

namespace {

// d88::kStatusNames' texts, in the same order, marked for translation.
constexpr std::string_view kStatusWords[] = {
    console::TrNoop("ID CRC error"), console::TrNoop("data CRC error"),
    console::TrNoop("no address mark"), console::TrNoop("no data mark")};
static_assert(std::size(kStatusWords) == std::size(d88::kStatusNames));
static_assert(kStatusWords[0] == d88::kStatusNames[0].text &&
              kStatusWords[1] == d88::kStatusNames[1].text &&
              kStatusWords[2] == d88::kStatusNames[2].text &&
              kStatusWords[3] == d88::kStatusNames[3].text);

// Fills in the outcome's bad sector: the first of the run's first
// `sectors` sectors whose record is marked bad. The reader's index of the
// track the run just walked answers without walking again.
void FindBadSector(d88::D88Reader& reader, const CutEntry& entry, std::int32_t sectors,
                   CutOutcome& outcome) {
  for (std::int32_t index = 0; index < sectors; ++index) {
    const d88::RunSector at = RunSectorOf(entry, index);
    const std::int32_t status = reader.GetSectorStatus(at.track, at.c, at.h, at.r, at.n);
    if (status >= 0 && d88::IsBadStatus(static_cast<std::uint8_t>(status))) {
      outcome.badIndex = index;
      outcome.badTrack = at.track;
      outcome.badSector = at.r;
      outcome.badStatus = static_cast<std::uint8_t>(status);
      return;
    }
  }
}

}  // namespace

BootSector ReadBootSector(d88::D88Reader& reader,
                          std::span<std::uint8_t, kSectorBufferSize> buffer) {
  reader.SetSectorRange(kFirstSector, kLastSector);
  const std::int32_t delivered =
      reader.ReadSector(kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack), kBootSector,
                        kSizeCode, buffer.data(), kSectorBytes);
  return {delivered, RecogniseBootSector(buffer.data(), delivered)};
}

CutOutcome CutRun(d88::D88Reader& reader, const CutEntry& entry,
                  std::span<std::uint8_t, kSectorBufferSize> buffer) {
  CutOutcome outcome;
  const std::int32_t wanted = entry.offset + entry.size;
  ReadErrorLog errors(reader);
  const d88::RunSector first = RunSectorOf(entry, 0);
  outcome.delivered =
      reader.ReadSectors(first.track, first.c, first.h, first.r, first.n, buffer.data(), wanted);
  outcome.usable = BytesToWrite(entry.offset, entry.size, outcome.delivered);
  if (outcome.delivered < wanted) {
    // ReadSectors counts whole sectors only: the next one is where it stopped.
    const d88::RunSector stop = RunSectorOf(entry, outcome.delivered / kSectorBytes);
    std::uint8_t sector[kSectorBytes];
    outcome.stopTrack = stop.track;
    outcome.stopSector = stop.r;
    outcome.stopBytes =
        reader.ReadSector(stop.track, stop.c, stop.h, stop.r, stop.n, sector, kSectorBytes);
  }
  outcome.readError = errors.Any();
  // The sectors read whole, and the one the run stopped at. Bytes that a
  // read error lost are not worth looking into.
  if (!outcome.readError) {
    FindBadSector(reader, entry,
                  outcome.delivered < wanted ? outcome.StopIndex() + 1 : RunSectorCount(entry),
                  outcome);
  }
  return outcome;
}

bool FirstRunProblem(const CutOutcome& outcome, RunProblem& problem) {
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

std::int32_t BootSectorStatus(d88::D88Reader& reader) {
  return reader.GetSectorStatus(kBootTrack, CylinderOf(kBootTrack), HeadOf(kBootTrack), kBootSector,
                                kSizeCode);
}

std::string StatusWords(std::uint8_t status, const console::Messages& words) {
  for (std::size_t i = 0; i < std::size(d88::kStatusNames); ++i) {
    if ((status & d88::kStatusMask) == d88::kStatusNames[i].value)
      return std::string(words.Tr(kStatusWords[i]));
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02" PRIX8, status);
  // TRANSLATORS: a status byte of a sector record, in two hexadecimal digits.
  return console::Format(words.Tr("status 0x%s"), {hex});
}
