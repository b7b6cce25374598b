// Writes the seed corpus of the fuzz targets into a directory:
//
//   d88_fuzz_seeds DIR
//
// Seeds are kept small (at most a few tens of KB, under the 64 KB -max_len
// the fuzz runs use): a Disk A and a Disk B that hold only the sectors the
// tool reads, and a few odd layouts that reach the reader's edges.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "d88reader/d88_format.h"
#include "d88reader/file_format.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/reader_arguments.h"
#include "support/catalogue_disks.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using d88test::Image;
using d88test::SectorRecord;
using d88test::Track;

constexpr int kBootTrack = 0;
constexpr int kBootSector = 1;
constexpr std::uint8_t kSizeCode = 1;
constexpr std::uint8_t kUnaskedCylinder = 0xFF;

SectorRecord Sector(int track, int r, int size = expected::kSector) {
  SectorRecord record;
  record.c = static_cast<std::uint8_t>(track >> 1);
  record.h = static_cast<std::uint8_t>(track & 1);
  record.r = static_cast<std::uint8_t>(r);
  record.n = kSizeCode;
  record.data = d88test::SectorPattern(track, r, size);
  return record;
}

SectorRecord Filler() {
  SectorRecord record;
  record.c = kUnaskedCylinder;
  record.n = kSizeCode;
  return record;
}

SectorRecord BootSector(bool diskA) {
  SectorRecord boot = Sector(kBootTrack, kBootSector);
  if (diskA) {
    expected::PutText(boot.data, expected::kMarkAPosition, expected::kMarkA);
  } else {
    expected::PutText(boot.data, expected::kMarkBPosition, expected::kMarkB);
  }
  return boot;
}

// A disk with its boot sector and, of all the tool reads, only the sectors
// of `files`.
Image SparseDisk(bool diskA, const std::vector<expected::File>& files) {
  Image image;
  image.SetTrack(kBootTrack, Track{{BootSector(diskA)}});
  for (const expected::File& file : files) {
    for (const expected::Stretch& stretch : file.stretches) {
      auto& track = image.tracks[static_cast<std::size_t>(stretch.track)];
      if (!track) track = Track{};
      for (int r = stretch.first; r <= stretch.last; ++r)
        track->records.push_back(Sector(stretch.track, r));
    }
  }
  return image;
}

Image DiskA() { return SparseDisk(true, expected::kDiskAFiles); }
Image DiskB() { return SparseDisk(false, expected::kDiskBFiles); }

// Every track the tool reads points at one track: fillers first, then the
// wanted sectors.
Image SharedTrack() {
  constexpr int kFillers = 64;
  Image image;
  Track shared;
  shared.records.assign(kFillers, Filler());
  shared.records.push_back(BootSector(false));
  const expected::File& demo = expected::FileNamed("DEMO2");
  for (const expected::Stretch& stretch : demo.stretches) {
    for (int r = stretch.first; r <= stretch.last; ++r)
      shared.records.push_back(Sector(stretch.track, r));
  }
  image.SetTrack(kBootTrack, std::move(shared));
  const std::int32_t offset = image.TrackOffset(kBootTrack);
  for (const expected::Stretch& stretch : demo.stretches) {
    image.trackEntries[static_cast<std::size_t>(stretch.track)] = offset;
  }
  return image;
}

// Records that disagree on the track's sector count, a count of 0, a
// duplicate ID and sectors shorter and longer than their size code.
Image OddRecords() {
  const expected::File& op = expected::FileNamed("OP");
  const expected::Stretch& stretch = op.stretches.front();
  Track track;
  for (int r = stretch.first; r <= stretch.last; ++r)
    track.records.push_back(Sector(stretch.track, r));
  track.records[0].count = 1;
  track.records[1].count = 0xFFFF;
  track.records[2].data.resize(expected::kSector / 2);
  track.records[3].data.resize(expected::kSector * 2);
  track.records[4] = track.records[3];
  track.records.back().count = 0;
  Image image = SparseDisk(true, {});
  image.SetTrack(stretch.track, std::move(track));
  return image;
}

// Track entries on and around the disk size, negative and past the file.
Image OddTrackEntries() {
  Image image = DiskB();
  const std::int32_t size = static_cast<std::int32_t>(image.Build().size());
  const auto& planet = expected::FileNamed("PLANET").stretches;
  const auto& demo = expected::FileNamed("DEMO2").stretches;
  image.trackEntries[static_cast<std::size_t>(planet.front().track)] = size;
  image.trackEntries[static_cast<std::size_t>(planet.back().track)] = size + 1;
  image.trackEntries[static_cast<std::size_t>(demo.front().track)] = -d88::kSectorHeaderSize;
  image.trackEntries[d88::kTrackCount - 1] = d88::kHeaderSize;
  return image;
}

// `image` with fuzz_reader's arguments as its last bytes.
Bytes WithArguments(Image image, const fuzz::Arguments& arguments) {
  const auto tail = fuzz::EncodeArguments(arguments);
  const Bytes spelled(tail.begin(), tail.end());
  if (fuzz::ParseArguments(spelled.data(), spelled.size()) != arguments) {
    throw std::logic_error("arguments outside what a seed can spell");
  }
  image.trailer = spelled;
  return image.Build();
}

// fuzz_reader arguments that read the run of `file` as the tool does.
fuzz::Arguments RunOf(const std::string& file) {
  const expected::Stretch& first = expected::FileNamed(file).stretches.front();
  fuzz::Arguments arguments;
  arguments.track = first.track;
  arguments.c = first.track >> 1;
  arguments.h = first.track & 1;
  arguments.r = first.first;
  arguments.n = kSizeCode;
  arguments.maxLength = expected::kSector;
  arguments.total = static_cast<std::int32_t>(expected::Contents(file).size());
  arguments.idLength = expected::kSector;
  return arguments;
}

// `file` with faults before fuzz_reader's arguments (those of MAIN's run):
// reads cut to 512 bytes, and a 4 KiB stretch from about `badFrom` on that
// cannot be read.
Bytes WithFaults(Bytes file, std::int64_t badFrom) {
  const auto arguments = fuzz::EncodeArguments(RunOf("MAIN"));
  const auto size = static_cast<std::int64_t>(file.size() + fuzz::kFaultBytes + arguments.size());
  // The stretch starts at size * fraction / 2^24, at or just past badFrom.
  const std::int64_t fraction = ((badFrom << 24) + size - 1) / size;
  constexpr std::uint8_t kBadStretchAndShortReads = 0x03;
  constexpr std::uint8_t kReadsOf512AndStretchOf4096 = 0x9C;
  file.insert(file.end(), {kBadStretchAndShortReads, static_cast<std::uint8_t>(fraction),
                           static_cast<std::uint8_t>(fraction >> 8),
                           static_cast<std::uint8_t>(fraction >> 16), kReadsOf512AndStretchOf4096});
  file.insert(file.end(), arguments.begin(), arguments.end());
  return file;
}

void AppendFixed(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A piece of a layout input (fuzz/fuzz_file.h).
void AppendPiece(Bytes& out, std::uint32_t gap, const Bytes& bytes, std::uint16_t copies = 1) {
  AppendFixed(out, gap, 4);
  AppendFixed(out, static_cast<std::uint32_t>(bytes.size()), 2);
  AppendFixed(out, copies, 2);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// As a layout input, a file that once took minutes to cut: every track of a
// Disk A leads to one chain of 4095 records of 65535-byte data, the sectors
// the tool reads last, and the header after the image leads back to it, so
// that image 0 is visited 32 times. 268 MB long, a few KB described.
Bytes SparseChainLayout() {
  constexpr std::uint16_t kChain = 4095;
  constexpr std::uint16_t kDataSize = 0xFFFF;
  std::vector<SectorRecord> wanted;
  for (const auto& track : DiskA().tracks) {
    if (track) wanted.insert(wanted.end(), track->records.begin(), track->records.end());
  }
  const std::int32_t imageSize = d88::kHeaderSize + kChain * (d88::kSectorHeaderSize + kDataSize);
  Image image;
  image.diskSize = imageSize;
  for (auto& entry : image.trackEntries) entry = d88::kHeaderSize;
  Image back;
  back.diskSize = -imageSize;

  Bytes out(fuzz::kLayoutMagic.begin(), fuzz::kLayoutMagic.end());
  AppendPiece(out, 0, image.Build());
  SectorRecord filler = Filler();
  filler.count = kChain;
  filler.dataSize = kDataSize;
  const d88test::SectorHeader fillerHeader = d88test::EncodeSectorHeader(filler, kChain);
  const Bytes fillerBytes(fillerHeader.begin(), fillerHeader.end());
  AppendPiece(out, 0, fillerBytes);
  AppendPiece(out, kDataSize, fillerBytes, static_cast<std::uint16_t>(kChain - wanted.size() - 1));
  std::uint32_t owed = kDataSize;  // data of the record before, not yet laid out
  for (SectorRecord& record : wanted) {
    record.count = kChain;
    record.dataSize = kDataSize;
    const d88test::SectorHeader header = d88test::EncodeSectorHeader(record, kChain);
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    AppendPiece(out, owed, bytes);
    owed = kDataSize - static_cast<std::uint32_t>(record.data.size());
  }
  AppendPiece(out, owed, back.Build());
  return out;
}

// As a raw 2D layout input, Disk A as a raw 2D image: its boot sector and
// the sectors of its runs at their places, zeros between.
Bytes Raw2DDiskALayout() {
  Bytes out(fuzz::kRaw2DMagic.begin(), fuzz::kRaw2DMagic.end());
  std::int64_t laid = 0;
  for (const d88::RunSector& address : d88test::WantedSectors(d88test::Disk::kA)) {
    const std::int64_t at =
        (address.track * d88::kRaw2DSectors + address.r - 1) * std::int64_t{d88::kRaw2DSectorSize};
    if (at < laid) continue;  // a sector two runs share
    AppendPiece(out, static_cast<std::uint32_t>(at - laid),
                d88test::WantedRecord(d88test::Disk::kA, address).data);
    laid = at + d88::kRaw2DSectorSize;
  }
  return out;
}

Bytes Truncated(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// An ImageDisk file of one track of each kind of data record, with both
// maps and a size table, an FM track, and a track past the track table.
Bytes EveryImageDiskRecord() {
  d88test::ImdTrack track;
  track.cylinder = 2;
  track.head = 1;
  track.sizeCode = d88test::kImdSizeTable;
  track.sizes.emplace();
  track.cylinders.emplace();
  track.heads.emplace();
  for (std::uint8_t type = 0; type <= d88test::kImdCompressedDeletedError; ++type) {
    track.numbers.push_back(static_cast<std::uint8_t>(type + 1));
    track.cylinders->push_back(2);
    track.heads->push_back(type % 2);
    const std::uint16_t size = static_cast<std::uint16_t>(100 * type + 28);
    track.sizes->push_back(size);
    Bytes bytes;
    if (type != d88test::kImdUnavailable)
      bytes = type % 2 == 0 ? Bytes{type} : d88test::SectorPattern(5, type, size);
    track.records.push_back({type, bytes});
  }
  d88test::ImdTrack fm;
  fm.mode = d88test::ImdMode(d88test::DataRate::k500Kbps, true);
  fm.sizeCode = 0;
  fm.numbers = {1, 2};
  fm.records = {{d88test::kImdNormal, d88test::SectorPattern(0, 1, 128)},
                {d88test::kImdCompressed, {0xE5}}};
  d88test::ImdTrack past = fm;
  past.cylinder = 90;
  d88test::ImageDisk imageDisk;
  imageDisk.tracks = {fm, track, past};
  return imageDisk.Build();
}

void Write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
  d88test::WriteFile(dir / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s DIR\n", argc > 0 ? argv[0] : "d88_fuzz_seeds");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    Write(dir, "disk_a.d88", DiskA().Build());
    Write(dir, "disk_b.d88", DiskB().Build());
    Write(dir, "b_then_a.d88",
          d88test::BuildFile({SparseDisk(false, {expected::FileNamed("DEMO2")}),
                              SparseDisk(true, {expected::FileNamed("OP")})}));

    // A disk size of 0 chains every image to offset 0: 64 of them.
    Image zeroSize = SparseDisk(true, {expected::FileNamed("OP")});
    zeroSize.diskSize = 0;
    Write(dir, "zero_disk_size.d88", zeroSize.Build());

    // A negative disk size ends the chain after the first image.
    Image negativeSize = SparseDisk(false, {expected::FileNamed("DEMO2")});
    negativeSize.diskSize = -d88::kHeaderSize;
    Write(dir, "negative_disk_size.d88", d88test::BuildFile({negativeSize, DiskA()}));

    Write(dir, "shared_track.d88", SharedTrack().Build());
    Write(dir, "odd_records.d88", OddRecords().Build());
    Write(dir, "odd_track_entries.d88", OddTrackEntries().Build());

    // Cut inside a sector of PLANET and inside a sector header.
    const Bytes diskB = DiskB().Build();
    Write(dir, "cut_in_sector.d88", Truncated(diskB, diskB.size() - expected::kSector / 2));
    Write(dir, "cut_in_header.d88",
          Truncated(diskB, diskB.size() - expected::kSector - d88::kSectorHeaderSize / 2));
    // Runs that go on to the next head and the next cylinder, one that
    // stops at a sector range of 1..9, and one that ends inside a sector.
    Write(dir, "reader_driver.d88", WithArguments(DiskA(), RunOf("DRIVER")));
    Write(dir, "reader_main.d88", WithArguments(DiskA(), RunOf("MAIN")));
    fuzz::Arguments nineSectors = RunOf("OP");
    nineSectors.lastSector = 9;
    Write(dir, "reader_nine_sectors.d88", WithArguments(DiskA(), nineSectors));
    fuzz::Arguments partSector = RunOf("PLANET");
    partSector.total = expected::kSector + expected::kSector / 2;
    Write(dir, "reader_part_sector.d88", WithArguments(DiskB(), partSector));

    Write(dir, "header_only.d88", Truncated(diskB, d88::kHeaderSize));

    // Read errors in MAIN's run and in the second image's header; a large
    // sparse layout.
    const Bytes diskA = DiskA().Build();
    const std::int32_t mainFirst = expected::FileNamed("MAIN").stretches.front().track;
    Write(dir, "faults_in_main.d88",
          WithFaults(diskA, DiskA().TrackOffset(mainFirst) +
                                5 * (d88::kSectorHeaderSize + expected::kSector)));
    Write(dir, "faults_in_header.d88",
          WithFaults(d88test::BuildFile({DiskA(), DiskB()}),
                     static_cast<std::int64_t>(diskA.size())));
    Write(dir, "sparse_chain.layout", SparseChainLayout());
    Write(dir, "short_header.d88", Truncated(diskB, d88::kHeaderSize - 1));

    // A raw 2D image of Disk A, a blank one, and Disk B as a D88 file of
    // exactly that size: a few bytes each.
    Write(dir, "raw_2d_disk_a.layout", Raw2DDiskALayout());
    Write(dir, "raw_2d_blank.layout", Bytes(fuzz::kRaw2DMagic.begin(), fuzz::kRaw2DMagic.end()));
    Bytes sizedB(fuzz::kRaw2DMagic.begin(), fuzz::kRaw2DMagic.end());
    AppendPiece(sizedB, 0, SparseDisk(false, {expected::FileNamed("DEMO2")}).Build());
    Write(dir, "raw_2d_sized_d88.layout", sizedB);

    // ImageDisk files: Disk A and Disk B, every kind of data record, and
    // Disk B cut inside a sector's data.
    Write(dir, "disk_a.imd", d88test::ImageDiskOf(DiskA()).Build());
    const Bytes imdB = d88test::ImageDiskOf(DiskB()).Build();
    Write(dir, "disk_b.imd", imdB);
    Write(dir, "every_record.imd", EveryImageDiskRecord());
    Write(dir, "cut_in_sector.imd", Truncated(imdB, imdB.size() - expected::kSector / 2));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "d88_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
