// Dumps of one disk merged: each rule of the merge on dumps made from one
// generated disk, each broken at a named sector, and what the merged disk
// reads back.

#include "combine/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combine/combine.h"
#include "d88reader/d88_writer.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"

namespace {

using d88test::Image;
using expected::Bytes;

// The merge of `dumps`, one image each, and the merged D88 file.
struct Merged {
  // The grouping as GroupImages gave it; disks holds one DiskMerge per group in grouping order,
  // and file the whole output with each group's image.
  combine::Grouping grouping;
  std::vector<combine::DiskMerge> disks;
  Bytes file;
};

// Opens each file in a memory-backed reader: readers owns them and must outlive the merge, while
// dumps holds the raw pointers GroupImages and MergeDisk take. Every group goes to one writer, so
// the file holds one image per group.
Merged MergeFiles(const std::vector<Bytes>& files) {
  std::vector<std::unique_ptr<d88::D88Reader>> readers;
  std::vector<d88::D88Reader*> dumps;
  for (const Bytes& file : files) {
    readers.push_back(std::make_unique<d88::D88Reader>());
    // EXPECT rather than ASSERT: gtest's ASSERT macros need a function returning void, and this
    // one returns Merged.
    EXPECT_TRUE(readers.back()->Open(std::make_unique<d88::MemoryFile>(file)));
    dumps.push_back(readers.back().get());
  }
  Merged merged;
  merged.grouping = combine::GroupImages(dumps);
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  for (const combine::DiskGroup& group : merged.grouping.disks) {
    merged.disks.push_back(combine::MergeDisk(dumps, group, writer));
    EXPECT_FALSE(merged.disks.back().writeError);
  }
  EXPECT_FALSE(writer.Finish());
  merged.file = output.Bytes();
  return merged;
}

Merged MergeImages(const std::vector<Image>& images) {
  std::vector<Bytes> files;
  for (const Image& image : images) files.push_back(image.Build());
  return MergeFiles(files);
}

// What the merged disk holds of one sector, as a reader finds it.
struct Sector {
  std::int32_t bytes = 0;
  std::int32_t status = -1;
  bool filler = false;
  Bytes data;
};

// Reads sector r with size code 1 into a 256-byte buffer, then trims it to the bytes read, so a
// short sector compares at its held length. The cylinder is track >> 1 and the head track & 1:
// track 23 is cylinder 11, head 1.
Sector ReadBack(const Bytes& file, std::int32_t track, std::int32_t r, std::int32_t image = 0) {
  d88::D88Reader reader;
  EXPECT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(file)));
  EXPECT_TRUE(reader.SelectDisk(image));
  Sector sector;
  sector.data.resize(256);
  sector.bytes =
      reader.ReadSector(track, track >> 1, track & 1, r, 1, sector.data.data(), 256).bytes;
  sector.data.resize(static_cast<std::size_t>(sector.bytes));
  const d88::SectorStatus status = reader.GetSectorStatus(track, track >> 1, track & 1, r, 1);
  sector.status = status.status;
  sector.filler = status.filler;
  return sector;
}

Bytes Pattern(int track, int r) { return d88test::SectorPattern(track, r, 256); }

// Full-length data made of kFillerText repeated every 16 bytes.
Bytes Filler() {
  Bytes data(256);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(d88::kFillerText[i % 16]);
  return data;
}

// Disk A with sector `r` of `track` changed by `change`.
Image With(int track, int r, const std::function<void(d88test::SectorRecord&)>& change) {
  // Each call starts from a fresh Disk A, so every dump differs from the sound disk at that one
  // sector only.
  Image image = expected::DiskA();
  change(expected::Record(image, track, r));
  return image;
}

// A bad status, 0xB0, with zeroed data: the same status the merge gives an unsound sector whose
// copies carry no bad status, as the table's last case expects.
const auto kBad = [](d88test::SectorRecord& record) {
  record.status = 0xB0;
  record.data.assign(256, 0x00);
};
const auto kFillerData = [](d88test::SectorRecord& record) { record.data = Filler(); };
// 100 bytes where the size code gives 256: a copy short of a whole sector, hence unsound.
const auto kShort = [](d88test::SectorRecord& record) { record.data.resize(100); };
const auto kOther = [](d88test::SectorRecord& record) { record.data.assign(256, 0x77); };

// Each rule of the merge on sector 5 of track 23 (MAIN's fifth sector):
// which bytes go out, with which status, and what the merge says of it.
TEST(MergeTest, EachSectorFromTheSoundestCopy) {
  const Bytes sound = Pattern(23, 5);
  const auto image = [](auto change) { return With(23, 5, change); };
  // Example rows: with kOther in dump 0 and two sound Disk A dumps, the versions are {1, 2} then
  // {0}, so the pattern goes out; with one of each, the tie goes to dump 0 and 0x77 goes out. A
  // status of 0x10 and a deleted mark both count as deleted, so those copies agree. In the last
  // row neither copy has a bad status, so 0xB0 is given, and the short copy's 100 bytes go out as
  // the earliest non-filler data.
  const struct {
    const char* label;
    std::vector<Image> dumps;
    Bytes data;
    std::int32_t status;
    bool unsound;
    std::vector<std::vector<std::int32_t>> sides;
  } cases[] = {
      {"a sound copy beats a bad one", {image(kBad), expected::DiskA()}, sound, 0x00, false, {}},
      {"and filler", {image(kFillerData), expected::DiskA()}, sound, 0x00, false, {}},
      {"and short data", {image(kShort), expected::DiskA()}, sound, 0x00, false, {}},
      {"a missing sector is added",
       {[] {
          // Dump 0 lacks the sector, so dump 1's copy is added with normal status.
          Image a = expected::DiskA();
          expected::RemoveSector(a, 23, 5);
          return a;
        }(),
        expected::DiskA()},
       sound,
       0x00,
       false,
       {}},
      {"sound copies that differ: the most of them",
       {image(kOther), expected::DiskA(), expected::DiskA()},
       sound,
       0x00,
       false,
       {{1, 2}, {0}}},
      {"sound copies that differ: the earliest on a tie",
       {image(kOther), expected::DiskA()},
       Bytes(256, 0x77),
       0x00,
       false,
       {{0}, {1}}},
      {"deleted data alike is sound",
       {image([](auto& r) { r.status = 0x10; }), image([](auto& r) { r.deletedMark = 0x10; })},
       sound,
       0x10,
       false,
       {}},
      {"no sound copy: the earliest bad status, the earliest data",
       {image([](auto& r) { r.status = 0xB0; }), image([](auto& r) {
          // Both copies are unsound and hold data; with fewer than three no majority is taken, so
          // dump 0's bytes (still the pattern) go out, and its 0xB0, the earliest bad status,
          // beats 0xA0.
          r.status = 0xA0;
          r.data.assign(256, 0x11);
        })},
       sound,
       0xB0,
       true,
       {}},
      {"no sound copy of normal status: a data CRC error, not normal",
       {image(kFillerData), image(kShort)},
       Bytes(sound.begin(), sound.begin() + 100),
       0xB0,
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Merged merged = MergeImages(c.dumps);
    ASSERT_EQ(merged.disks.size(), 1u);
    const combine::DiskMerge& disk = merged.disks[0];
    EXPECT_EQ(disk.disk, &catalogue::kDiskKinds[0]);
    const Sector sector = ReadBack(merged.file, 23, 5);
    EXPECT_EQ(sector.data, c.data);
    EXPECT_EQ(sector.status, c.status);
    // No case sends a filler sector out.
    EXPECT_FALSE(sector.filler);
    ASSERT_EQ(disk.unsound.size(), c.unsound ? 1u : 0u);
    if (c.unsound) {
      EXPECT_EQ(disk.unsound[0].place.track, 23);
      EXPECT_EQ(disk.unsound[0].place.r, 5);
      EXPECT_EQ(disk.unsound[0].files, std::vector<std::string_view>{"MAIN"});
      // Track 23 is the one track to read again, as cylinder 11, head 1.
      EXPECT_EQ(disk.reread, (std::vector<std::pair<std::int32_t, std::int32_t>>{{11, 1}}));
    } else {
      EXPECT_TRUE(disk.reread.empty());
    }
    ASSERT_EQ(disk.conflicts.size(), c.sides.empty() ? 0u : 1u);
    if (!c.sides.empty()) {
      EXPECT_EQ(disk.conflicts[0].sides, c.sides);
    }
  }
}

// No copy read soundly: the bytes most copies that hold data hold, byte by
// byte, where three or more do; filler is no data.
TEST(MergeTest, TheMajorityOfThreeCopiesNoneSound) {
  // Each copy is wrong at a byte of its own, so at every byte two of three copies hold the pattern
  // and the majority restores it.
  Bytes a = Pattern(23, 5), b = a, c = a;
  a[0] = 0x01;  // each copy wrong at one byte of its own
  b[1] = 0x02;
  c[2] = 0x03;
  const auto bad = [](Bytes data) {
    return [data](d88test::SectorRecord& record) {
      record.status = 0xB0;
      record.data = data;
    };
  };
  const Merged three = MergeImages({With(23, 5, bad(a)), With(23, 5, bad(b)), With(23, 5, bad(c))});
  EXPECT_EQ(ReadBack(three.file, 23, 5).data, Pattern(23, 5));
  EXPECT_EQ(ReadBack(three.file, 23, 5).status, 0xB0);
  // The filler copy comes first but is not counted as data, leaving the same three copies in
  // another order; the result is still the pattern.
  const Merged withFiller = MergeImages(
      {With(23, 5, kFillerData), With(23, 5, bad(b)), With(23, 5, bad(c)), With(23, 5, bad(a))});
  EXPECT_EQ(ReadBack(withFiller.file, 23, 5).data, Pattern(23, 5));
  // With only two copies holding data no majority is taken: the earliest, b, goes out whole, wrong
  // byte included.
  const Merged two = MergeImages({With(23, 5, bad(b)), With(23, 5, bad(c))});
  EXPECT_EQ(ReadBack(two.file, 23, 5).data, b);
  // A byte that every copy holds otherwise: the earliest copy's.
  Bytes d = Pattern(23, 5), e = d, f = d;
  d[3] = 0x0D;
  e[3] = 0x0E;
  f[3] = 0x0F;
  // At byte 3 each value is held once, a three-way tie, so the earliest copy's 0x0D wins and the
  // result equals d.
  const Merged tie = MergeImages({With(23, 5, bad(d)), With(23, 5, bad(e)), With(23, 5, bad(f))});
  EXPECT_EQ(ReadBack(tie.file, 23, 5).data, d);
}

// A track that holds one ID twice: the first with the first, the second
// with the second; a read finds the first.
TEST(MergeTest, RepeatedIdsMatchInTurn) {
  // Appends to track 23 a second record with the fifth record's ID, holding 0x5A bytes, and sets
  // the status of each occurrence.
  const auto twice = [](std::uint8_t firstStatus, std::uint8_t secondStatus) {
    Image image = expected::DiskA();
    d88test::Track& track = *image.tracks[23];
    d88test::SectorRecord again = track.records[4];
    again.data.assign(256, 0x5A);
    again.status = secondStatus;
    track.records[4].status = firstStatus;
    track.records.push_back(again);
    return image;
  };
  // Dump 0 reads the first occurrence badly and dump 1 the second, so matching k-th with k-th
  // gives each occurrence a sound copy and nothing is unsound.
  const Merged merged = MergeImages({twice(0xB0, 0x00), twice(0x00, 0xB0)});
  EXPECT_TRUE(merged.disks[0].unsound.empty());
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(merged.file)));
  ASSERT_TRUE(reader.SelectDisk(0));
  // The track is walked record by record because a read by ID finds only the first occurrence.
  d88::TrackRecordWalk walk(reader, 23);
  std::vector<d88::TrackRecord> fives;
  for (d88::TrackRecord record; walk.Next(record);) {
    if (record.r == 5) fives.push_back(record);
  }
  ASSERT_EQ(fives.size(), 2u);
  EXPECT_EQ(fives[0].status, 0x00);
  EXPECT_EQ(fives[1].status, 0x00);
  Bytes second(256);
  ASSERT_EQ(reader.ReadRecordData(fives[1], second.data(), 256).bytes, 256);
  EXPECT_EQ(second, Bytes(256, 0x5A));
}

// The dumps given in any order give the same sound sectors, and the files
// cut from the merged disk are those of the sound disk.
TEST(MergeTest, AnyOrderGivesTheSameSoundDisk) {
  // Each dump is broken at a different sector in a different way; every sector still has a sound
  // copy in the other two dumps.
  const std::vector<Image> dumps = {With(23, 5, kBad), With(19, 3, kFillerData),
                                    With(14, 4, kShort)};
  std::vector<std::size_t> order = {0, 1, 2};
  // All six orders: next_permutation starts from the sorted {0, 1, 2} and stops after the last.
  do {
    std::vector<Image> given;
    for (const std::size_t i : order) given.push_back(dumps[i]);
    const Merged merged = MergeImages(given);
    ASSERT_EQ(merged.disks.size(), 1u);
    EXPECT_TRUE(merged.disks[0].unsound.empty());
    EXPECT_TRUE(merged.disks[0].conflicts.empty());
    d88::D88Reader reader;
    ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(merged.file)));
    ASSERT_TRUE(reader.SelectDisk(0));
    for (const expected::File& file : expected::kDiskAFiles) {
      const catalogue::CutEntry* entry = nullptr;
      for (const catalogue::CutEntry& e : catalogue::kDiskATable) {
        if (e.name == file.name) entry = &e;
      }
      ASSERT_NE(entry, nullptr);
      Bytes bytes(static_cast<std::size_t>(entry->size));
      // Each file is read from its run's first sector for its whole size across kSectorRange, so a
      // wrong sector anywhere in its run shows as a byte mismatch.
      const d88::RunSector at = catalogue::RunSectorOf(*entry, 0);
      EXPECT_EQ(reader
                    .ReadSectors(at.track, at.c, at.h, at.r, at.n, bytes.data(), entry->size,
                                 catalogue::kSectorRange)
                    .bytes,
                entry->size);
      EXPECT_EQ(bytes, expected::Contents(file.name)) << file.name;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// Images are grouped by the disk they are; where each dump is one image,
// they are one disk whatever they are.
TEST(GroupTest, ImagesOfEachDisk) {
  // Zeroing track 0's sector 1 leaves this image unmarked, a disk the grouping cannot name by its
  // boot sector.
  Image unmarked = expected::DiskA();
  expected::Record(unmarked, 0, 1).data.assign(256, 0);
  const Bytes setOfBoth = d88test::BuildFile({expected::DiskA(), expected::DiskB()});
  const Bytes plain = d88test::BuildFile({expected::PlainDisk()});
  const Bytes a = d88test::BuildFile({expected::DiskA()});
  const Bytes b = d88test::BuildFile({expected::DiskB()});
  const Bytes unmarkedA = d88test::BuildFile({unmarked});
  const Bytes withPlain = d88test::BuildFile({expected::DiskA(), expected::PlainDisk()});
  // Example rows: the set file holds two images, so oneEach is false and images group by mark
  // alone. {a, unmarkedA, a} has one image each and one marked kind, so the unmarked image joins
  // Disk A. {plain, plain} marks nothing and becomes one "other" group. {a, b, unmarkedA} marks
  // both kinds, so the unmarked one is passed over. withPlain holds two images, so its plain image
  // 0:1 is passed over.
  const struct {
    const char* label;
    std::vector<Bytes> files;
    std::vector<std::string> disks;  // each group: its label and images as dump:image
    std::vector<std::string> passedOver;
  } cases[] = {
      {"a set and a Disk A", {setOfBoth, a}, {"Disk A 0:0 1:0", "Disk B 0:1"}, {}},
      {"one image each, one unmarked", {a, unmarkedA, a}, {"Disk A 0:0 1:0 2:0"}, {}},
      {"one image each, none marked", {plain, plain}, {"other 0:0 1:0"}, {}},
      {"one image each of both disks", {a, b, unmarkedA}, {"Disk A 0:0", "Disk B 1:0"}, {"2:0"}},
      {"an image of no disk among others", {withPlain, a}, {"Disk A 0:0 1:0"}, {"0:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::unique_ptr<d88::D88Reader>> readers;
    std::vector<d88::D88Reader*> dumps;
    for (const Bytes& file : c.files) {
      readers.push_back(std::make_unique<d88::D88Reader>());
      ASSERT_TRUE(readers.back()->Open(std::make_unique<d88::MemoryFile>(file)));
      dumps.push_back(readers.back().get());
    }
    const combine::Grouping grouping = combine::GroupImages(dumps);
    std::vector<std::string> disks;
    for (const combine::DiskGroup& group : grouping.disks) {
      std::string text = group.disk != nullptr ? std::string(group.disk->label) : "other";
      for (const combine::ImageRef& image : group.images)
        text += " " + std::to_string(image.dump) + ":" + std::to_string(image.image);
      disks.push_back(text);
    }
    EXPECT_EQ(disks, c.disks);
    std::vector<std::string> passedOver;
    for (const combine::ImageRef& image : grouping.passedOver)
      passedOver.push_back(std::to_string(image.dump) + ":" + std::to_string(image.image));
    EXPECT_EQ(passedOver, c.passedOver);
  }
}

// What each dump gave, and the disk's header from the first dump.
TEST(MergeTest, SaysWhatEachDumpGave) {
  // Dump 0 is bad only at track 23, sector 5, and carries its own name and write-protect byte.
  Image first = With(23, 5, kBad);
  first.name = "FIRST";
  first.writeProtect = 0x10;
  Image second = expected::DiskA();
  second.name = "SECOND";
  const Merged merged = MergeImages({first, second});
  const combine::DiskMerge& disk = merged.disks[0];
  const std::int32_t all = disk.sectors;
  // Where copies agree the earliest goes out, so dump 0 gives every sector but the one it read
  // badly, which dump 1 gives.
  EXPECT_EQ(disk.sectorsGiven, (std::vector<std::int32_t>{all - 1, 1}));
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(merged.file)));
  ASSERT_TRUE(reader.SelectDisk(0));
  // The header is taken from the group's first image, so dump 0's name and write-protect byte go
  // out.
  EXPECT_STREQ(reader.GetDiskName(), "FIRST");
  EXPECT_EQ(reader.GetWriteProtect(), 0x10);
}

}  // namespace
