// An independent reader of ImageDisk files agrees with ours: libdsk's
// dsktrans (Debian's libdsk-utils) turns the files the tests make into raw
// sector bytes, which must be the bytes our reader gives, track after track.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/memory_file.h"
#include "support/child_process.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// dsktrans as found on PATH, or nothing.
std::optional<fs::path> Dsktrans() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "dsktrans";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Checks that `raw`, dsktrans's conversion of `imageDisk`, holds what our
// reader gives of it: the data of each track's sectors 1..sectors of size
// code n, track after track, for `tracks` tracks. Of a sector without data
// (unavailable: no data mark), dsktrans writes a filler of its own.
void ExpectOurSectors(const Bytes& raw, const Bytes& imageDisk, int tracks, int sectors, int n) {
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(imageDisk)));
  ASSERT_EQ(reader.GetFileFormat(), d88::FileFormat::kImageDisk);
  ASSERT_TRUE(reader.SelectDisk(0));
  const int size = d88::kSectorSizeBase << n;
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(tracks * sectors * size));
  for (int track = 0; track < tracks; ++track) {
    for (int r = 1; r <= sectors; ++r) {
      SCOPED_TRACE(testing::Message() << "track " << track << " R" << r);
      Bytes sector(static_cast<std::size_t>(size));
      const std::int32_t got =
          reader.ReadSector(track, track / 2, track % 2, r, n, sector.data(), size).bytes;
      if (got == 0 && reader.GetSectorStatus(track, track / 2, track % 2, r, n).status ==
                          d88::kStatusNoDataMark) {
        continue;
      }
      ASSERT_EQ(got, size);
      const auto at = raw.begin() + (static_cast<std::ptrdiff_t>(track) * sectors + r - 1) * size;
      EXPECT_TRUE(std::equal(sector.begin(), sector.end(), at));
    }
  }
}

d88test::SectorRecord& Record(d88test::Image& image, int track, int r) {
  for (d88test::SectorRecord& record : image.tracks.at(static_cast<std::size_t>(track))->records)
    if (record.r == r) return record;
  throw std::invalid_argument("no such sector");
}

// Marks sectors of `image` the way a drive and the dump leave them: some of
// one byte (compressed), deleted, read with a data error, both, or without
// data.
d88test::Image WithEveryKind(d88test::Image image) {
  int k = 0;
  for (int track = 0; track < 80; track += 7) {
    for (const int r : {2, 5}) {
      d88test::SectorRecord& record = Record(image, track, r);
      std::fill(record.data.begin(), record.data.end(), static_cast<std::uint8_t>(track + r));
    }
    d88test::SectorRecord& record = Record(image, track, 3 + k % 4);
    switch (k++ % 4) {
      case 0:
        record.status = d88::kStatusDeleted;
        record.deletedMark = d88::kDeletedDataMark;
        break;
      case 1:
        record.status = d88::kStatusDataCrcError;
        break;
      case 2:
        record.status = d88::kStatusDataCrcError;
        record.deletedMark = d88::kDeletedDataMark;
        break;
      case 3:
        record.status = d88::kStatusNoDataMark;
        record.data.clear();
        break;
    }
  }
  return image;
}

// The geometry of a disk for libdsk: its custom format, which dsktrans
// takes from .libdskrc in HOME (libdskrc(5)), so that it does not guess one
// from the boot sector.
std::string LibdskFormat(const std::string& name, int cylinders, int sectors, int n,
                         d88test::DataRate rate, bool fm) {
  const char* rates[] = {"HD", "DD", "SD"};
  std::ostringstream out;
  out << "[" << name << "]\n"
      << "sides = alt\ncylinders = " << cylinders << "\nheads = 2\nsectors = " << sectors
      << "\nsecbase = 1\nsecsize = " << (d88::kSectorSizeBase << n)
      << "\ndatarate = " << rates[static_cast<int>(rate)] << "\nfm = " << (fm ? "Y" : "N") << "\n";
  return out.str();
}

TEST(DsktransTest, ConvertsOurImageDiskFilesToTheSectorsWeRead) {
  const std::optional<fs::path> dsktrans = Dsktrans();
  if (!dsktrans) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";

  d88test::Image fm = WithEveryKind(d88test::StandardImage(154, 26, 0));
  for (auto& track : fm.tracks) {
    if (!track) continue;
    for (d88test::SectorRecord& record : track->records) record.density = d88::kDensityFmBit;
  }
  const struct {
    const char* label;
    d88test::Image disk;
    d88test::DataRate rate;
    bool fm;
    int cylinders;
    int sectors;
    int n;
  } cases[] = {
      {"a 2D disk", d88test::StandardImage(80), d88test::DataRate::k250Kbps, false, 40, 16, 1},
      {"a 2D disk with every kind of record", WithEveryKind(d88test::StandardImage(80)),
       d88test::DataRate::k250Kbps, false, 40, 16, 1},
      {"a 2D disk read at 300 kbps", WithEveryKind(d88test::StandardImage(80)),
       d88test::DataRate::k300Kbps, false, 40, 16, 1},
      {"a 2DD disk", WithEveryKind(d88test::StandardImage(160, 9, 2)), d88test::DataRate::k250Kbps,
       false, 80, 9, 2},
      {"a 2HD disk", WithEveryKind(d88test::StandardImage(154, 8, 3)), d88test::DataRate::k500Kbps,
       false, 77, 8, 3},
      {"an FM disk", fm, d88test::DataRate::k500Kbps, true, 77, 26, 0},
  };
  d88test::ScratchDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes imageDisk = d88test::ImageDiskOf(c.disk, c.rate).Build();
    d88test::WriteFile(work / "disk.imd", imageDisk);
    const std::string format = LibdskFormat("d88test", c.cylinders, c.sectors, c.n, c.rate, c.fm);
    d88test::WriteFile(work / ".libdskrc", Bytes(format.begin(), format.end()));
    fs::remove(work / "disk.raw");
    d88test::ChildOptions options;
    options.workDir = work.path();
    options.addedEnvironment = {"HOME=" + work.path().string()};
    // -stubborn: sectors with a data error, or none, are converted too.
    const d88test::ChildOutcome outcome =
        d88test::RunChild(dsktrans->string(),
                          {"dsktrans", "-stubborn", "-itype", "imd", "-otype", "raw", "-format",
                           "d88test", "disk.imd", "disk.raw"},
                          options);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ExpectOurSectors(d88test::ReadFile(work / "disk.raw"), imageDisk, 2 * c.cylinders, c.sectors,
                     c.n);
  }
}

}  // namespace
