// Writes synthetic D88 files for the demo, tests and benchmarks:
//
//   d88gen sample PATH            Disk A, then Disk B
//   d88gen many PATH              64 images: Disk A, Disk B, Disk A, ... (32 of each)
//   d88gen hostile PATH [COUNT]   COUNT images (1..64, default 1): Disk A, Disk B, ...
//   d88gen damaged PATH           a Disk A of 50 tracks that a failing drive dumped
//                                 (expected::Damage: bad, deleted, FM, duplicate,
//                                 missing and short sectors)
//   d88gen raw PATH [A|B]         sample's Disk A (or B) as a raw 2D image: its
//                                 sectors alone, 327,680 bytes
//   d88gen imd PATH [A|B]         sample's Disk A (or B) as an ImageDisk file,
//                                 MFM at 250 kbps, sectors of one byte compressed
//
// "sample" and "many" images are plain double-sided disks of 80 tracks of
// 16 x 256-byte sectors. In a "hostile" image every track the tool reads
// (the boot track and every track of the disk's runs) is one shared track of
// 65535 records that all claim 65535 sectors: records with an ID the tool
// never asks for and no data come first, every wanted sector last, so each
// sector read walks the longest track the format allows.
//
// Sector data is d88test::SectorPattern throughout; the boot sector carries
// the disk's mark. The marks and runs come from the tool's own catalogue.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_format.h"
#include "support/catalogue_disks.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"

namespace {

using catalogue::kBootSector;
using catalogue::kBootTrack;
using catalogue::kFirstSector;
using catalogue::kLastSector;
using catalogue::kSizeCode;

using d88test::Disk;
using d88test::Image;
using d88test::SectorRecord;
using d88test::Track;

constexpr int kPlainTracks = 80;
// The most records a sector header's count can claim.
constexpr std::size_t kLongestTrack = 0xFFFF;
// No track index of the tool maps to this cylinder.
constexpr std::uint8_t kUnaskedCylinder = 0xFF;
constexpr int kDefaultHostileCount = 1;

// Images alternate Disk A, Disk B, starting with A.
Disk DiskAt(int index) { return index % 2 == 0 ? Disk::kA : Disk::kB; }

Image PlainDisk(Disk disk) {
  Image image = d88test::StandardImage(kPlainTracks, kLastSector, kSizeCode);
  image.name = disk == Disk::kA ? "SAMPLE A" : "SAMPLE B";
  PutMark(image.tracks[kBootTrack]->records[kBootSector - kFirstSector].data, disk);
  return image;
}

Image HostileDisk(Disk disk) {
  const std::vector<d88::RunSector> wanted = WantedSectors(disk);
  Track shared;
  SectorRecord filler;
  filler.c = kUnaskedCylinder;
  filler.n = kSizeCode;
  shared.records.assign(kLongestTrack - wanted.size(), filler);
  for (const d88::RunSector& address : wanted)
    shared.records.push_back(WantedRecord(disk, address));

  Image image;
  image.name = disk == Disk::kA ? "HOSTILE A" : "HOSTILE B";
  image.SetTrack(kBootTrack, std::move(shared));
  const std::int32_t sharedOffset = image.TrackOffset(kBootTrack);
  for (const d88::RunSector& address : wanted) {
    image.trackEntries[static_cast<std::size_t>(address.track)] = sharedOffset;
  }
  return image;
}

// Builds and writes one image at a time: 64 hostile images held at once
// would take hundreds of megabytes.
template <typename MakeImage>
void WriteImages(const std::string& path, int count, MakeImage makeImage) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int index = 0; index < count && out; ++index) {
    const std::vector<std::uint8_t> bytes = makeImage(DiskAt(index)).Build();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

int ParseCount(std::string_view text) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 1 ||
      count > d88::kMaxDisks) {
    throw std::invalid_argument("COUNT must be a number from 1 to " +
                                std::to_string(d88::kMaxDisks));
  }
  return count;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "Usage: %s sample PATH\n"
               "       %s many PATH\n"
               "       %s hostile PATH [COUNT]\n"
               "       %s damaged PATH\n"
               "       %s raw PATH [A|B]\n"
               "       %s imd PATH [A|B]\n",
               program, program, program, program, program, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "d88gen";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  try {
    if (args.size() == 2 && args[0] == "sample") {
      WriteImages(args[1], 2, PlainDisk);
    } else if (args.size() == 2 && args[0] == "many") {
      WriteImages(args[1], d88::kMaxDisks, PlainDisk);
    } else if ((args.size() == 2 || args.size() == 3) && args[0] == "hostile") {
      const int count = args.size() == 3 ? ParseCount(args[2]) : kDefaultHostileCount;
      WriteImages(args[1], count, HostileDisk);
    } else if (args.size() == 2 && args[0] == "damaged") {
      WriteImages(args[1], 1, [](Disk) {
        Image image = expected::DiskA();
        image.name = "DAMAGED A";
        expected::Damage(image);
        return image;
      });
    } else if ((args.size() == 2 || (args.size() == 3 && (args[2] == "A" || args[2] == "B"))) &&
               (args[0] == "raw" || args[0] == "imd")) {
      const Image disk = PlainDisk(args.size() == 3 && args[2] == "B" ? Disk::kB : Disk::kA);
      WriteBytes(args[1],
                 args[0] == "raw" ? d88test::BuildRaw2D(disk) : d88test::ImageDiskOf(disk).Build());
    } else {
      return Usage(program);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "d88gen: %s\n", error.what());
    return 1;
  }
  return 0;
}
