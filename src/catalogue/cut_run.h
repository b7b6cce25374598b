// The run of one catalogue entry over the selected disk: what arrives of
// it, where it stops, and which of its sectors the dump marks bad. d88cut
// writes its files from it, and d88info reports it.

#ifndef D88_CATALOGUE_CUT_RUN_H_
#define D88_CATALOGUE_CUT_RUN_H_

#include <cstdint>
#include <optional>
#include <span>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_reader.h"

namespace catalogue {

// What the boot sector of the selected disk says.
struct BootSector {
  std::int32_t delivered = 0;           // bytes the read of the boot sector delivered
  const DiskKind* disk = nullptr;       // nullptr: not recognised
  std::optional<d88::ReadError> error;  // the read error that cut the read short, if one did
};
// Reads the boot sector into `sector` and recognises it.
BootSector ReadBootSector(d88::D88Reader& reader, std::span<std::uint8_t, kSectorBytes> sector);

// The status byte of the boot sector's record, the one ReadBootSector
// reads, or -1 when there is none.
d88::SectorStatus BootSectorStatus(d88::D88Reader& reader);

// What the run of a catalogue entry delivers from the selected disk: what
// d88cut writes, and what d88info reports.
struct RunOutcome {
  std::int32_t delivered = 0;  // bytes the run read: whole sectors, or a final part
  std::int32_t usable = 0;     // of them past the offset, at most size: the file's bytes
  // The first read error the run met: its bytes are not to be trusted.
  std::optional<d88::ReadError> readError;
  // The first sector that could not be read whole, when the run stopped
  // short: its place, and how many bytes of it the image holds (0: none).
  std::int32_t stopTrack = -1;
  std::int32_t stopSector = 0;
  std::int32_t stopBytes = 0;
  // The first sector of the run, in run order, that the image marks bad
  // (its status says the dumping drive could not read it), among those the
  // run read and the one it stopped at: its place in the run (0: the
  // first), track, sector and status byte. badIndex -1: none.
  std::int32_t badIndex = -1;
  std::int32_t badTrack = -1;
  std::int32_t badSector = 0;
  std::uint8_t badStatus = 0;

  bool Complete(const CutEntry& entry) const { return usable == entry.size; }
  // What d88cut writes: nothing when a read error lost bytes of the run.
  std::int32_t Written() const { return readError ? 0 : usable; }
  // The place in the run of the sector where it stopped; -1 when complete.
  std::int32_t StopIndex() const { return stopTrack >= 0 ? delivered / kSectorBytes : -1; }
};

// The first sector of a run, in run order, that is missing, short or bad,
// or the one a read error stopped: what d88info names.
struct RunProblem {
  enum class Why { kMissing, kShort, kBad, kReadError };
  Why why;
  std::int32_t track;
  std::int32_t sector;
  std::int32_t bytes;   // of that sector, the bytes the image holds (at most a sector)
  std::int32_t status;  // its status byte when the image marks it bad, else -1
};
// False when the run is whole and no sector of it is bad. A read error that
// met the run outweighs what the image says: the sector it stopped the run
// at may be whole in the file.
bool FirstRunProblem(const RunOutcome& outcome, RunProblem& problem);

// The bytes a run of `entry` reads into: its offset and size.
constexpr std::int32_t RunBytes(const CutEntry& entry) { return entry.offset + entry.size; }

// Reads the entry's run into `buffer`, which holds RunBytes(entry) bytes
// (the file's bytes start at entry.offset), and says what of it arrived.
RunOutcome CutRun(d88::D88Reader& reader, const CutEntry& entry, std::span<std::uint8_t> buffer);

}  // namespace catalogue

#endif  // D88_CATALOGUE_CUT_RUN_H_
