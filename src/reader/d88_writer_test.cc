#include "d88reader/d88_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "reader/coding.h"
#include "support/catalogue_disks.h"
#include "support/expected_cut.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <unistd.h>

#include <sstream>

#include "support/child_process.h"
#endif

namespace {

using d88::RecordToWrite;
using d88::WriteError;
using d88test::Image;
using d88test::SectorRecord;
using d88test::Track;
using Bytes = std::vector<std::uint8_t>;
using Code = WriteError::Code;

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

testing::AssertionResult Succeeded(const WriteError& error) {
  if (!error) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "code " << static_cast<int>(error.code) << ", track " << error.track << ", record "
         << error.record << ", errno " << error.system.number;
}

// A record as the reader gives it, and its data; where it lies is left out
// of comparisons, since written back it lies elsewhere.
struct RecordRead {
  d88::TrackRecord record;
  Bytes data;
};

struct ImageRead {
  std::string name;
  std::int32_t writeProtect = -1;
  std::int32_t mediaType = -1;
  std::array<std::vector<RecordRead>, d88::kTrackCount> tracks;
};

// Everything the reader reads of every image of `bytes`: each record of
// each track whole, in stored order.
std::vector<ImageRead> ReadAll(const Bytes& bytes) {
  d88::D88Reader reader;
  EXPECT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(bytes)));
  std::vector<ImageRead> images;
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    EXPECT_TRUE(reader.SelectDisk(index));
    ImageRead& image = images.emplace_back();
    image.name = reader.GetDiskName();
    image.writeProtect = reader.GetWriteProtect();
    image.mediaType = reader.GetMediaType();
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
      d88::TrackRecordWalk walk(reader, track);
      for (d88::TrackRecord record; walk.Next(record);) {
        Bytes data(static_cast<std::size_t>(record.dataSize));
        data.resize(static_cast<std::size_t>(
            reader.ReadRecordData(record, data.data(), record.dataSize).bytes));
        EXPECT_EQ(static_cast<std::int32_t>(data.size()), record.held);
        image.tracks[static_cast<std::size_t>(track)].push_back({record, std::move(data)});
      }
    }
  }
  return images;
}

// `images` written back with the writer, tracks in ascending order.
Bytes WriteBack(const std::vector<ImageRead>& images) {
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  for (const ImageRead& image : images) {
    d88::ImageInfo info;
    info.name = image.name;
    info.writeProtect = static_cast<std::uint8_t>(image.writeProtect);
    info.mediaType = static_cast<std::uint8_t>(image.mediaType);
    EXPECT_TRUE(Succeeded(writer.BeginImage(info)));
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
      const std::vector<RecordRead>& records = image.tracks[static_cast<std::size_t>(track)];
      if (records.empty()) continue;
      std::vector<RecordToWrite> toWrite;
      for (const RecordRead& read : records) {
        toWrite.push_back(d88::MakeRecordToWrite(read.record, read.data.data(),
                                                 static_cast<std::int32_t>(read.data.size())));
      }
      EXPECT_TRUE(Succeeded(writer.WriteTrack(track, toWrite))) << "track " << track;
    }
    EXPECT_TRUE(Succeeded(writer.EndImage()));
  }
  EXPECT_TRUE(Succeeded(writer.Finish()));
  EXPECT_EQ(writer.GetSize(), static_cast<std::int64_t>(output.Bytes().size()));
  return output.TakeBytes();
}

void ExpectSameRecords(const std::vector<ImageRead>& want, const std::vector<ImageRead>& got) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t index = 0; index < want.size(); ++index) {
    SCOPED_TRACE("image " + std::to_string(index));
    EXPECT_EQ(got[index].name, want[index].name);
    EXPECT_EQ(got[index].writeProtect, want[index].writeProtect);
    EXPECT_EQ(got[index].mediaType, want[index].mediaType);
    for (std::size_t track = 0; track < want[index].tracks.size(); ++track) {
      SCOPED_TRACE("track " + std::to_string(track));
      const std::vector<RecordRead>& wantRecords = want[index].tracks[track];
      const std::vector<RecordRead>& gotRecords = got[index].tracks[track];
      ASSERT_EQ(gotRecords.size(), wantRecords.size());
      for (std::size_t position = 0; position < wantRecords.size(); ++position) {
        SCOPED_TRACE("record " + std::to_string(position));
        const d88::TrackRecord& a = wantRecords[position].record;
        const d88::TrackRecord& b = gotRecords[position].record;
        EXPECT_EQ(b.Id(), a.Id());
        EXPECT_EQ(b.sectorCount, a.sectorCount);
        EXPECT_EQ(b.density, a.density);
        EXPECT_EQ(b.deletedMark, a.deletedMark);
        EXPECT_EQ(b.status, a.status);
        // Of a record the file holds only part of, that part is written.
        EXPECT_EQ(b.dataSize, a.held);
        EXPECT_EQ(b.held, a.held);
        EXPECT_EQ(gotRecords[position].data, wantRecords[position].data);
      }
    }
  }
}

// Sector reads by ID (which end a track at a count of 0, unlike the walk)
// find the same data and status in both files.
void ExpectSameSectorReads(const Bytes& original, const Bytes& written,
                           const std::vector<ImageRead>& images) {
  d88::D88Reader a;
  d88::D88Reader b;
  ASSERT_TRUE(a.Open(std::make_unique<d88::MemoryFile>(original)));
  ASSERT_TRUE(b.Open(std::make_unique<d88::MemoryFile>(written)));
  Bytes fromA(d88::kMaxDataSize);
  Bytes fromB(d88::kMaxDataSize);
  for (std::size_t index = 0; index < images.size(); ++index) {
    ASSERT_TRUE(a.SelectDisk(static_cast<std::int32_t>(index)));
    ASSERT_TRUE(b.SelectDisk(static_cast<std::int32_t>(index)));
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
      std::set<std::uint32_t> asked;
      for (const RecordRead& read : images[index].tracks[static_cast<std::size_t>(track)]) {
        const d88::TrackRecord& id = read.record;
        if (!asked.insert(id.Id()).second) continue;
        SCOPED_TRACE("image " + std::to_string(index) + " track " + std::to_string(track) + " R " +
                     std::to_string(id.r));
        const std::int32_t gotA =
            a.ReadSector(track, id.c, id.h, id.r, id.n, fromA.data(), d88::kMaxDataSize).bytes;
        const std::int32_t gotB =
            b.ReadSector(track, id.c, id.h, id.r, id.n, fromB.data(), d88::kMaxDataSize).bytes;
        ASSERT_EQ(gotB, gotA);
        EXPECT_TRUE(std::equal(fromA.begin(), fromA.begin() + gotA, fromB.begin()));
        EXPECT_EQ(b.GetSectorStatus(track, id.c, id.h, id.r, id.n).status,
                  a.GetSectorStatus(track, id.c, id.h, id.r, id.n).status);
      }
    }
  }
}

// The catalogue's disk as the sample holds it: a plain 2D disk whose boot
// sector carries the disk's mark.
Image CatalogueDisk(d88test::Disk disk) {
  Image image = d88test::StandardImage(d88::kRaw2DTracks);
  image.name = disk == d88test::Disk::kA ? "SAMPLE A" : "SAMPLE B";
  d88test::PutMark(image.tracks[0]->records[0].data, disk);
  return image;
}

SectorRecord Record(std::uint8_t r, int dataSize, int seed = 0) {
  SectorRecord record;
  record.r = r;
  record.data = d88test::SectorPattern(seed, r, dataSize);
  return record;
}

// Every field a record has, each in its odd values: IDs twice with other
// data, FM and MFM, deleted marks, every status, data of no bytes up to
// the most a record holds; a full name, write protection, 2HD.
Image OddRecords() {
  Image image;
  image.name = "\x83\x65\x83\x58\x83\x67 DISK 0123";  // 16 bytes, Shift_JIS first
  image.writeProtect = d88::kWriteProtectOn;
  image.mediaType = d88::kMedia2HD;
  Track ids;
  // Sector 1 three times, each time with other data.
  ids.records = {Record(1, 256), Record(2, 256), Record(1, 256, 9), Record(1, 128, 7)};
  image.SetTrack(0, ids);
  Track marks;
  const std::uint8_t statuses[] = {0x00, 0x10, 0xA0, 0xB0, 0xE0, 0xF0, 0x40, 0x1F, 0xFF};
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    SectorRecord record = Record(static_cast<std::uint8_t>(i + 1), 256);
    record.status = statuses[i];
    record.deletedMark = (statuses[i] & d88::kStatusMask) == d88::kStatusDeleted ? 0x10 : 0;
    record.density = i % 2 == 0 ? d88::kDensityFmBit : 0;
    marks.records.push_back(record);
  }
  marks.records[6].density = 0xFF;
  image.SetTrack(1, marks);
  Track sizes;
  std::uint8_t r = 1;
  for (const int size : {0, 1, 127, 129, 1000, 65535, 0, 3}) {
    SectorRecord record = Record(r++, size);
    record.n = 7;  // N says 16 KiB, whatever the data size says
    sizes.records.push_back(record);
  }
  image.SetTrack(5, sizes);
  image.SetTrack(163, d88test::StandardTrack(163, 2));
  return image;
}

// Counts that disagree with the records, as odd dumping tools leave them:
// the reader follows them, and written back they must lead the same way.
Image OddCounts() {
  Image image = d88test::StandardImage(8);
  // Ten records claim 16: the walk goes on into the six first of track 3.
  image.tracks[2]->records.resize(10);
  for (SectorRecord& record : image.tracks[2]->records) record.count = 16;
  // A count of 0 halfway: sector reads stop before it, the walk goes on.
  image.tracks[4]->records[7].count = 0;
  // Each record claims a count of its own; only the last ends the walk.
  for (std::size_t i = 0; i < image.tracks[6]->records.size(); ++i)
    image.tracks[6]->records[i].count = static_cast<std::uint16_t>(i == 15 ? 16 : 40 + i);
  image.tracks[7]->records[3].count = 2;  // sector reads stop after it
  return image;
}

// Tracks stored out of index order, and two entries that share one track.
Image Shuffled() {
  Image image = d88test::StandardImage(4);
  image.trackEntries[0] = image.TrackOffset(3);
  image.trackEntries[3] = image.TrackOffset(0);
  image.trackEntries[1] = image.TrackOffset(2);
  return image;
}

// The longest track the walk follows: kMaxTrackRecords records whose count
// of 0 ends no walk but the sector reads'.
Image LongestTrack() {
  Image image;
  Track track;
  SectorRecord record;
  record.count = 0;
  record.r = 9;
  track.records.assign(d88::kMaxTrackRecords, record);
  track.records.back().data = d88test::SectorPattern(0, 1, 16);
  image.SetTrack(0, track);
  image.SetTrack(1, d88test::StandardTrack(1));
  return image;
}

std::vector<Image> ManyImages() {
  std::vector<Image> images;
  for (int index = 0; index < d88::kMaxDisks; ++index) {
    Image image;
    image.name = "IMAGE " + std::to_string(index);
    image.SetTrack(index % 4, d88test::StandardTrack(index, 2));
    images.push_back(image);
  }
  return images;
}

TEST(D88WriterTest, WrittenBackEveryImageReadsTheSame) {
  Image shortTable = d88test::StandardImage(3);
  shortTable.tableEntries = d88::kShortTrackTableCount;
  const Image whole2D = expected::Whole2D(expected::DiskA());
  Image damaged = expected::DiskA();
  expected::Damage(damaged);
  // The file ends 100 bytes into the data of the third record of track 5.
  Bytes cutShort = d88test::StandardImage(6).Build();
  cutShort.resize(static_cast<std::size_t>(d88test::StandardImage(6).TrackOffset(5) +
                                           2 * (d88::kSectorHeaderSize + 256) +
                                           d88::kSectorHeaderSize + 100));
  const struct {
    const char* name;
    Bytes bytes;
    // The bytes a sound writer lays out for it; empty where the original's
    // layout differs (another order, another table).
    Bytes sound;
  } cases[] = {
      {"plain 2D disk", d88test::StandardImage(80).Build(), d88test::StandardImage(80).Build()},
      {"the catalogue's disks, one after the other",
       d88test::BuildFile({CatalogueDisk(d88test::Disk::kA), CatalogueDisk(d88test::Disk::kB)}),
       d88test::BuildFile({CatalogueDisk(d88test::Disk::kA), CatalogueDisk(d88test::Disk::kB)})},
      {"damaged dump", damaged.Build(), damaged.Build()},
      {"odd records", OddRecords().Build(), OddRecords().Build()},
      {"odd counts", OddCounts().Build(), {}},
      {"shuffled and shared tracks", Shuffled().Build(), {}},
      {"160-entry track table", shortTable.Build(), {}},
      {"longest track", LongestTrack().Build(), LongestTrack().Build()},
      {"64 images", d88test::BuildFile(ManyImages()), d88test::BuildFile(ManyImages())},
      {"raw 2D image", d88test::BuildRaw2D(whole2D), whole2D.Build()},
      {"file cut short", cutShort, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ImageRead> read = ReadAll(c.bytes);
    ASSERT_FALSE(read.empty());
    const Bytes written = WriteBack(read);
    ExpectSameRecords(read, ReadAll(written));
    ExpectSameSectorReads(c.bytes, written, read);
    if (!c.sound.empty()) {
      EXPECT_TRUE(written == c.sound) << "not laid out as a sound D88 file";
    }
    // What the writer writes is a D88 file, whatever it came from.
    EXPECT_EQ(d88::JudgeFile(written.data(), static_cast<std::int64_t>(written.size())).format,
              d88::FileFormat::kD88);
    EXPECT_FALSE(d88::JudgeFile(written.data(), static_cast<std::int64_t>(written.size())).problem);
  }
}

// The walk of track 2 of OddCounts went on into track 3: written back, the
// track holds those records itself, and track 3 its own.
TEST(D88WriterTest, ATrackThatRanOnHoldsWhatItRanInto) {
  const std::vector<ImageRead> read = ReadAll(OddCounts().Build());
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].tracks[2].size(), 16u);
  EXPECT_EQ(read[0].tracks[2][10].record.c, 1);
  EXPECT_EQ(read[0].tracks[2][10].record.h, 1);
  EXPECT_EQ(read[0].tracks[2][10].record.r, 1);
  const std::vector<ImageRead> again = ReadAll(WriteBack(read));
  EXPECT_EQ(again[0].tracks[2].size(), 16u);
  EXPECT_EQ(again[0].tracks[3].size(), 16u);
}

// A header as the writer lays it out, field by field.
TEST(D88WriterTest, WritesTheHeaderAndRecordsOfTheLayout) {
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  d88::ImageInfo info;
  info.name = "NAME";
  info.writeProtect = 0x10;
  info.mediaType = 0x20;
  ASSERT_TRUE(Succeeded(writer.BeginImage(info)));
  const Bytes data = {1, 2, 3};
  RecordToWrite record;
  record.c = 4;
  record.h = 5;
  record.r = 6;
  record.n = 7;
  record.density = 0x40;
  record.deletedMark = 0x10;
  record.status = 0xB0;
  record.data = data.data();
  record.dataSize = 3;
  RecordToWrite second = record;
  second.sectorCount = 2;
  second.dataSize = 0;
  ASSERT_TRUE(Succeeded(writer.WriteTrack(9, {second, record})));
  ASSERT_TRUE(Succeeded(writer.WriteTrack(3, {record})));
  ASSERT_TRUE(Succeeded(writer.Finish()));

  const Bytes& bytes = output.Bytes();
  const std::int32_t track9 = d88::kHeaderSize;
  const std::int32_t track3 = track9 + 2 * d88::kSectorHeaderSize + 3;
  const std::int32_t end = track3 + d88::kSectorHeaderSize + 3;
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(end));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + d88::kNameFieldSize),
            std::string("NAME") + std::string(13, '\0'));
  EXPECT_EQ(bytes[d88::kWriteProtectOffset], 0x10);
  EXPECT_EQ(bytes[d88::kMediaTypeOffset], 0x20);
  EXPECT_EQ(d88::DecodeSigned32(&bytes[d88::kDiskSizeOffset]), end);
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    const std::int32_t entry = d88::DecodeSigned32(
        &bytes[static_cast<std::size_t>(d88::kTrackTableOffset + track * d88::kTrackEntrySize)]);
    EXPECT_EQ(entry, track == 9 ? track9 : track == 3 ? track3 : 0) << "track " << track;
  }
  const Bytes expectedTrack9 = {4, 5, 6, 7, 2,    0,    0x40, 0x10, 0xB0, 0, 0, 0, 0, 0, 0, 0, 4, 5,
                                6, 7, 2, 0, 0x40, 0x10, 0xB0, 0,    0,    0, 0, 0, 3, 0, 1, 2, 3};
  EXPECT_EQ(Bytes(bytes.begin() + track9, bytes.begin() + track3), expectedTrack9);
  // Counts not given are the records of the track.
  EXPECT_EQ(d88::DecodeFixed16(&bytes[track3 + d88::kSectorCountOffset]), 1);
}

// What the format, or the reader, cannot hold is refused before anything of
// it is written, and the writer goes on as before.
TEST(D88WriterTest, RefusesWhatTheFileCannotHoldAndGoesOn) {
  const Bytes data(d88::kMaxDataSize + 1, 0x5A);
  const auto records = [&data](std::vector<std::int32_t> sizes,
                               std::vector<std::optional<std::uint16_t>> counts = {}) {
    std::vector<RecordToWrite> out(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      out[i].r = static_cast<std::uint8_t>(i + 1);
      out[i].data = data.data();
      out[i].dataSize = sizes[i];
      if (i < counts.size()) out[i].sectorCount = counts[i];
    }
    return out;
  };
  // Past the most an image holds: 32768 records of 65535 bytes, all the
  // same bytes, so that nothing of 2 GiB is held.
  const std::vector<RecordToWrite> tooLarge(32768, records({d88::kMaxDataSize})[0]);
  d88::ImageInfo longName;
  longName.name = std::string(d88::kNameLength + 1, 'N');
  d88::ImageInfo nulName;
  nulName.name = std::string("AB\0CD", 5);

  using Writer = d88::D88Writer;
  const struct {
    const char* name;
    bool imageBegun;  // an image is under way when the refused call comes
    std::function<WriteError(Writer&)> call;
    Code code;
    std::int32_t track;
    std::int32_t record;
  } cases[] = {
      {"name past 16 bytes", false, [&](Writer& w) { return w.BeginImage(longName); },
       Code::kNameTooLong, -1, -1},
      {"name with a NUL", false, [&](Writer& w) { return w.BeginImage(nulName); },
       Code::kNameHoldsNul, -1, -1},
      {"track without an image", false, [&](Writer& w) { return w.WriteTrack(0, records({256})); },
       Code::kImageNotBegun, -1, -1},
      {"end without an image", false, [&](Writer& w) { return w.EndImage(); }, Code::kImageNotBegun,
       -1, -1},
      {"image within an image", true, [&](Writer& w) { return w.BeginImage({}); },
       Code::kImageNotEnded, -1, -1},
      {"track index -1", true, [&](Writer& w) { return w.WriteTrack(-1, records({256})); },
       Code::kTrackOutOfRange, -1, -1},
      {"track index 164", true, [&](Writer& w) { return w.WriteTrack(164, records({256})); },
       Code::kTrackOutOfRange, 164, -1},
      {"track written twice", true, [&](Writer& w) { return w.WriteTrack(1, records({256})); },
       Code::kTrackWrittenTwice, 1, -1},
      {"track of no records written twice", true,
       [&](Writer& w) { return w.WriteTrack(2, records({256})); }, Code::kTrackWrittenTwice, 2, -1},
      {"a negative number of records", true,
       [&](Writer& w) { return w.WriteTrack(0, nullptr, -1); }, Code::kRecordCountOutOfRange, 0,
       -1},
      {"more records than a count can claim", true,
       [&](Writer& w) {
         return w.WriteTrack(0, std::vector<RecordToWrite>(d88::kMaxTrackRecords + 1));
       },
       Code::kRecordCountOutOfRange, 0, -1},
      {"data past 65535 bytes", true,
       [&](Writer& w) {
         return w.WriteTrack(0, records({256, d88::kMaxDataSize + 1}));
       },
       Code::kDataSizeOutOfRange, 0, 1},
      {"data of a negative size", true, [&](Writer& w) { return w.WriteTrack(0, records({-1})); },
       Code::kDataSizeOutOfRange, 0, 0},
      {"data at null", true,
       [&](Writer& w) {
         std::vector<RecordToWrite> two = records({256, 1});
         two[1].data = nullptr;
         return w.WriteTrack(0, two);
       },
       Code::kNoData, 0, 1},
      {"a count that ends the track early", true,
       [&](Writer& w) {
         return w.WriteTrack(0, records({256, 256, 256}, {3, 2, 3}));
       },
       Code::kCountEndsTrackEarly, 0, 1},
      {"a count that ends the track at its first record", true,
       [&](Writer& w) {
         return w.WriteTrack(0, records({1, 1}, {1}));
       },
       Code::kCountEndsTrackEarly, 0, 0},
      {"an image past 2^31 - 1 bytes", true, [&](Writer& w) { return w.WriteTrack(0, tooLarge); },
       Code::kImageTooLarge, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d88test::FailingOutput output;
    Writer writer(output);
    if (c.imageBegun) {
      ASSERT_TRUE(Succeeded(writer.BeginImage({})));
      ASSERT_TRUE(Succeeded(writer.WriteTrack(1, records({256}))));
      ASSERT_TRUE(Succeeded(writer.WriteTrack(2, records({}))));
    }
    const std::int64_t size = writer.GetSize();
    const std::size_t writes = output.writes.size();
    const WriteError error = c.call(writer);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.track, c.track);
    EXPECT_EQ(error.record, c.record);
    EXPECT_FALSE(error.system);
    EXPECT_EQ(writer.GetSize(), size);
    EXPECT_EQ(output.writes.size(), writes);
    // The writer goes on: the track refused can be written as it should be.
    if (!c.imageBegun) {
      ASSERT_TRUE(Succeeded(writer.BeginImage({})));
    }
    ASSERT_TRUE(Succeeded(writer.WriteTrack(0, records({128, 256}))));
    ASSERT_TRUE(Succeeded(writer.Finish()));
    const std::vector<ImageRead> read = ReadAll(output.Bytes());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].tracks[0].size(), 2u);
    EXPECT_EQ(read[0].tracks[1].size(), c.imageBegun ? 1u : 0u);
    EXPECT_EQ(read[0].tracks[2].size(), 0u);
  }
}

// A track whose counts do not end it ends where the file does, as that of a
// file cut short: it is written, and reads the same, as long as nothing
// follows it.
TEST(D88WriterTest, ATrackThatEndsWhereTheFileEndsStaysLast) {
  const Bytes data(256, 0x33);
  std::vector<RecordToWrite> runsOn(3);
  for (std::size_t i = 0; i < runsOn.size(); ++i) {
    runsOn[i].r = static_cast<std::uint8_t>(i + 1);
    runsOn[i].sectorCount = 16;
    runsOn[i].data = data.data();
    runsOn[i].dataSize = 256;
  }
  std::vector<RecordToWrite> plain = runsOn;
  for (RecordToWrite& record : plain) record.sectorCount.reset();

  d88test::FailingOutput output;
  d88::D88Writer writer(output);
  ASSERT_TRUE(Succeeded(writer.BeginImage({})));
  ASSERT_TRUE(Succeeded(writer.WriteTrack(0, plain)));
  ASSERT_TRUE(Succeeded(writer.WriteTrack(7, runsOn)));
  const std::int64_t size = writer.GetSize();
  const WriteError track = writer.WriteTrack(1, plain);
  ASSERT_TRUE(Succeeded(writer.WriteTrack(2, {})));  // a track of no records adds nothing
  ASSERT_TRUE(Succeeded(writer.EndImage()));
  const WriteError image = writer.BeginImage({});
  for (const WriteError& error : {track, image}) {
    EXPECT_EQ(error.code, Code::kTrackRunsOn);
    EXPECT_EQ(error.track, 7);
  }
  EXPECT_EQ(writer.GetSize(), size);
  ASSERT_TRUE(Succeeded(writer.Finish()));
  const std::vector<ImageRead> read = ReadAll(output.Bytes());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].tracks[0].size(), 3u);
  ASSERT_EQ(read[0].tracks[7].size(), 3u);
  EXPECT_EQ(read[0].tracks[7][2].record.sectorCount, 16);
  EXPECT_TRUE(read[0].tracks[1].empty());
}

TEST(D88WriterTest, TakesNothingAfterFinish) {
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  ASSERT_TRUE(Succeeded(writer.Finish()));
  EXPECT_TRUE(output.Bytes().empty());  // a D88 file of no image
  EXPECT_EQ(writer.BeginImage({}).code, Code::kFinished);
  EXPECT_EQ(writer.Finish().code, Code::kFinished);
}

TEST(D88WriterTest, AFileHoldsAtMost64Images) {
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  for (int index = 0; index < d88::kMaxDisks; ++index) {
    ASSERT_TRUE(Succeeded(writer.BeginImage({})));
    ASSERT_TRUE(Succeeded(writer.EndImage()));
  }
  EXPECT_EQ(writer.BeginImage({}).code, Code::kTooManyImages);
  EXPECT_EQ(writer.GetImageCount(), d88::kMaxDisks);
  ASSERT_TRUE(Succeeded(writer.Finish()));
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(output.TakeBytes())));
  EXPECT_EQ(reader.GetDiskCount(), d88::kMaxDisks);
}

// A write that fails ends the writer: that call and every later one say so,
// and nothing more is written.
TEST(D88WriterTest, AWriteThatFailsEndsTheWriter) {
  const Image big = d88test::StandardImage(80);
  const std::vector<ImageRead> images = ReadAll(d88test::BuildFile({big, OddRecords(), big}));
  ASSERT_EQ(images.size(), 3u);
  // The writes a whole run makes.
  d88test::FailingOutput counted;
  {
    d88::D88Writer writer(counted);
    for (const ImageRead& image : images) {
      ASSERT_TRUE(Succeeded(writer.BeginImage({})));
      for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
        std::vector<RecordToWrite> toWrite;
        for (const RecordRead& read : image.tracks[static_cast<std::size_t>(track)]) {
          toWrite.push_back(d88::MakeRecordToWrite(read.record, read.data.data(),
                                                   static_cast<std::int32_t>(read.data.size())));
        }
        ASSERT_TRUE(Succeeded(writer.WriteTrack(track, toWrite)));
      }
      ASSERT_TRUE(Succeeded(writer.EndImage()));
    }
    ASSERT_TRUE(Succeeded(writer.Finish()));
  }
  const int writes = static_cast<int>(counted.writes.size());
  ASSERT_GT(writes, 3);
  const d88::SystemError full{ENOSPC, 28};
  for (int failAt = 1; failAt <= writes; ++failAt) {
    SCOPED_TRACE("failing from write " + std::to_string(failAt));
    d88test::FailingOutput output(failAt, full);
    d88::D88Writer writer(output);
    std::vector<WriteError> errors;
    for (const ImageRead& image : images) {
      errors.push_back(writer.BeginImage({}));
      for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
        std::vector<RecordToWrite> toWrite;
        for (const RecordRead& read : image.tracks[static_cast<std::size_t>(track)]) {
          toWrite.push_back(d88::MakeRecordToWrite(read.record, read.data.data(),
                                                   static_cast<std::int32_t>(read.data.size())));
        }
        errors.push_back(writer.WriteTrack(track, toWrite));
      }
      errors.push_back(writer.EndImage());
    }
    errors.push_back(writer.Finish());
    errors.push_back(writer.Finish());
    errors.push_back(writer.BeginImage({}));
    std::size_t first = 0;
    while (first < errors.size() && !errors[first]) ++first;
    ASSERT_LT(first, errors.size());
    for (std::size_t i = first; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i].code, Code::kWriteFailed) << "call " << i;
      EXPECT_EQ(errors[i].system.number, ENOSPC);
      EXPECT_EQ(errors[i].system.native, 28u);
    }
    EXPECT_EQ(output.writes.size(), static_cast<std::size_t>(failAt));
  }
}

// Records are written as they come, through a buffer of a fixed size: what
// the writer holds does not grow with the file.
TEST(D88WriterTest, WritesInOrderThroughABufferOfItsOwn) {
  const Image big = d88test::StandardImage(80, 16, 3);  // 1 KiB sectors: 1.3 MiB
  const std::vector<ImageRead> images = ReadAll(big.Build());
  d88test::FailingOutput output;
  d88::D88Writer writer(output);
  ASSERT_TRUE(Succeeded(writer.BeginImage({})));
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    std::vector<RecordToWrite> toWrite;
    for (const RecordRead& read : images[0].tracks[static_cast<std::size_t>(track)]) {
      toWrite.push_back(d88::MakeRecordToWrite(read.record, read.data.data(),
                                               static_cast<std::int32_t>(read.data.size())));
    }
    ASSERT_TRUE(Succeeded(writer.WriteTrack(track, toWrite)));
    std::int64_t written = 0;
    for (const auto& [offset, length] : output.writes) written += length;
    EXPECT_LE(writer.GetSize() - written, 64 * 1024) << "track " << track;
  }
  ASSERT_TRUE(Succeeded(writer.Finish()));
  // Each write goes on where the one before ended; only the header is
  // written again, at its place.
  std::int64_t end = 0;
  for (const auto& [offset, length] : output.writes) {
    EXPECT_LE(length, 64 * 1024);
    if (offset == 0 && length == d88::kHeaderSize && end > 0) continue;
    EXPECT_EQ(offset, end);
    end = offset + length;
  }
  EXPECT_TRUE(output.Bytes() == big.Build());
}

// An output that keeps only the bytes that land in a few windows, each an
// image header's size, and the size of the rest: for files of gigabytes.
class WindowedOutput : public d88::WritableFile {
 public:
  explicit WindowedOutput(const std::vector<std::int64_t>& starts) {
    for (const std::int64_t start : starts) windows.emplace_back(start, Bytes(d88::kHeaderSize));
  }

  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               d88::SystemError& /*error*/) override {
    EXPECT_LE(offset, size) << "a gap";
    for (auto& [start, bytes] : windows) {
      const std::int64_t from = std::max(start, offset);
      const std::int64_t to =
          std::min(start + static_cast<std::int64_t>(bytes.size()), offset + length);
      for (std::int64_t at = from; at < to; ++at)
        bytes[static_cast<std::size_t>(at - start)] = data[at - offset];
    }
    size = std::max(size, offset + length);
    return true;
  }

  std::int64_t size = 0;
  std::vector<std::pair<std::int64_t, Bytes>> windows;
};

// An image of exactly 2^31 - 1 bytes is written, and one that starts there
// too; the next would start out of a reader's reach, and one more byte would
// make the image's disk size negative.
TEST(D88WriterTest, ImagesReachUpTo2GiBButNoFurther) {
  const Bytes data(d88::kMaxDataSize, 0);
  RecordToWrite record;
  record.data = data.data();
  record.dataSize = d88::kMaxDataSize;
  const std::int64_t recordSize = d88::kSectorHeaderSize + d88::kMaxDataSize;
  const std::int64_t room = kMaxInt32 - d88::kHeaderSize;
  // Whole records, then one record that fills the rest of the room.
  std::vector<RecordToWrite> records(static_cast<std::size_t>(room / recordSize), record);
  RecordToWrite last = record;
  last.dataSize = static_cast<std::int32_t>(room % recordSize) - d88::kSectorHeaderSize;
  ASSERT_GE(last.dataSize, 0);

  WindowedOutput output({0, kMaxInt32});
  d88::D88Writer writer(output);
  ASSERT_TRUE(Succeeded(writer.BeginImage({})));
  ASSERT_TRUE(Succeeded(writer.WriteTrack(0, records)));
  last.dataSize += 1;
  EXPECT_EQ(writer.WriteTrack(1, {last}).code, Code::kImageTooLarge);
  last.dataSize -= 1;
  ASSERT_TRUE(Succeeded(writer.WriteTrack(1, {last})));
  ASSERT_TRUE(Succeeded(writer.EndImage()));
  EXPECT_EQ(writer.GetSize(), kMaxInt32);
  ASSERT_TRUE(Succeeded(writer.BeginImage({})));
  ASSERT_TRUE(Succeeded(writer.EndImage()));
  EXPECT_EQ(writer.BeginImage({}).code, Code::kFileTooLarge);
  ASSERT_TRUE(Succeeded(writer.Finish()));

  EXPECT_EQ(output.size, kMaxInt32 + d88::kHeaderSize);
  const Bytes& first = output.windows[0].second;
  const Bytes& second = output.windows[1].second;
  EXPECT_EQ(d88::DecodeSigned32(&first[d88::kDiskSizeOffset]), kMaxInt32);
  EXPECT_EQ(d88::DecodeSigned32(&first[d88::kTrackTableOffset]), d88::kHeaderSize);
  EXPECT_EQ(d88::DecodeSigned32(&first[d88::kTrackTableOffset + d88::kTrackEntrySize]),
            d88::kHeaderSize + static_cast<std::int64_t>(records.size()) * recordSize);
  EXPECT_EQ(d88::DecodeSigned32(&second[d88::kDiskSizeOffset]), d88::kHeaderSize);
}

TEST(MemoryOutputTest, WritesAnywhereAndFailsOnlyForWhatCannotBe) {
  d88::MemoryOutput output;
  d88::SystemError error;
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(output.WriteAt(2, bytes, 3, error));
  EXPECT_EQ(output.Bytes(), (Bytes{0, 0, 1, 2, 3}));
  ASSERT_TRUE(output.WriteAt(1, bytes, 2, error));
  EXPECT_EQ(output.Bytes(), (Bytes{0, 1, 2, 2, 3}));
  EXPECT_FALSE(output.WriteAt(-1, bytes, 1, error));
  EXPECT_EQ(error.number, EINVAL);
  EXPECT_FALSE(output.WriteAt(0, bytes, 0, error));
  EXPECT_EQ(output.Bytes().size(), 5u);
  if (sizeof(std::size_t) == 8) {
    error = {};
    EXPECT_FALSE(output.WriteAt(std::numeric_limits<std::int64_t>::max() - 1, bytes, 3, error));
    EXPECT_EQ(error.number, ENOMEM);
  }
  EXPECT_EQ(output.TakeBytes().size(), 5u);
  EXPECT_TRUE(output.Bytes().empty());
}

// D88 files made by other programs read the same written back: a file cut
// short, an 18-byte name, a stray byte after the image, 2HD and 2DD among
// them.
TEST(CorpusTest, WrittenBackReadsTheSame) {
  const char* dirValue = std::getenv("D88_CORPUS_DIR");
  if (dirValue == nullptr || !std::filesystem::is_directory(dirValue)) {
    GTEST_SKIP() << "no corpus of D88 images here";
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dirValue)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".d88" && extension != ".d77") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const Bytes bytes = d88test::ReadFile(entry.path());
    const std::vector<ImageRead> read = ReadAll(bytes);
    const Bytes written = WriteBack(read);
    ExpectSameRecords(read, ReadAll(written));
    ExpectSameSectorReads(bytes, written, read);
  }
  EXPECT_GT(files, 0);
}

#ifndef _WIN32

// Where `program` is found on PATH, or empty.
std::filesystem::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// An emulator's floppy library reads what the writer writes: a sound 2D
// disk, converted from a raw image through the reader and the writer, goes
// back to the same raw image.
TEST(D88WriterTest, AnEmulatorsFloppyToolReadsASound2DDisk) {
  const std::filesystem::path floptool = FindOnPath("floptool");
  if (floptool.empty()) GTEST_SKIP() << "floptool (Debian's mame-tools) is not installed";
  const Bytes raw = d88test::BuildRaw2D(CatalogueDisk(d88test::Disk::kA));
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(d88::kRaw2DFileSize));
  std::vector<ImageRead> images = ReadAll(raw);
  images[0].name = "SAMPLE A";
  d88test::ScratchDir dir;
  d88test::WriteFile(dir / "disk.d88", WriteBack(images));
  d88test::ChildOptions options;
  options.workDir = dir.path();
  const d88test::ChildOutcome outcome = d88test::RunChild(
      floptool.string(), {"floptool", "flopconvert", "d88", "2d", "disk.d88", "disk.2d"}, options);
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(d88test::ReadFile(dir / "disk.2d") == raw) << "not the disk's 327,680 bytes";
}

#endif

}  // namespace
