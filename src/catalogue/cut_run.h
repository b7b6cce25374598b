// The run of one catalogue entry over the selected disk: what arrives of
// it, where it stops, and which of its sectors the dump marks bad. d88cut
// writes its files from it, and d88info reports it.

#ifndef D88_CATALOGUE_CUT_RUN_H_
#define D88_CATALOGUE_CUT_RUN_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// A sector of a run that was not read soundly, and why: what d88info names
// and d88cut warns of.
struct RunProblem {
  enum class Why {
    kMissing,    // the image has no such sector, or one without data
    kShort,      // the image holds fewer of its bytes than the run needs
    kBad,        // its status says the dumping drive could not read it
    kFiller,     // its data is the filler of a sector the dumping tool could not read
    kReadError,  // a read error met the run: the sector it stopped at
  };
  Why why;
  std::int32_t track;
  std::int32_t sector;
  std::int32_t bytes;   // of that sector, the bytes the image holds (at most a sector)
  std::int32_t status;  // its status byte when the image marks it bad, else -1
};

// What the run of a catalogue entry delivers from the selected disk: what
// d88cut writes, and what d88info reports.
struct RunOutcome {
  std::int32_t delivered = 0;  // bytes the run read: whole sectors, or a final part
  std::int32_t usable = 0;     // of them past the offset, at most size: the file's bytes
  // The first read error the run met: its bytes are not to be trusted.
  std::optional<d88::ReadError> readError;
  // Every sector of the run that was not read soundly, in run order; where
  // a read error met the run, only the sector it stopped at, as kReadError.
  // The first missing or short one is where the run stopped.
  std::vector<RunProblem> problems;

  bool Complete(const CutEntry& entry) const { return usable == entry.size; }
  // What d88cut writes: nothing when a read error lost bytes of the run.
  std::int32_t Written() const { return readError ? 0 : usable; }
  // Whether every sector of the run was read soundly and whole.
  bool Sound() const { return problems.empty(); }
  // The first sector not read soundly, or nullptr.
  const RunProblem* First() const { return problems.empty() ? nullptr : &problems.front(); }
  // Among the sectors whose bytes the run delivered and the one it stopped
  // at, the first that the image marks bad or that holds filler: the drive
  // or the tool that made the dump could not read it, though d88cut writes
  // what the file holds of it. nullptr when none.
  const RunProblem* FirstUnread() const;
};

// The bytes a run of `entry` reads into: its offset and size.
constexpr std::int32_t RunBytes(const CutEntry& entry) { return entry.offset + entry.size; }

// Reads the entry's run into `buffer`, which holds RunBytes(entry) bytes
// (the file's bytes start at entry.offset), and says what of it arrived.
RunOutcome CutRun(d88::D88Reader& reader, const CutEntry& entry, std::span<std::uint8_t> buffer);

}  // namespace catalogue

#endif  // D88_CATALOGUE_CUT_RUN_H_
