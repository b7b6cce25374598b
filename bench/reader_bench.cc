// Reader speed on the paths the tool takes, beside the floor: the same track
// walk over bytes already in memory.
//
// Every benchmark reads a file written to a scratch directory once, so after
// the first pass the bytes come from the page cache and what is measured is
// the reader and its buffer, not the disk.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_format.h"
#include "d88reader/d88_reader.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "reader/buffered_file.h"
#include "reader/track_walker.h"
#include "support/image_builder.h"
#include "support/test_files.h"

namespace {

using catalogue::CutEntry;
using catalogue::CylinderOf;
using catalogue::HeadOf;
using catalogue::kFirstSector;
using catalogue::kLastSector;
using catalogue::kSectorBufferSize;
using catalogue::kSectorBytes;
using catalogue::kSizeCode;

// Sectors of the standard 2D track the single-sector benchmarks read.
constexpr int kSectorsPerTrack = 16;
// 40 cylinders, two heads.
constexpr int kStandardTracks = 80;

// The longest track the format allows: 65535 records, all but the last with
// no data, the wanted sector last, so finding it visits every record. The
// file holds it twice, as two tracks: reading them in turn makes every read
// a first walk, which the reader's index of the track walked last does not
// shorten.
constexpr int kLongTrackIndex = 0;
constexpr int kLongTrackCopyIndex = 1;
constexpr std::int32_t kLongTrackRecords = 0xFFFF;
constexpr std::uint8_t kFillerRecord = 0;  // an R that no sector read asks for

struct SectorId {
  std::int32_t c, h, r, n;
};
constexpr SectorId kLastOfLongTrack{0, 0, kLastSector, kSizeCode};

d88test::Track LongTrack() {
  d88test::Track track;
  track.records.resize(static_cast<std::size_t>(kLongTrackRecords));
  for (d88test::SectorRecord& record : track.records) record.r = kFillerRecord;
  d88test::SectorRecord& last = track.records.back();
  last.c = static_cast<std::uint8_t>(kLastOfLongTrack.c);
  last.h = static_cast<std::uint8_t>(kLastOfLongTrack.h);
  last.r = static_cast<std::uint8_t>(kLastOfLongTrack.r);
  last.n = static_cast<std::uint8_t>(kLastOfLongTrack.n);
  last.data = d88test::SectorPattern(kLongTrackIndex, kLastOfLongTrack.r, kSectorBytes);
  return track;
}

// One scratch file per image kind, written on first use and kept for the
// whole run.
struct BenchFiles {
  d88test::ScratchDir dir;
  std::filesystem::path standard;
  std::filesystem::path longTrack;
  std::vector<std::uint8_t> longTrackBytes;  // the long track alone, for the floor

  BenchFiles() {
    standard = dir / "standard.d88";
    d88test::WriteFile(standard, d88test::StandardImage(kStandardTracks, kSectorsPerTrack).Build());

    const d88test::Track track = LongTrack();
    d88test::Image image;
    image.SetTrack(kLongTrackIndex, track);
    image.SetTrack(kLongTrackCopyIndex, track);
    const std::vector<std::uint8_t> bytes = image.Build();
    longTrack = dir / "long-track.d88";
    d88test::WriteFile(longTrack, bytes);
    const auto trackStart = static_cast<std::ptrdiff_t>(image.TrackOffset(kLongTrackIndex));
    const auto trackEnd = static_cast<std::ptrdiff_t>(image.TrackOffset(kLongTrackCopyIndex));
    longTrackBytes.assign(bytes.begin() + trackStart, bytes.begin() + trackEnd);
  }
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

// The sector range the tool's runs step over.
constexpr d88::SectorRange kRunRange{kFirstSector, kLastSector};

// A reader with `path` open and its first disk selected, as the tool has it.
std::unique_ptr<d88::D88Reader> OpenReader(const std::filesystem::path& path,
                                           benchmark::State& state) {
  auto reader = std::make_unique<d88::D88Reader>();
  if (!reader->Open(path.string().c_str()) || !reader->SelectDisk(0)) {
    state.SkipWithError("cannot open the bench image");
  }
  return reader;
}

void ReadSectorOnStandardTrack(benchmark::State& state) {
  const auto r = static_cast<std::int32_t>(state.range(0));
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().standard, state);
  std::uint8_t sector[kSectorBytes];
  for (auto _ : state) {
    const std::int32_t got = reader->ReadSector(0, 0, 0, r, kSizeCode, sector, kSectorBytes).bytes;
    if (got != kSectorBytes) state.SkipWithError("sector not found");
    benchmark::DoNotOptimize(sector);
  }
  state.SetBytesProcessed(state.iterations() * kSectorBytes);
  state.SetLabel("R" + std::to_string(r));
}
BENCHMARK(ReadSectorOnStandardTrack)
    ->UseRealTime()
    ->ArgName("r")
    ->Arg(1)
    ->Arg(kSectorsPerTrack / 2)
    ->Arg(kSectorsPerTrack);

// One benchmark per entry of the cut tables, named after its output file.
void ReadCatalogueRun(benchmark::State& state, const CutEntry* entry) {
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().standard, state);
  const std::int32_t total = entry->offset + entry->size;
  static std::uint8_t sectorBuffer[kSectorBufferSize];
  for (auto _ : state) {
    const std::int32_t got =
        reader
            ->ReadSectors(entry->track, CylinderOf(entry->track), HeadOf(entry->track),
                          entry->sector, kSizeCode, sectorBuffer, total, kRunRange)
            .bytes;
    if (got != total) state.SkipWithError("run cut short");
    benchmark::DoNotOptimize(sectorBuffer);
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void RegisterCatalogueRuns(std::span<const CutEntry> table) {
  for (const CutEntry& entry : table) {
    benchmark::RegisterBenchmark(("ReadSectors/" + std::string(entry.name)).c_str(),
                                 ReadCatalogueRun, &entry)
        ->UseRealTime();
  }
}

// Reports the walk's cost per record visited as a counter in seconds. Every
// benchmark here uses real time, so that it compares with the wall time of
// whole runs of the tool that bench/run measures.
void CountRecords(benchmark::State& state) {
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(kLongTrackRecords),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The wanted sector is the last record, and the two copies of the track
// take turns, so every call walks all of them.
void WalkLongTrackInFile(benchmark::State& state) {
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().longTrack, state);
  const SectorId wanted = kLastOfLongTrack;
  std::uint8_t sector[kSectorBytes];
  std::int32_t track = kLongTrackIndex;
  for (auto _ : state) {
    const std::int32_t got =
        reader->ReadSector(track, wanted.c, wanted.h, wanted.r, wanted.n, sector, kSectorBytes)
            .bytes;
    if (got != kSectorBytes) state.SkipWithError("last sector not found");
    benchmark::DoNotOptimize(sector);
    track = track == kLongTrackIndex ? kLongTrackCopyIndex : kLongTrackIndex;
  }
  CountRecords(state);
}
BENCHMARK(WalkLongTrackInFile)->UseRealTime();

// The same read again and again: after the first, the index of the track
// finds the record without walking.
void LookUpLongTrackInFile(benchmark::State& state) {
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().longTrack, state);
  const SectorId wanted = kLastOfLongTrack;
  std::uint8_t sector[kSectorBytes];
  for (auto _ : state) {
    const std::int32_t got = reader
                                 ->ReadSector(kLongTrackIndex, wanted.c, wanted.h, wanted.r,
                                              wanted.n, sector, kSectorBytes)
                                 .bytes;
    if (got != kSectorBytes) state.SkipWithError("last sector not found");
    benchmark::DoNotOptimize(sector);
  }
  CountRecords(state);
}
BENCHMARK(LookUpLongTrackInFile)->UseRealTime();

// Lists the IDs of the long track's 65535 records, the two copies taking
// turns, so that the list of the last call never answers.
void ListLongTrackIds(benchmark::State& state) {
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().longTrack, state);
  std::vector<std::uint8_t> ids(static_cast<std::size_t>(kLongTrackRecords) * d88::kSectorIdSize);
  std::int32_t track = kLongTrackIndex;
  for (auto _ : state) {
    const std::int32_t got =
        reader->ReadSectorIds(track, ids.data(), static_cast<std::int32_t>(ids.size())).bytes;
    if (got != static_cast<std::int32_t>(ids.size())) state.SkipWithError("IDs missing");
    benchmark::DoNotOptimize(ids.data());
    track = track == kLongTrackIndex ? kLongTrackCopyIndex : kLongTrackIndex;
  }
  CountRecords(state);
}
BENCHMARK(ListLongTrackIds)->UseRealTime();

// Every record of the long track, whole, as d88info --map walks it.
void WalkLongTrackRecords(benchmark::State& state) {
  const std::unique_ptr<d88::D88Reader> reader = OpenReader(Files().longTrack, state);
  for (auto _ : state) {
    d88::TrackRecordWalk walk(*reader, kLongTrackIndex);
    std::int64_t held = 0;
    for (d88::TrackRecord record; walk.Next(record);) held += record.held;
    if (walk.Walked() != kLongTrackRecords) state.SkipWithError("records missing");
    benchmark::DoNotOptimize(held);
  }
  CountRecords(state);
}
BENCHMARK(WalkLongTrackRecords)->UseRealTime();

// The floor: the reader's own walk (TrackWalker, with the end rule of its
// sector reads) over the same track's bytes in memory. The buffer and the
// decoding are the same; no system call reads the bytes, and no index of
// the track is kept.
std::int32_t ReadSectorInMemory(d88::BufferedFile& track, const SectorId& id, std::uint8_t* dest,
                                std::int32_t maxLength) {
  const std::uint32_t wanted =
      d88::PackSectorId(static_cast<std::uint8_t>(id.c), static_cast<std::uint8_t>(id.h),
                        static_cast<std::uint8_t>(id.r), static_cast<std::uint8_t>(id.n));
  d88::TrackWalker<d88::kReadWalk> walk(0);
  while (const std::uint8_t* header = walk.Next(track)) {
    if (d88::IdOf(header) != wanted) continue;
    track.Seek(walk.DataOffset());
    return track.Read(dest, std::min(walk.DataSize(), maxLength));
  }
  return 0;
}

void WalkLongTrackInMemory(benchmark::State& state) {
  d88::BufferedFile track;
  track.Open(std::make_unique<d88::MemoryFile>(Files().longTrackBytes));
  std::uint8_t sector[kSectorBytes];
  for (auto _ : state) {
    const std::int32_t got = ReadSectorInMemory(track, kLastOfLongTrack, sector, kSectorBytes);
    if (got != kSectorBytes) state.SkipWithError("last sector not found");
    benchmark::DoNotOptimize(sector);
  }
  CountRecords(state);
}
BENCHMARK(WalkLongTrackInMemory)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  RegisterCatalogueRuns(catalogue::kDiskATable);
  RegisterCatalogueRuns(catalogue::kDiskBTable);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
