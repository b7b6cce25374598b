/*
 * Tests that an ImageDisk file, indexed by ReadImageDiskLayout and read through ImageDiskFile or
 * D88Reader, shows as the D88 file the image builder lays out for the same disk. Disks are built
 * as d88test images, turned into ImageDisk bytes by the builder, indexed through a BufferedFile
 * over a FaultyFile, and wrapped in an ImageDiskFile whose source may differ from the indexed
 * bytes. PartsOf recomputes where each track record, map, size table and data record lies, so
 * expected problem offsets and bad bytes can be named exactly. The cases cover every record type,
 * malformed and hostile files, the 2^31 - 1 limit, how the format is judged, and read errors while
 * indexing and while reading.
 */
#include "reader/image_disk_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "reader/buffered_file.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Code = d88::ImageDiskProblem::Code;
using d88test::DataRate;
using d88test::ImageDisk;
using d88test::ImdRecord;
using d88test::ImdTrack;
using d88test::SectorRecord;

// The density bit a D88 sector header carries for an FM sector; MFM records carry 0 in that field,
// as the record type test checks.
constexpr std::uint8_t kFm = d88::kDensityFmBit;

// Where an ImageDisk file's track records start: past its comment's end.
std::int64_t TracksFrom(const Bytes& imageDisk) {
  // The offset of the first comment end byte plus one: for a comment "IMD " followed by the end
  // byte at offset 4, track records start at 5. This matches PartsOf, which starts at comment size
  // + 1.
  return std::find(imageDisk.begin(), imageDisk.end(), d88::kImageDiskCommentEnd) -
         imageDisk.begin() + 1;
}

// Indexing always runs over a FaultyFile, so the same helper serves both the plain cases and those
// with bad bytes; failedAt is left at -1, so no earlier failure is assumed.
d88::ImageDiskLayout LayoutOf(const Bytes& imageDisk, const d88test::Faults& faults = {}) {
  // A default-constructed BufferedFile with no reporter given here, so read errors while indexing
  // are not checked through this path.
  d88::BufferedFile file;
  file.Open(std::make_unique<d88test::FaultyFile>(imageDisk, faults));
  return d88::ReadImageDiskLayout(file, TracksFrom(imageDisk));
}

// The D88 file the reader shows `imageDisk` as, read from `under` (by
// default the same bytes).
std::unique_ptr<d88::ImageDiskFile> ShownAsD88(const Bytes& imageDisk,
                                               std::unique_ptr<d88::RandomAccessFile> under = {}) {
  // The layout always comes from the whole, fault-free bytes, while the reads go to `under`; tests
  // pass a FaultyFile or a shortened MemoryFile here to see how reads behave when the source
  // differs from what was indexed.
  if (!under) under = std::make_unique<d88::MemoryFile>(imageDisk);
  return std::make_unique<d88::ImageDiskFile>(std::move(under), LayoutOf(imageDisk));
}

// What `file` gives, read `chunk` bytes at a time from 0 until a read gives
// nothing.
Bytes ReadInChunks(d88::RandomAccessFile& file, std::int32_t chunk) {
  Bytes all;
  Bytes piece(static_cast<std::size_t>(chunk));
  // Each read starts at the bytes gathered so far, so a short read is simply continued; only a
  // read giving 0 or an error ends the loop.
  for (;;) {
    d88::SystemError error;
    const std::int32_t got =
        file.ReadAt(static_cast<std::int64_t>(all.size()), piece.data(), chunk, error);
    // A negative result is a read error; its number is shown so a failing case names the error.
    EXPECT_GE(got, 0) << error.number;
    // Returning on a negative result too keeps an error from looping forever at the same offset.
    if (got <= 0) return all;
    all.insert(all.end(), piece.begin(), piece.begin() + got);
  }
}

// The track index splits into cylinder track / 2 and head track % 2: track 5 is cylinder 2, head
// 1. The data is a pattern seeded by track and R, sized kSectorSizeBase << n, so N = 1 gives the
// 256-byte sectors the later tests read.
SectorRecord Sector(int track, int r, int n = 1) {
  SectorRecord record;
  record.c = static_cast<std::uint8_t>(track / 2);
  record.h = static_cast<std::uint8_t>(track % 2);
  record.r = static_cast<std::uint8_t>(r);
  record.n = static_cast<std::uint8_t>(n);
  record.data = d88test::SectorPattern(track, r, d88::kSectorSizeBase << n);
  return record;
}

// A sector of one repeated byte, which the ImageDisk builder can write as a compressed record when
// compression is asked for.
SectorRecord Filled(SectorRecord record, std::uint8_t byte) {
  std::fill(record.data.begin(), record.data.end(), byte);
  return record;
}

// `deleted` picks kDeletedDataMark or 0 for the deleted mark; the status is set on its own, so a
// deleted sector with a data CRC error keeps both.
SectorRecord Marked(SectorRecord record, std::uint8_t status, bool deleted) {
  record.status = status;
  record.deletedMark = deleted ? d88::kDeletedDataMark : 0;
  return record;
}

// No data and the no-data-mark status: how a type 0 record shows in the D88 file.
SectorRecord Unavailable(SectorRecord record) {
  record.status = d88::kStatusNoDataMark;
  record.data.clear();
  return record;
}

// A track of every kind of record an ImageDisk file holds, compressed and
// not: R1..R9.
d88test::Track EveryKindOfRecord(int track) {
  // The nine sectors pair plain, deleted, data error and deleted with data error, once with
  // patterned data and once filled so they can compress, then end with an unavailable one, which
  // together give all nine record types.
  d88test::Track out;
  out.records = {
      Sector(track, 1),
      Filled(Sector(track, 2), 0xE5),
      Marked(Sector(track, 3), d88::kStatusDeleted, true),
      Marked(Filled(Sector(track, 4), 0x00), d88::kStatusDeleted, true),
      Marked(Sector(track, 5), d88::kStatusDataCrcError, false),
      Marked(Filled(Sector(track, 6), 0x40), d88::kStatusDataCrcError, false),
      Marked(Sector(track, 7), d88::kStatusDataCrcError, true),
      Marked(Filled(Sector(track, 8), 0xFF), d88::kStatusDataCrcError, true),
      Unavailable(Sector(track, 9)),
  };
  return out;
}

// Tracks `indexes`, each a StandardTrack of 16 sectors.
d88test::Image TracksOf(std::initializer_list<int> indexes, int sectors = 16, int n = 1) {
  // Each listed index gets a StandardTrack; tracks not listed stay absent, which is how the media
  // cases set the highest cylinder.
  d88test::Image image;
  for (const int index : indexes) image.SetTrack(index, d88test::StandardTrack(index, sectors, n));
  return image;
}

// One disk written as an ImageDisk file and compared, byte for byte, with its own D88 build.
struct SameDiskCase {
  const char* label;
  d88test::Image disk;  // canonical: its Build is the D88 file the reader shows
  DataRate rate;
  bool compress;
  // The media the reader must derive from the data rate and cylinder count; it is set on the disk
  // only after the ImageDisk bytes are built, since those hold no media byte.
  std::uint8_t media;
  bool reversed = false;  // the track records in the file in reverse order
};

std::vector<SameDiskCase> SameDiskCases() {
  // Every third track, 0, 3, 6 and so on, is filled with its own index byte so that its sectors
  // compress; the others keep patterned data.
  d88test::Image compressed = d88test::StandardImage(80);
  for (int track = 0; track < 80; track += 3) {
    for (d88test::SectorRecord& record :
         compressed.tracks[static_cast<std::size_t>(track)]->records)
      record = Filled(record, static_cast<std::uint8_t>(track));
  }
  // Only tracks 0 and 3 are present, so tracks 1 and 2 between them stay missing from the shown
  // track table.
  d88test::Image everyKind;
  everyKind.SetTrack(0, EveryKindOfRecord(0));
  everyKind.SetTrack(3, EveryKindOfRecord(3));

  // 26 sectors of N = 0 per track; tracks 0 and 1 are marked FM and tracks 2 and 3 stay MFM, so
  // one file mixes both modes.
  d88test::Image fm = TracksOf({0, 1, 2, 3}, 26, 0);
  for (SectorRecord& record : fm.tracks[0]->records) record.density = kFm;
  fm.tracks[1] = EveryKindOfRecord(1);
  for (SectorRecord& record : fm.tracks[1]->records) record.density = kFm;

  // A record whose C differs from its track's cylinder needs a cylinder map, and one whose H
  // differs needs a head map; record 5 of track 0 differs in both.
  d88test::Image maps = TracksOf({0, 1, 2});
  maps.tracks[1]->records[3].c = 7;  // a cylinder map alone
  maps.tracks[2]->records[0].h = 0;  // a head map alone
  maps.tracks[0]->records[5].c = 0xFF;
  maps.tracks[0]->records[5].h = 0x02;  // both maps

  // Sizes that do not follow from N (300, 0, 1000, 65535) force a size table; each N is written as
  // given, unrelated to the size.
  d88test::Image sizes;
  d88test::Track table;
  const int sizeTable[][2] = {{128, 0}, {300, 2}, {0, 0}, {1000, 3}, {256, 1}, {65535, 9}};
  int r = 1;
  for (const auto& [size, n] : sizeTable) {
    SectorRecord record = Sector(4, r++, 0);
    record.n = static_cast<std::uint8_t>(n);
    record.data = d88test::SectorPattern(4, r, size);
    table.records.push_back(record);
  }
  // An unavailable sector and a compressed deleted sector with a data error follow on the
  // size-table track, so type 0 and a compressed type also meet the table.
  table.records.push_back(Unavailable(Sector(4, r++, 2)));
  table.records.push_back(Marked(Filled(Sector(4, r++, 3), 0x11), d88::kStatusDataCrcError, true));
  sizes.SetTrack(4, table);

  // The media cases: 500 kbps gives 2HD; at 300 kbps track 159 means 80 cylinders and 2DD, while
  // 40 cylinders give 2D; at 250 kbps track 84 means 43 cylinders and 2DD, track 83 means 42 and
  // 2D. The reversed case reaches track 163, cylinder 81, hence 2DD.
  return {
      {"a whole 2D disk", d88test::StandardImage(80), DataRate::k250Kbps, false, d88::kMedia2D},
      {"a whole 2D disk, compressed where it can be", compressed, DataRate::k250Kbps, true,
       d88::kMedia2D},
      {"every kind of record", everyKind, DataRate::k250Kbps, true, d88::kMedia2D},
      {"every kind of record, none compressed", everyKind, DataRate::k300Kbps, false,
       d88::kMedia2D},
      {"FM tracks among MFM ones", fm, DataRate::k250Kbps, true, d88::kMedia2D},
      {"cylinder and head maps", maps, DataRate::k250Kbps, true, d88::kMedia2D},
      {"a size table", sizes, DataRate::k250Kbps, true, d88::kMedia2D},
      {"500 kbps: 2HD", TracksOf({0, 1}, 8, 3), DataRate::k500Kbps, true, d88::kMedia2HD},
      {"300 kbps, 80 cylinders: 2DD", TracksOf({0, 159}), DataRate::k300Kbps, true, d88::kMedia2DD},
      {"250 kbps, 43 cylinders: 2DD", TracksOf({84}), DataRate::k250Kbps, true, d88::kMedia2DD},
      {"250 kbps, 42 cylinders: 2D", TracksOf({83}), DataRate::k250Kbps, true, d88::kMedia2D},
      {"300 kbps, 40 cylinders: 2D", TracksOf({0, 79}), DataRate::k300Kbps, true, d88::kMedia2D},
      {"track records in reverse order", TracksOf({0, 1, 2, 7, 163}), DataRate::k250Kbps, true,
       d88::kMedia2DD, true},
      {"no track", d88test::Image(), DataRate::k250Kbps, true, d88::kMedia2D},
  };
}

// The D88 file an ImageDisk file is shown as is, byte for byte, the D88
// file the image builder lays out for the same disk, however it is read.
TEST(ImageDiskFileTest, IsTheD88FileOfTheSameDisk) {
  // Each case builds both files, then reads the ImageDisk one in chunks of several sizes and
  // compares it with the D88 build.
  for (SameDiskCase& c : SameDiskCases()) {
    SCOPED_TRACE(c.label);
    ImageDisk imageDisk = d88test::ImageDiskOf(c.disk, c.rate, c.compress);
    // Reversing the track records shows that the D88 file follows the track table's order, not the
    // order the ImageDisk file holds them in.
    if (c.reversed) std::reverse(imageDisk.tracks.begin(), imageDisk.tracks.end());
    const Bytes bytes = imageDisk.Build();
    c.disk.mediaType = c.media;
    const Bytes d88 = c.disk.Build();
    // None of these well-formed files may leave an ImageDisk problem in its layout.
    EXPECT_FALSE(LayoutOf(bytes).problem);
    // Chunks of 1 byte, sizes near 16, 257 and up to 1 MiB make reads start and end inside
    // headers, data and compressed sectors, or span the whole file at once.
    for (const std::int32_t chunk : {1, 15, 16, 17, 257, 4096, 65536, 1 << 20}) {
      SCOPED_TRACE(chunk);
      const Bytes read = ReadInChunks(*ShownAsD88(bytes), chunk);
      ASSERT_EQ(read.size(), d88.size());
      // Stopping at the first differing byte names its offset rather than flooding the output.
      for (std::size_t i = 0; i < d88.size(); ++i) ASSERT_EQ(read[i], d88[i]) << "at offset " << i;
    }
  }
}

// Each data record type, written as it is, and what the reader makes of it.
TEST(ImageDiskFileTest, EachRecordTypeIsItsStatusMarkAndData) {
  // Each ImageDisk data record type with the D88 status, deleted mark and compression it must turn
  // into. Where the error bit is set, the status is a data CRC error whether or not the sector is
  // deleted, and the deleted mark still follows the deleted bit.
  const struct {
    std::uint8_t type;
    std::uint8_t status;
    std::uint8_t deletedMark;
    bool compressed;
  } cases[] = {
      {d88test::kImdUnavailable, d88::kStatusNoDataMark, 0, false},
      {d88test::kImdNormal, d88::kStatusNormal, 0, false},
      {d88test::kImdCompressed, d88::kStatusNormal, 0, true},
      {d88test::kImdDeleted, d88::kStatusDeleted, d88::kDeletedDataMark, false},
      {d88test::kImdCompressedDeleted, d88::kStatusDeleted, d88::kDeletedDataMark, true},
      {d88test::kImdError, d88::kStatusDataCrcError, 0, false},
      {d88test::kImdCompressedError, d88::kStatusDataCrcError, 0, true},
      {d88test::kImdDeletedError, d88::kStatusDataCrcError, d88::kDeletedDataMark, false},
      {d88test::kImdCompressedDeletedError, d88::kStatusDataCrcError, d88::kDeletedDataMark, true},
  };
  constexpr std::int32_t kSize = 512;
  // Every type is read once in MFM and once in FM, both at 300 kbps on cylinder 5, which the
  // reader shows as 2D.
  for (const bool fm : {false, true}) {
    ImdTrack track;
    track.mode = d88test::ImdMode(DataRate::k300Kbps, fm);
    track.cylinder = 5;
    track.head = 1;
    track.sizeCode = 2;
    for (const auto& c : cases) {
      // The sector numbers are type + 1, so R 1..9 names each type in the checks below.
      track.numbers.push_back(static_cast<std::uint8_t>(c.type + 1));
      Bytes data = d88test::SectorPattern(11, c.type, kSize);
      // A compressed record holds one byte, 0x30 + type, which the reader must expand to all 512
      // bytes.
      if (c.compressed) data = {static_cast<std::uint8_t>(0x30 + c.type)};
      if (c.type == d88test::kImdUnavailable) data.clear();
      track.records.push_back(ImdRecord{c.type, data});
    }
    ImageDisk imageDisk;
    imageDisk.tracks = {track};
    d88::D88Reader reader;
    // Opened through D88Reader, so this test checks the format judgement and the record walk as
    // well as the bytes.
    ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(imageDisk.Build())));
    EXPECT_EQ(reader.GetFileFormat(), d88::FileFormat::kImageDisk);
    EXPECT_FALSE(reader.GetImageDiskProblem());
    ASSERT_EQ(reader.GetDiskCount(), 1);
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(reader.GetMediaType(), d88::kMedia2D);
    // Track index 11 is cylinder 5, head 1, where the single track record lands.
    d88::TrackRecordWalk walk(reader, 11);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << int{c.type} << (fm ? ", FM" : ", MFM"));
      d88::TrackRecord record;
      ASSERT_TRUE(walk.Next(record));
      EXPECT_EQ(record.Id(), d88::PackSectorId(5, 1, static_cast<std::uint8_t>(c.type + 1), 2));
      // Every record carries the count of sectors its track shows, here 9.
      EXPECT_EQ(record.sectorCount, 9);
      EXPECT_EQ(record.IsFm(), fm);
      EXPECT_EQ(record.density, fm ? kFm : 0);
      EXPECT_EQ(record.status, c.status);
      EXPECT_EQ(record.deletedMark, c.deletedMark);
      const std::int32_t size = c.type == d88test::kImdUnavailable ? 0 : kSize;
      EXPECT_EQ(record.dataSize, size);
      EXPECT_EQ(record.held, size);
      // One byte beyond the sector, so a read returning more than the sector holds would show.
      Bytes data(kSize + 1);
      ASSERT_EQ(reader.ReadSector(11, 5, 1, c.type + 1, 2, data.data(), kSize + 1).bytes, size);
      data.resize(static_cast<std::size_t>(size));
      Bytes expected = d88test::SectorPattern(11, c.type, size);
      if (c.compressed) expected.assign(kSize, static_cast<std::uint8_t>(0x30 + c.type));
      // For a compressed type, the expected data is the single repeated byte, expanded to the full
      // 512.
      EXPECT_TRUE(data == expected);
    }
    d88::TrackRecord past;
    // The walk must end after the ninth record, with nothing past the track.
    EXPECT_FALSE(walk.Next(past));
  }
}

// Three tracks: 0 plain, 1 (cylinder 0, head 1) with both maps, 2
// (cylinder 1, head 0) with a size table; each of normal, compressed,
// unavailable and normal records.
ImageDisk ThreeTracks() {
  // Index 0 is cylinder 0 head 0, index 1 cylinder 0 head 1, index 2 cylinder 1 head 0, each with
  // four 256-byte sectors of record types normal, compressed, unavailable and error.
  ImageDisk imageDisk;
  for (std::uint8_t index = 0; index < 3; ++index) {
    ImdTrack track;
    track.cylinder = static_cast<std::uint8_t>(index / 2);
    track.head = static_cast<std::uint8_t>(index % 2);
    track.numbers = {1, 2, 3, 4};
    track.records = {{d88test::kImdNormal, d88test::SectorPattern(index, 1, 256)},
                     {d88test::kImdCompressed, {0xE5}},
                     {d88test::kImdUnavailable, {}},
                     {d88test::kImdError, d88test::SectorPattern(index, 4, 256)}};
    // Track 1's maps give its third sector cylinder 9 and its fourth head 0; both differ from the
    // track record, so the IDs must be taken from the maps.
    if (index == 1) {
      track.cylinders = Bytes{0, 0, 9, 0};
      track.heads = Bytes{1, 1, 1, 0};
    }
    if (index == 2) {
      // Track 2's size table gives every sector 256 bytes, adding 8 bytes of table between the
      // numbering map and the records.
      track.sizeCode = d88test::kImdSizeTable;
      track.sizes = std::vector<std::uint16_t>{256, 256, 256, 256};
    }
    imageDisk.tracks.push_back(track);
  }
  return imageDisk;
}

// Where the parts of a built ImageDisk file start.
struct Parts {
  std::vector<std::int64_t> tracks;  // each track record, then the end
  // Of each track: where its maps and table start, then each data record.
  std::vector<std::vector<std::int64_t>> maps;
  std::vector<std::vector<std::int64_t>> records;
};

Parts PartsOf(const ImageDisk& imageDisk) {
  Parts parts;
  // The comment, then its end byte: the first track record starts at comment size + 1.
  std::int64_t at = static_cast<std::int64_t>(imageDisk.comment.size()) + 1;
  for (const ImdTrack& track : imageDisk.tracks) {
    parts.tracks.push_back(at);
    at += d88::kImageDiskTrackHeaderSize;
    std::vector<std::int64_t>& maps = parts.maps.emplace_back();
    const std::int64_t count = static_cast<std::int64_t>(track.numbers.size());
    maps.push_back(at);
    // Each map holds one byte per sector, and the size table two. Worked: for track 0 of
    // ThreeTracks the numbering map lies at t + 5, record 0 at t + 9, record 1 at t + 266, record
    // 2 at t + 268, record 3 at t + 269, and the next track at t + 526.
    at += count;
    if (track.cylinders) maps.push_back(at), at += count;
    if (track.heads) maps.push_back(at), at += count;
    if (track.sizes) maps.push_back(at), at += 2 * count;
    std::vector<std::int64_t>& records = parts.records.emplace_back();
    for (const ImdRecord& record : track.records) {
      records.push_back(at);
      // A record is its type byte plus the bytes it holds: 257 for a 256-byte sector, 2 for a
      // compressed one, 1 for an unavailable one.
      at += 1 + static_cast<std::int64_t>(record.bytes.size());
    }
  }
  // One more entry past the last track, so parts.tracks[n] is where a track appended to n tracks
  // would start.
  parts.tracks.push_back(at);
  return parts;
}

// `offset` is where the track record starts and `at` is the byte where the fault lies; the other
// fields default to 0, matching cases where nothing was read from the file.
d88::ImageDiskProblem Problem(Code code, std::int64_t offset, std::int64_t at = 0,
                              std::int32_t value = 0, std::int32_t cylinder = 0,
                              std::int32_t head = 0) {
  d88::ImageDiskProblem problem;
  problem.code = code;
  problem.offset = offset;
  problem.at = at;
  problem.value = value;
  problem.cylinder = cylinder;
  problem.head = head;
  return problem;
}

// The records each track index shows, as IDs.
std::vector<std::pair<int, int>> ShownTracks(d88::D88Reader& reader) {
  // Tracks are listed only where HasTrack says they exist; for each one the count is the bytes
  // ReadSectorIds gave, divided by the ID size. The buffer holds 256 IDs, more than the 255 a
  // track can carry.
  std::vector<std::pair<int, int>> shown;
  // With no disk selected, an empty list is returned, which is what files that fail to open are
  // compared against.
  if (!reader.SelectDisk(0)) return shown;
  std::vector<std::uint8_t> ids(256 * d88::kSectorIdSize);
  for (int track = 0; track < d88::kTrackCount; ++track) {
    const std::int32_t got =
        reader.ReadSectorIds(track, ids.data(), static_cast<std::int32_t>(ids.size())).bytes;
    if (reader.HasTrack(track)) shown.emplace_back(track, got / d88::kSectorIdSize);
  }
  return shown;
}

// A malformed ImageDisk file is still one: the reader shows what is whole
// before the fault and says what was wrong, where. Read as a file and as a
// stream whose reads come back short.
TEST(ImageDiskFileTest, MalformedFilesShowWhatIsWholeBeforeTheFault) {
  const ImageDisk three = ThreeTracks();
  const Bytes whole = three.Build();
  const Parts parts = PartsOf(three);
  const std::int64_t t0 = parts.tracks[0];
  const std::int64_t t1 = parts.tracks[1];
  const std::int64_t t2 = parts.tracks[2];
  // The first `at` bytes of the whole file, as if it ended there.
  const auto cut = [&whole](std::int64_t at) {
    return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // The file built from a copy of the three tracks after `change`, so each case alters one field.
  const auto changed = [&three](auto change) {
    ImageDisk imageDisk = three;
    change(imageDisk);
    return imageDisk.Build();
  };
  using Shown = std::vector<std::pair<int, int>>;
  // All three tracks, each showing its four sectors.
  const Shown all = {{0, 4}, {1, 4}, {2, 4}};

  ImdTrack again = three.tracks[0];
  // The repeat's first sector holds 0x77 bytes, so if a repeat were shown in place of the first
  // track 0 record, the sector check below would fail.
  again.records[0].bytes.assign(256, 0x77);
  ImageDisk hostile = three;
  // 5000 repeats: the walk ends after 512 track records, and only the first repeat is reported.
  for (int i = 0; i < 5000; ++i) hostile.tracks.push_back(again);
  ImdTrack outside = three.tracks[0];
  // Cylinder 82 is track 164, past the 164 tracks of the table; it is inserted second, so the
  // tracks after it must still be shown.
  outside.cylinder = 82;
  ImdTrack cylinder1Head1 = three.tracks[0];
  cylinder1Head1.cylinder = 1;
  // Cylinder 1, head 1 is track 3, which none of the three tracks fill, so it can only come from
  // the appended record.
  cylinder1Head1.head = 1;

  const struct {
    const char* label;
    Bytes bytes;
    d88::ImageDiskProblem problem;
    Shown shown;
  } cases[] = {
      {"whole", whole, {}, all},
      {"no track record", cut(t0), {}, {}},
      {"cut between track records", cut(t2), {}, {{0, 4}, {1, 4}}},
      {"cut inside a track's first bytes", cut(t0 + 3), Problem(Code::kCutShort, t0, t0), {}},
      {"cut inside the numbering map",
       cut(t1 + 6),
       Problem(Code::kCutShort, t1, t1 + 5, 0, 0, 1),
       {{0, 4}}},
      {"cut inside the cylinder map",
       cut(parts.maps[1][1] + 1),
       Problem(Code::kCutShort, t1, parts.maps[1][1], 0, 0, 1),
       {{0, 4}}},
      {"cut inside the head map",
       cut(parts.maps[1][2] + 3),
       Problem(Code::kCutShort, t1, parts.maps[1][2], 0, 0, 1),
       {{0, 4}}},
      {"cut inside the size table",
       cut(parts.maps[2][1] + 7),
       Problem(Code::kCutShort, t2, parts.maps[2][1], 0, 1, 0),
       {{0, 4}, {1, 4}}},
      {"cut before a data record",
       cut(parts.records[1][2]),
       Problem(Code::kCutShort, t1, parts.records[1][2], 0, 0, 1),
       {{0, 4}, {1, 2}}},
      {"cut inside a compressed record",
       cut(parts.records[1][1] + 1),
       Problem(Code::kCutShort, t1, parts.records[1][1], 0, 0, 1),
       {{0, 4}, {1, 1}}},
      {"cut inside a sector's data",
       cut(parts.records[2][3] + 256),
       Problem(Code::kCutShort, t2, parts.records[2][3], 0, 1, 0),
       {{0, 4}, {1, 4}, {2, 3}}},
      {"a mode past 5",
       changed([](ImageDisk& d) { d.tracks[1].mode = 6; }),
       Problem(Code::kBadMode, t1, t1, 6, 0, 1),
       {{0, 4}}},
      {"a size code past 6",
       changed([](ImageDisk& d) { d.tracks[1].sizeCode = 7; }),
       Problem(Code::kBadSizeCode, t1, t1 + 4, 7, 0, 1),
       {{0, 4}}},
      {"a size code of 0xFE",
       changed([](ImageDisk& d) { d.tracks[0].sizeCode = 0xFE; }),
       Problem(Code::kBadSizeCode, t0, t0 + 4, 0xFE),
       {}},
      {"a record type past 8",
       changed([](ImageDisk& d) { d.tracks[2].records[2].type = 9; }),
       Problem(Code::kBadRecordType, t2, parts.records[2][2], 9, 1, 0),
       {{0, 4}, {1, 4}, {2, 2}}},
      {"a record type of 0xFF",
       changed([](ImageDisk& d) { d.tracks[0].records[0].type = 0xFF; }),
       Problem(Code::kBadRecordType, t0, parts.records[0][0], 0xFF),
       {}},
      {"a track past the track table",
       changed([&](ImageDisk& d) { d.tracks.insert(d.tracks.begin() + 1, outside); }),
       Problem(Code::kTrackPastTable, t1, 0, 0, 82, 0), all},
      {"a track twice: the first is shown",
       changed([&](ImageDisk& d) { d.tracks.push_back(again); }),
       Problem(Code::kRepeatedTrack, parts.tracks[3]), all},
      {"a track 5000 times more", hostile.Build(), Problem(Code::kRepeatedTrack, parts.tracks[3]),
       all},
      {"a track twice, then a cut", changed([&](ImageDisk& d) {
         d.tracks.push_back(again);
         d.tracks.push_back(again);
         // Two trailing bytes make a cut track header after the repeats; the problem kept is still
         // the first repeat, not the cut.
         d.trailer = {5, 0};
       }),
       Problem(Code::kRepeatedTrack, parts.tracks[3]), all},
      {"the head byte's other bits",
       changed([](ImageDisk& d) { d.tracks[1].head = 0x3F; }),
       {},
       all},
      {"a new track after 600 empty ones: the walk ends after 512 track records",
       changed([&](ImageDisk& d) {
         // 600 records of five zero bytes, each an empty track 0 repeat: 3 + 600 is past 512
         // records, so the walk stops before the new track. With 500 below, 3 + 500 + 1 fits and
         // track 3 is shown.
         d.trailer.assign(5 * 600, 0);
         const Bytes last = cylinder1Head1.Build();
         d.trailer.insert(d.trailer.end(), last.begin(), last.end());
       }),
       Problem(Code::kRepeatedTrack, parts.tracks[3]), all},
      {"the same new track after 500 empty ones",
       changed([&](ImageDisk& d) {
         d.trailer.assign(5 * 500, 0);
         const Bytes last = cylinder1Head1.Build();
         d.trailer.insert(d.trailer.end(), last.begin(), last.end());
       }),
       Problem(Code::kRepeatedTrack, parts.tracks[3]),
       {{0, 4}, {1, 4}, {2, 4}, {3, 4}}},
  };
  for (const auto& c : cases) {
    // Each file is read once with a known size and once as a stream of unknown size whose reads
    // give at most 7 bytes, so the walk must carry its parts across short reads.
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (stream ? ", a stream" : ", a file"));
      d88test::Faults faults;
      faults.knownSize = !stream;
      faults.longestRead = stream ? 7 : 0;
      d88test::ReportedErrors reported;
      d88::D88Reader reader(&reported);
      ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(c.bytes, faults)));
      EXPECT_EQ(reader.GetFileFormat(), d88::FileFormat::kImageDisk);
      // A malformed ImageDisk file is still judged an ImageDisk file: its faults are ImageDisk
      // problems, not format problems.
      EXPECT_FALSE(reader.GetFormatProblem());
      const d88::ImageDiskProblem& problem = reader.GetImageDiskProblem();
      EXPECT_EQ(problem.code, c.problem.code);
      EXPECT_EQ(problem.offset, c.problem.offset);
      EXPECT_EQ(problem.at, c.problem.at);
      EXPECT_EQ(problem.value, c.problem.value);
      EXPECT_EQ(problem.cylinder, c.problem.cylinder);
      EXPECT_EQ(problem.head, c.problem.head);
      EXPECT_EQ(ShownTracks(reader), c.shown);
      // Malformed bytes are not read errors, so the reporter hears nothing.
      EXPECT_TRUE(reported.errors.empty());
      // What is shown is the first track records' data.
      Bytes sector(256);
      if (!c.shown.empty()) {
        // Sector 1 of track 0 holds its own pattern, so it comes from the first track 0 record,
        // even where repeats or a track past the table follow.
        EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, sector.data(), 256).bytes, 256);
        EXPECT_TRUE(sector == d88test::SectorPattern(0, 1, 256));
      }
    }
  }
}

// Sectors of 65535 bytes, compressed to two bytes each: the D88 file would
// pass 2^31 - 1 bytes. The tracks that would end past it are left out, from
// the first on; the index holds no more than the table's tracks.
TEST(ImageDiskFileTest, TracksPastTheOffsetRangeAreLeftOut) {
  ImageDisk imageDisk;
  // All 164 tables' tracks, each with 255 compressed sectors of 65535 bytes, so the file is small
  // while the D88 file it shows would not be.
  for (int index = 0; index < d88::kTrackCount; ++index) {
    ImdTrack track;
    track.cylinder = static_cast<std::uint8_t>(index / 2);
    track.head = static_cast<std::uint8_t>(index % 2);
    track.sizeCode = d88test::kImdSizeTable;
    track.sizes.emplace();
    for (int r = 0; r < 255; ++r) {
      track.numbers.push_back(static_cast<std::uint8_t>(r));
      track.sizes->push_back(0xFFFF);
      track.records.push_back({d88test::kImdCompressed, {static_cast<std::uint8_t>(index)}});
    }
    imageDisk.tracks.push_back(track);
  }
  const Bytes bytes = imageDisk.Build();
  const Parts parts = PartsOf(imageDisk);
  // With D88's 16-byte sector headers, each track adds 255 * 65551 = 16,715,505 bytes; (2^31 - 1 -
  // 688) / 16,715,505 gives 128 whole tracks, so track 128 (cylinder 64, head 0) is the first left
  // out.
  constexpr std::int64_t kTrackBytes = 255 * (d88::kSectorHeaderSize + 0xFFFF);
  constexpr int kFitting =
      static_cast<int>((std::numeric_limits<std::int32_t>::max() - d88::kHeaderSize) / kTrackBytes);
  const d88::ImageDiskLayout layout = LayoutOf(bytes);
  EXPECT_EQ(layout.problem.code, Code::kPastOffsetRange);
  // The problem is reported at the first track record that would pass the limit, and every track
  // after it is dropped too.
  EXPECT_EQ(layout.problem.offset, parts.tracks[kFitting]);
  EXPECT_EQ(layout.problem.cylinder, kFitting / 2);
  EXPECT_EQ(layout.problem.head, kFitting % 2);
  EXPECT_EQ(layout.sectors.size(), static_cast<std::size_t>(kFitting) * 255);
  // The size counts only the tracks kept: 688 + 128 * 16,715,505 = 2,139,585,328 bytes.
  EXPECT_EQ(layout.size, d88::kHeaderSize + kFitting * kTrackBytes);

  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(bytes)));
  ASSERT_TRUE(reader.SelectDisk(0));
  EXPECT_EQ(reader.GetMediaType(), d88::kMedia2DD);
  EXPECT_TRUE(reader.HasTrack(kFitting - 1));
  EXPECT_FALSE(reader.HasTrack(kFitting));
  const int last = kFitting - 1;
  Bytes sector(0xFFFF);
  // R 254 is the last of the numbers 0..254; the 65535 bytes read back are the compressed byte,
  // the track index 127, expanded.
  ASSERT_EQ(reader.ReadSector(last, last / 2, last % 2, 254, 9, sector.data(), 0xFFFF).bytes,
            0xFFFF);
  EXPECT_TRUE(std::all_of(sector.begin(), sector.end(),
                          [](std::uint8_t byte) { return byte == kFitting - 1; }));
}

// What the reader judges an ImageDisk file: the signature and the comment's
// end, wherever it lies, before any other rule.
TEST(ImageDiskFileTest, JudgedByTheSignatureAndTheCommentsEnd) {
  const Bytes disk = ThreeTracks().Build();
  const auto withComment = [](std::string comment) {
    ImageDisk imageDisk = ThreeTracks();
    imageDisk.comment = std::move(comment);
    return imageDisk.Build();
  };
  // A file of a raw 2D image's size that starts with the signature and is filled with 0x1A: the
  // comment ends at offset 4, so it is judged ImageDisk ahead of its size. The next byte, a mode
  // of 0x1A, is past kImageDiskModes, so no track is shown.
  Bytes raw2DSize(static_cast<std::size_t>(d88::kRaw2DFileSize), 0x1A);
  std::copy(disk.begin(), disk.begin() + 4, raw2DSize.begin());
  Bytes noEnd = withComment("IMD 1.18");
  // Dropping the last byte and turning every 0x1A into 0x1B leaves no comment end anywhere, so the
  // file falls back to D88 with a format problem.
  noEnd.pop_back();
  std::replace(noEnd.begin(), noEnd.end(), std::uint8_t{0x1A}, std::uint8_t{0x1B});
  const struct {
    const char* label;
    Bytes bytes;
    d88::FileFormat format;
    int tracks;
  } cases[] = {
      {"an ImageDisk file", disk, d88::FileFormat::kImageDisk, 3},
      {"a comment of 1000 bytes", withComment("IMD " + std::string(996, 'x')),
       d88::FileFormat::kImageDisk, 3},
      {"a comment of 100,000 bytes", withComment("IMD " + std::string(99996, 'x')),
       d88::FileFormat::kImageDisk, 3},
      {"the signature alone, ended", withComment("IMD "), d88::FileFormat::kImageDisk, 3},
      {"no track record", Bytes{'I', 'M', 'D', ' ', 0x1A}, d88::FileFormat::kImageDisk, 0},
      {"a raw 2D image's size", raw2DSize, d88::FileFormat::kImageDisk, 0},
      {"no end of the comment", noEnd, d88::FileFormat::kD88, 0},
      {"the comment's end as its 1 MiB's last byte",
       withComment("IMD " + std::string(d88::kImageDiskCommentLimit - 5, 'x')),
       d88::FileFormat::kImageDisk, 3},
      {"the comment's end past 1 MiB",
       withComment("IMD " + std::string(d88::kImageDiskCommentLimit - 4, 'x')),
       d88::FileFormat::kD88, 0},
      {"another signature", withComment("IMD1.18"), d88::FileFormat::kD88, 0},
      {"the signature cut short", Bytes{'I', 'M', 'D'}, d88::FileFormat::kD88, 0},
  };
  for (const auto& c : cases) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (stream ? ", a stream" : ", a file"));
      d88test::Faults faults;
      faults.knownSize = !stream;
      d88::D88Reader reader;
      ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(c.bytes, faults)));
      EXPECT_EQ(reader.GetFileFormat(), c.format);
      // Files not judged ImageDisk must carry a format problem; there is nothing more to check
      // about their tracks.
      if (c.format != d88::FileFormat::kImageDisk) {
        EXPECT_TRUE(reader.GetFormatProblem());
        continue;
      }
      EXPECT_FALSE(reader.GetFormatProblem());
      ASSERT_EQ(reader.GetDiskCount(), 1);
      EXPECT_EQ(static_cast<int>(ShownTracks(reader).size()), c.tracks);
    }
  }
}

// A read error while the track records are indexed ends what is shown,
// where it happened: what the walk read before it reads as ever, what it
// did not (the rest of the track it was in, every track not seen) meets the
// error again, so that a cut of it fails rather than finds sectors missing.
// One before the comment's end leaves the file unjudged. The reporter is
// told of each, at the offset of the bad byte.
TEST(ImageDiskFileTest, ReadErrorsWhileIndexing) {
  const ImageDisk three = ThreeTracks();
  const Bytes bytes = three.Build();
  const Parts parts = PartsOf(three);
  const struct {
    const char* label;
    std::int64_t bad;
    std::int64_t track;               // the track record it is in
    std::vector<int> idsBeforeError;  // of tracks 0, 1, 2
  } cases[] = {
      {"in a head map", parts.maps[1][2] + 1, parts.tracks[1], {4, 0, 0}},
      {"in a data record's type", parts.records[2][2], parts.tracks[2], {4, 4, 2}},
  };
  for (const auto& c : cases) {
    // Whole reads, and reads of at most 5 bytes that make the walk reach the bad byte in pieces.
    for (const std::int32_t longestRead : {0, 5}) {
      SCOPED_TRACE(testing::Message() << c.label << ", reads of at most " << longestRead);
      d88test::Faults faults;
      faults.badFrom = c.bad;
      faults.badTo = c.bad + 1;
      faults.longestRead = longestRead;
      d88test::ReportedErrors reported;
      d88::D88Reader reader(&reported);
      ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(bytes, faults)));
      EXPECT_EQ(reader.GetFileFormat(), d88::FileFormat::kImageDisk);
      const d88::ImageDiskProblem& problem = reader.GetImageDiskProblem();
      EXPECT_EQ(problem.code, Code::kReadFailed);
      EXPECT_EQ(problem.offset, c.track);
      EXPECT_EQ(problem.at, c.bad);
      // Exactly one report while indexing, at the bad byte, with the file's own error number.
      ASSERT_EQ(reported.errors.size(), 1u);
      EXPECT_EQ(reported.errors[0].offset, c.bad);
      EXPECT_EQ(reported.errors[0].system.number, d88test::kBadRead.number);
      reported.errors.clear();

      ASSERT_TRUE(reader.SelectDisk(0));
      Bytes ids(64 * d88::kSectorIdSize);
      for (const int track : {0, 1, 2, 3, 163}) {
        SCOPED_TRACE(track);
        const int before = track < 3 ? c.idsBeforeError[static_cast<std::size_t>(track)] : 0;
        // Every table track exists after the error: those the walk did not see are shown by one
        // record that reads the bad spot again.
        EXPECT_TRUE(reader.HasTrack(track));
        EXPECT_EQ(
            reader.ReadSectorIds(track, ids.data(), static_cast<std::int32_t>(ids.size())).bytes,
            before * d88::kSectorIdSize);
        // A track read whole (the first, or the second in the later case) reports nothing; any
        // track cut short or never seen reports the bad byte once more on each ID read.
        const bool unread = track > 2 || before < 4;
        ASSERT_EQ(reported.errors.size(), unread ? 1u : 0u);
        if (unread) {
          EXPECT_EQ(reported.errors[0].offset, c.bad);
        }
        reported.errors.clear();
      }
      Bytes sector(256);
      // Sector 1 of track 0 was read before the error and reads as ever.
      EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, sector.data(), 256).bytes, 256);
      // Sector 3 of track 2 was never indexed in either case, so asking for it gives no bytes and
      // reports the error again.
      EXPECT_EQ(reader.ReadSector(2, 1, 0, 3, 1, sector.data(), 256).bytes, 0);
      EXPECT_EQ(reported.errors.size(), 1u);
    }
  }

  d88test::Faults inComment;
  // A bad byte at offset 10, inside the comment, before its end is found.
  inComment.badFrom = 10;
  inComment.badTo = 11;
  d88test::ReportedErrors reported;
  d88::D88Reader reader(&reported);
  ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(bytes, inComment)));
  // The error leaves the file unjudged as ImageDisk, so it is read as D88, with neither a format
  // problem nor an ImageDisk problem; the reporter still hears of offset 10.
  EXPECT_EQ(reader.GetFileFormat(), d88::FileFormat::kD88);
  EXPECT_FALSE(reader.GetFormatProblem());
  EXPECT_FALSE(reader.GetImageDiskProblem());
  ASSERT_GE(reported.errors.size(), 1u);
  EXPECT_EQ(reported.errors[0].offset, 10);
}

// A bad stretch of the ImageDisk file under sector data: a read gives the
// bytes up to the first that would come from it, the next read there fails
// with the file's error, and past it all reads again. A bad byte between
// data that a read takes in with them costs a short read, no data.
TEST(ImageDiskFileTest, ReadErrorsStopAtTheirByte) {
  d88test::Image disk = TracksOf({0, 1});
  // Sector 3 of track 0 is filled with 0x5A, so the builder writes it compressed and its repeated
  // byte sits at records[0][2] + 1.
  disk.tracks[0]->records[2] = Filled(disk.tracks[0]->records[2], 0x5A);
  const ImageDisk imageDisk = d88test::ImageDiskOf(disk);
  const Bytes bytes = imageDisk.Build();
  const Parts parts = PartsOf(imageDisk);
  const Bytes d88 = disk.Build();
  constexpr std::int64_t kRecord = d88::kSectorHeaderSize + 256;
  for (const std::int32_t longestRead : {0, 7}) {
    SCOPED_TRACE(longestRead);
    d88test::Faults faults;
    faults.longestRead = longestRead;
    // Sector 5's data, byte 10.
    faults.badFrom = parts.records[0][4] + 1 + 10;
    faults.badTo = faults.badFrom + 1;
    const auto file = ShownAsD88(bytes, std::make_unique<d88test::FaultyFile>(bytes, faults));
    // The same byte in the D88 file: header, four whole records (sectors 1 to 4), sector 5's
    // header, then 10 bytes.
    const std::int64_t badAt = d88::kHeaderSize + 4 * kRecord + d88::kSectorHeaderSize + 10;
    Bytes dest(4096);
    d88::SystemError error;
    const std::int32_t got = file->ReadAt(0, dest.data(), 4096, error);
    ASSERT_GT(got, 0);
    // A read that meets the bad byte stops before it; it may stop earlier, but all it gives must
    // match the D88 file.
    ASSERT_LE(got, badAt);
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + got, d88.begin()));
    // A read starting at the bad byte gets nothing and fails with the error the file gave.
    EXPECT_EQ(file->ReadAt(badAt, dest.data(), 4096, error), d88::kReadError);
    EXPECT_EQ(error.number, d88test::kBadRead.number);
    // The sector header before the bad byte still reads: it is made up.
    EXPECT_EQ(file->ReadAt(badAt - 10 - d88::kSectorHeaderSize, dest.data(), d88::kSectorHeaderSize,
                           error),
              d88::kSectorHeaderSize);
    // Past the bad byte, reads work again, from the next D88 byte on.
    EXPECT_GT(file->ReadAt(badAt + 1, dest.data(), 4096, error), 0);
    EXPECT_EQ(dest[0], d88[static_cast<std::size_t>(badAt + 1)]);

    // The type byte of sector 2's record, and sector 3's compressed byte:
    // no data the reads need.
    for (const std::int64_t between : {parts.records[0][1], parts.records[0][2] + 1}) {
      // Neither byte is read again after indexing: the type lives in the layout, and so does a
      // compressed sector's repeated byte. A fetch spanning them may still take them in, costing
      // only a short read.
      faults.badFrom = between;
      faults.badTo = between + 1;
      const auto around = ShownAsD88(bytes, std::make_unique<d88test::FaultyFile>(bytes, faults));
      // ReadInChunks keeps reading after short reads, so the whole D88 file must come out
      // unchanged.
      EXPECT_EQ(ReadInChunks(*around, 65536), d88);
    }
  }
}

// A read error in the data of a raw 2D image or an ImageDisk file is told at
// its offset in that file, where a person finds the bad spot, not at the
// offset of the D88 file it is read as.
TEST(ImageDiskFileTest, ReadErrorsAreToldAtTheOffsetOfTheFileOpened) {
  const d88test::Image disk = d88test::StandardImage(d88::kRaw2DTracks);
  const ImageDisk imageDisk = d88test::ImageDiskOf(disk);
  const Parts parts = PartsOf(imageDisk);
  const struct {
    const char* label;
    Bytes bytes;
    // Both files hold the same disk, so the bad byte is in the same sector of each, counted in
    // that file's own layout.
    std::int64_t bad;  // sector 5 of track 3, byte 10
  } cases[] = {
      {"a raw 2D image", d88test::BuildRaw2D(disk),
       (3 * d88::kRaw2DSectors + 4) * d88::kRaw2DSectorSize + 10},
      {"an ImageDisk file", imageDisk.Build(), parts.records[3][4] + 1 + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    d88test::Faults faults;
    faults.badFrom = c.bad;
    faults.badTo = c.bad + 1;
    d88test::ReportedErrors reported;
    d88::D88Reader reader(&reported);
    ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(c.bytes, faults)));
    ASSERT_TRUE(reader.SelectDisk(0));
    Bytes run(16 * 256);
    // Sixteen sectors are asked for from R 1 of track 3; only the four before sector 5 come back.
    EXPECT_EQ(reader.ReadSectors(3, 1, 1, 1, 1, run.data(), 16 * 256).bytes, 4 * 256);
    ASSERT_FALSE(reported.errors.empty());
    // Every report of the error names the bad byte in the opened file, not in the D88 file it is
    // shown as.
    for (const d88::ReadError& error : reported.errors) EXPECT_EQ(error.offset, c.bad);
  }
}

// An ImageDisk file that ends early (it shrank after it was indexed) ends
// the D88 file at the first data byte it lacks.
TEST(ImageDiskFileTest, ShortFileEndsTheD88FileAtItsEnd) {
  const d88test::Image disk = TracksOf({0});
  const ImageDisk imageDisk = d88test::ImageDiskOf(disk);
  Bytes bytes = imageDisk.Build();
  const Parts parts = PartsOf(imageDisk);
  // The source ends 45 bytes into track 0's second record: its type byte and 44 bytes of data.
  const auto file = ShownAsD88(
      bytes,
      std::make_unique<d88::MemoryFile>(Bytes(
          bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(parts.records[0][1] + 45))));
  const Bytes read = ReadInChunks(*file, 4096);
  const Bytes d88 = disk.Build();
  // The D88 file ends where the source does: header, sector 1's header and 256 bytes, sector 2's
  // header and the 44 data bytes that are there.
  ASSERT_EQ(read.size(),
            static_cast<std::size_t>(d88::kHeaderSize + 2 * d88::kSectorHeaderSize + 256 + 44));
  EXPECT_TRUE(std::equal(read.begin(), read.end(), d88.begin()));
}

}  // namespace
