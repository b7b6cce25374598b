#include "d88reader/track_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "d88reader/memory_file.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"

namespace {

using d88::TrackRecord;
using d88test::Image;
using d88test::SectorRecord;
using d88test::Track;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kFirstRecord = d88::kHeaderSize;
constexpr std::int32_t kRecord = d88::kSectorHeaderSize + 256;

// A file whose size the reader is not told, as a stream's copy.
class SizeUnknownFile : public d88::RandomAccessFile {
 public:
  explicit SizeUnknownFile(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error) override {
    return bytes_.ReadAt(offset, dest, length, error);
  }

 private:
  d88::MemoryFile bytes_;
};

std::vector<TrackRecord> WalkTrack(d88::D88Reader& reader, std::int32_t track) {
  std::vector<TrackRecord> records;
  d88::TrackRecordWalk walk(reader, track);
  for (TrackRecord record; walk.Next(record);) records.push_back(record);
  return records;
}

void OpenSelected(d88::D88Reader& reader, const Bytes& bytes, bool sizeKnown = true) {
  ASSERT_TRUE(sizeKnown ? reader.Open(std::make_unique<d88::MemoryFile>(bytes))
                        : reader.Open(std::make_unique<SizeUnknownFile>(bytes)));
  ASSERT_TRUE(reader.SelectDisk(0));
}

TEST(StatusTest, BadGoesByTheHighFourBits) {
  const struct {
    std::uint8_t status;
    bool bad;
  } cases[] = {
      {0x00, false}, {0x0F, false}, {0x10, false}, {0xA0, true}, {0xB0, true},
      {0xB7, true},  {0xE0, true},  {0xF0, true},  {0x20, true}, {0x9C, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(d88::IsBadStatus(c.status), c.bad);
  }
}

TEST(TrackRecordWalkTest, GivesEveryFieldOfEachRecordInStoredOrder) {
  Image image;
  Track track = d88test::StandardTrack(2, 3);
  track.records[0].density = 0x40;
  track.records[0].status = 0xB0;
  track.records[1].deletedMark = 0x10;
  track.records[1].status = 0x10;
  track.records[1].data.resize(128);
  track.records[2].c = 9;
  track.records[2].n = 2;
  track.records[2].count = 7;
  image.SetTrack(2, track);
  Bytes bytes = image.Build();
  // The file ends 56 bytes into the last record's data.
  bytes.resize(static_cast<std::size_t>(kFirstRecord + kRecord + 16 + 128 + 16 + 56));

  for (const bool sizeKnown : {true, false}) {
    SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
    d88::D88Reader reader;
    OpenSelected(reader, bytes, sizeKnown);
    const std::vector<TrackRecord> records = WalkTrack(reader, 2);
    ASSERT_EQ(records.size(), 3u);
    const struct {
      std::uint8_t c, r, n;
      std::int32_t count;
      std::uint8_t density, deleted, status;
      std::int32_t size;
      std::int64_t offset;
      std::int32_t held;
      bool fm, bad;
    } expected[] = {
        {1, 1, 1, 3, 0x40, 0, 0xB0, 256, kFirstRecord, 256, true, true},
        {1, 2, 1, 3, 0, 0x10, 0x10, 128, kFirstRecord + kRecord, 128, false, false},
        {9, 3, 2, 7, 0, 0, 0, 256, kFirstRecord + kRecord + 16 + 128, 56, false, false},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      const TrackRecord& got = records[i];
      const auto& want = expected[i];
      EXPECT_EQ(got.c, want.c);
      EXPECT_EQ(got.h, 0);
      EXPECT_EQ(got.r, want.r);
      EXPECT_EQ(got.n, want.n);
      EXPECT_EQ(got.sectorCount, want.count);
      EXPECT_EQ(got.density, want.density);
      EXPECT_EQ(got.deletedMark, want.deleted);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.dataSize, want.size);
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.held, want.held);
      EXPECT_EQ(got.IsFm(), want.fm);
      EXPECT_EQ(got.IsBad(), want.bad);
    }
    // Interleaved with sector reads, the walk keeps its place.
    d88::TrackRecordWalk walk(reader, 2);
    TrackRecord record;
    std::uint8_t sector[256];
    ASSERT_TRUE(walk.Next(record));
    EXPECT_EQ(reader.ReadSector(2, 1, 0, 1, 1, sector, 256).bytes, 256);
    ASSERT_TRUE(walk.Next(record));
    EXPECT_EQ(record.r, 2);
    EXPECT_FALSE(walk.Error());
  }
}

// The walk lists what ReadSectorIds lists, whatever the counts say.
TEST(TrackRecordWalkTest, EndsWhereReadSectorIdsEnds) {
  const auto chain = [](std::vector<std::uint16_t> counts) {
    Track track;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      SectorRecord record;
      record.r = static_cast<std::uint8_t>(i + 1);
      record.count = counts[i];
      record.data.resize(16);
      track.records.push_back(record);
    }
    return track;
  };
  Image image;
  image.SetTrack(0, chain({3, 3, 3, 3}));     // ends at the third
  image.SetTrack(1, chain({0, 0, 0}));        // counts of 0 walk on into the next track
  image.SetTrack(2, chain({9, 1, 2, 5, 5}));  // only a record at its own count - 1 ends it
  image.SetTrack(3, chain({1}));
  image.trackEntries[4] = image.TrackOffset(3) + 8;  // starts inside a record
  image.trackEntries[5] = 0;
  d88::D88Reader reader;
  OpenSelected(reader, image.Build());
  std::vector<std::uint8_t> ids(static_cast<std::size_t>(d88::kMaxTrackRecords) * 4);
  for (std::int32_t track = 0; track < 6; ++track) {
    SCOPED_TRACE(track);
    const std::vector<TrackRecord> records = WalkTrack(reader, track);
    const std::int32_t listed =
        reader.ReadSectorIds(track, ids.data(), static_cast<std::int32_t>(ids.size())).bytes;
    ASSERT_EQ(static_cast<std::int32_t>(records.size()) * 4, listed);
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].r, ids[4 * i + 2]);
    }
  }
  EXPECT_EQ(WalkTrack(reader, 0).size(), 3u);
  EXPECT_EQ(WalkTrack(reader, 2).size(), 5u);
}

// The reader keeps the place of one walk: walks that take turns, and
// records asked for out of order, are walked again from the track's start
// and give what a walk alone gives.
TEST(TrackRecordWalkTest, WalksTakingTurnsGiveWhatEachGivesAlone) {
  Image image = d88test::StandardImage(3, 5);
  image.trackEntries[2] = image.TrackOffset(0);  // track 2 shares track 0's records
  d88::D88Reader reader;
  OpenSelected(reader, image.Build());
  std::vector<std::vector<TrackRecord>> alone;
  for (std::int32_t track = 0; track < 3; ++track) alone.push_back(WalkTrack(reader, track));

  std::vector<std::vector<TrackRecord>> turns(3);
  std::vector<d88::TrackRecordWalk> walks;
  for (std::int32_t track = 0; track < 3; ++track) walks.emplace_back(reader, track);
  for (bool any = true; any;) {
    any = false;
    for (std::size_t track = 0; track < walks.size(); ++track) {
      TrackRecord record;
      if (!walks[track].Next(record)) continue;
      turns[track].push_back(record);
      any = true;
    }
  }
  for (std::size_t track = 0; track < 3; ++track) {
    SCOPED_TRACE(track);
    ASSERT_EQ(turns[track].size(), 5u);
    ASSERT_EQ(alone[track].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(turns[track][i].offset, alone[track][i].offset);
      EXPECT_EQ(turns[track][i].Id(), alone[track][i].Id());
    }
  }

  for (const std::int32_t position : {4, 1, 1, 0, 3, 5, -1}) {
    SCOPED_TRACE(position);
    TrackRecord record;
    ASSERT_EQ(static_cast<bool>(reader.ReadTrackRecord(1, position, record)),
              position >= 0 && position < 5);
    if (position >= 0 && position < 5) {
      EXPECT_EQ(record.offset, alone[1][static_cast<std::size_t>(position)].offset);
    }
  }
}

// Where the file's size is not known, `held` is measured by reading: a read
// error at the last byte of a record's data leaves the bytes before it held,
// is met once, and is the walk's error; the walk goes on.
TEST(TrackRecordWalkTest, AReadErrorAtTheLastByteIsMetOnce) {
  Image image;
  image.SetTrack(0, d88test::StandardTrack(0, 2));
  const std::int64_t lastByte = kFirstRecord + kRecord - 1;
  d88test::Faults faults;
  faults.badFrom = lastByte;
  faults.badTo = lastByte + 1;
  faults.knownSize = false;
  d88test::ReportedErrors reported;
  d88::D88Reader reader(&reported);
  ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(image.Build(), faults)));
  ASSERT_TRUE(reader.SelectDisk(0));
  d88::TrackRecordWalk walk(reader, 0);
  TrackRecord record;
  ASSERT_TRUE(walk.Next(record));
  EXPECT_EQ(record.held, 255);
  ASSERT_EQ(reported.errors.size(), 1u);
  EXPECT_EQ(d88test::ErrorOf(reported.errors[0]), d88test::BadReadAt(lastByte));
  EXPECT_EQ(d88test::ErrorOf(walk.Error()), d88test::BadReadAt(lastByte));
  ASSERT_TRUE(walk.Next(record));
  EXPECT_EQ(record.held, 256);
  EXPECT_FALSE(walk.Next(record));
  EXPECT_EQ(walk.Walked(), 2);
  EXPECT_EQ(reported.errors.size(), 1u);
  EXPECT_EQ(d88test::ErrorOf(walk.Error()), d88test::BadReadAt(lastByte));
  // Asked for on its own, the record's outcome carries the error too.
  const d88::ReadOutcome read = reader.ReadTrackRecord(0, 0, record);
  EXPECT_TRUE(read);
  EXPECT_EQ(d88test::ErrorOf(read.error), d88test::BadReadAt(lastByte));
}

TEST(TrackRecordWalkTest, StopsAfterTheMostRecordsACountCanClaim) {
  Image image;
  Track track;
  SectorRecord record;
  record.count = 0;
  track.records.assign(d88::kMaxTrackRecords + 5, record);
  image.SetTrack(0, track);
  d88::D88Reader reader;
  OpenSelected(reader, image.Build());
  EXPECT_EQ(static_cast<std::int32_t>(WalkTrack(reader, 0).size()), d88::kMaxTrackRecords);
}

// Each record's own data, where ReadSector gives the first record of an ID
// only; as far as the file holds it, and as far as the caller asked.
TEST(RecordDataTest, ReadsEachRecordsOwnData) {
  Image image;
  Track track = d88test::StandardTrack(0, 3);
  track.records.push_back(track.records[0]);  // R1 again, other data
  track.records.back().data = d88test::SectorPattern(7, 1, 100);
  track.records.push_back(track.records[1]);  // R2 again, cut short by the file's end
  track.records.back().data = d88test::SectorPattern(8, 2, 256);
  image.SetTrack(0, track);
  Bytes bytes = image.Build();
  bytes.resize(bytes.size() - 56);
  for (const bool sizeKnown : {true, false}) {
    SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
    d88::D88Reader reader;
    OpenSelected(reader, bytes, sizeKnown);
    const std::vector<TrackRecord> records = WalkTrack(reader, 0);
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      const Bytes& want = track.records[i].data;
      Bytes got(want.size() + 10, 0xEE);
      const std::int32_t read = reader.ReadRecordData(records[i], got.data(), 300).bytes;
      ASSERT_EQ(read, records[i].held);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + read, want.begin()));
      EXPECT_EQ(got[static_cast<std::size_t>(read)], 0xEE);
    }
    Bytes part(10, 0xEE);
    EXPECT_EQ(reader.ReadRecordData(records[3], part.data(), 4).bytes, 4);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 4, track.records[3].data.begin()));
    EXPECT_EQ(part[4], 0xEE);
    EXPECT_EQ(reader.ReadRecordData(records[3], part.data(), 0).bytes, 0);
  }
  // Without a file there is nothing to read.
  TrackRecord record;
  record.dataSize = 256;
  record.held = 256;
  Bytes none(256);
  EXPECT_EQ(d88::D88Reader().ReadRecordData(record, none.data(), 256).bytes, 0);
}

TEST(SectorStatusTest, IsTheStatusOfTheRecordReadSectorReads) {
  Image image;
  Track track = d88test::StandardTrack(0, 4);
  track.records[1].status = 0xB0;
  track.records.push_back(track.records[2]);  // a second R3, never read
  track.records.back().status = 0xF0;
  image.SetTrack(0, track);
  Track stopped = d88test::StandardTrack(1, 3);
  stopped.records[1].count = 0;  // ReadSector stops here, before matching
  stopped.records[2].status = 0xA0;
  image.SetTrack(1, stopped);
  d88::D88Reader reader;
  OpenSelected(reader, image.Build());

  const struct {
    std::int32_t track, c, h, r, n;
    std::int32_t status;
  } cases[] = {
      {0, 0, 0, 2, 1, 0xB0}, {0, 0, 0, 3, 1, 0x00}, {0, 0, 0, 9, 1, -1}, {0, 0, 0, 1, 2, -1},
      {1, 0, 1, 1, 1, 0x00}, {1, 0, 1, 3, 1, -1},   {2, 1, 0, 1, 1, -1}, {0, 0, 0, 256 + 2, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " R" << c.r << " N" << c.n);
    const d88::SectorStatus status = reader.GetSectorStatus(c.track, c.c, c.h, c.r, c.n);
    EXPECT_EQ(status.status, c.status);
    EXPECT_FALSE(status.error);
    std::uint8_t sector[256];
    EXPECT_EQ(reader.ReadSector(c.track, c.c, c.h, c.r, c.n, sector, 256).bytes > 0, c.status >= 0);
  }
}

TEST(TrackTableTest, EntriesPastTheFirstTrackAreNotTheTable) {
  const struct {
    const char* label;
    std::int32_t firstTrack;  // offset of track 0; 0: absent
    std::int32_t diskSize;
    std::int32_t entries;
  } cases[] = {
      {"first track at the header's end", 688, 5000, 164},
      {"first track later", 4000, 5000, 164},
      {"a table of 160", 672, 5000, 160},
      {"a table of 162", 680, 5000, 162},
      {"no track present", 0, 5000, 164},
      {"an entry past the disk size is not present", 672, 600, 164},
      {"an entry inside the table", 100, 5000, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::array<std::int32_t, d88::kTrackCount> table{};
    table[0] = c.firstTrack;
    table[160] = 16;
    EXPECT_EQ(d88::TrackTableEntries(table, c.diskSize), c.entries);
  }
}

// A tool that writes 160 entries puts track 0's first record at 672: its
// count and density bytes read as the entry of track 161, offset 16.
TEST(TrackTableTest, ReaderDropsTracksOfAShortTable) {
  Image image = d88test::StandardImage(4);
  image.tableEntries = 160;
  d88::D88Reader reader;
  OpenSelected(reader, image.Build());
  EXPECT_EQ(reader.GetTrackTableEntries(), 160);
  std::uint8_t ids[64];
  EXPECT_EQ(reader.ReadSectorIds(0, ids, sizeof ids).bytes, 64);
  EXPECT_EQ(ids[2], 1);
  for (std::int32_t track = 160; track < d88::kTrackCount; ++track) {
    EXPECT_FALSE(reader.HasTrack(track)) << track;
    EXPECT_EQ(reader.ReadSectorIds(track, ids, sizeof ids).bytes, 0);
    EXPECT_TRUE(WalkTrack(reader, track).empty());
  }

  // The same tracks after a whole table: track 161 is read as the table says.
  Image full = d88test::StandardImage(4);
  full.trackEntries[161] = 16;
  OpenSelected(reader, full.Build());
  EXPECT_EQ(reader.GetTrackTableEntries(), d88::kTrackCount);
  EXPECT_TRUE(reader.HasTrack(161));
}

}  // namespace
