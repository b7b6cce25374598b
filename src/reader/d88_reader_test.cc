/*
 * Exercises d88::D88Reader against D88 files built in memory by the support builders, against
 * sparse, faulty and size-unknown files, against caller streams, and against an optional corpus of
 * images on disk. Most tests go through the ReaderTest fixture: it opens bytes as a MemoryFile,
 * can select image 0, and reads into buffers prefilled with kUntouched, so any byte the reader
 * writes past the count it reports shows up as a mismatch. The calls come in the order Open,
 * SelectDisk, then sector, run, ID and record reads; the tests also check what each call returns
 * when that order is broken. Read errors are checked twice: in each call's result and in the
 * ReportedErrors list handed to the reader's constructor.
 */
#include "d88reader/d88_reader.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "reader/coding.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"
#include "support/sparse_file.h"
#include "support/test_files.h"

namespace {

using d88test::BadReadAt;
using d88test::ErrorOf;
using d88test::Image;
using d88test::SectorPattern;
using d88test::SectorRecord;
using d88test::StandardTrack;
using d88test::Track;
using Bytes = std::vector<std::uint8_t>;

// Fill byte for every destination buffer. A position still holding it after a call was not
// written, which is how the tests catch writes beyond the reported length.
constexpr std::uint8_t kUntouched = 0xEE;
// Sector data size used throughout. Records with size code 1 are read with this length; the tests
// pair code 0 with 128 bytes and code 3 with 1024.
constexpr std::int32_t kSector = 256;

// Opens a reader on `bytes` in memory; the reader tells reported_ of its
// read errors.
class ReaderTest : public testing::Test {
 protected:
  // ASSERT_TRUE in a void helper returns only from the helper. The calling test goes on after a
  // failed Open and then fails on its own checks.
  void OpenBytes(const Bytes& bytes) {
    ASSERT_TRUE(reader_.Open(std::make_unique<d88::MemoryFile>(bytes)));
  }
  void OpenImage(const Image& image) { OpenBytes(image.Build()); }
  // Selects image 0, since every read is answered from the selected image only.
  void OpenSelected(const Image& image) {
    OpenImage(image);
    ASSERT_TRUE(reader_.SelectDisk(0));
  }

  // Reads (track, c, h, r, n) into a buffer of `size` untouched bytes.
  Bytes Read(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
             std::int32_t maxLength, std::int32_t* result, std::int32_t size = 2048) {
    // The whole buffer, not just the reported prefix, goes back to the caller, so tests can
    // compare it entirely. The call's error is dropped; only the byte count reaches `result`.
    Bytes dest(static_cast<std::size_t>(size), kUntouched);
    *result = reader_.ReadSector(track, c, h, r, n, dest.data(), maxLength).bytes;
    return dest;
  }

  // Declared before reader_, so it is constructed first and destroyed last. The reader holds a
  // pointer to it for its whole life.
  d88test::ReportedErrors reported_;
  d88::D88Reader reader_{&reported_};
};

Bytes Untouched(std::size_t size) { return Bytes(size, kUntouched); }

// Takes `a` by value so it can append in place and return the result.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record with an ID nothing asks for and no data.
SectorRecord Filler(std::uint16_t count) {
  // With no data, only the record's header takes room in the file. This keeps a track of tens of
  // thousands of fillers small.
  SectorRecord record;
  record.c = 0xFF;
  record.count = count;
  return record;
}

// The ID's C, H and N stay at the record's defaults; the tests find these records with C 0, H 0, N
// 1. The data is always keyed to track 0, whichever track the record is put on.
SectorRecord Sector(std::uint8_t r, std::uint16_t count, int dataSize = kSector) {
  SectorRecord record;
  record.r = r;
  record.count = count;
  record.data = SectorPattern(0, r, dataSize);
  return record;
}

// --- Opening and indexing ---------------------------------------------------

TEST_F(ReaderTest, IndexesChainedImages) {
  // Three chained images with 2, 1 and 3 tracks. The last track of each must read its own pattern,
  // and the next track must read nothing, so no image borrows another's tracks. For the third
  // image, last is 2, giving C 1 and H 0; track 3 (C 1, H 1) reads 0 bytes.
  Image a = d88test::StandardImage(2);
  Image b = d88test::StandardImage(1);
  Image c = d88test::StandardImage(3);
  a.name = "FIRST";
  b.name = "SECOND";
  c.name = "THIRD";
  // Only the middle image gets a media type, to show the value comes from each image's own header.
  b.mediaType = 0x20;
  OpenBytes(d88test::BuildFile({a, b, c}));

  ASSERT_EQ(reader_.GetDiskCount(), 3);
  const struct {
    const char* name;
    std::int32_t mediaType;
    std::int32_t tracks;
  } expected[] = {{"FIRST", 0, 2}, {"SECOND", 0x20, 1}, {"THIRD", 0, 3}};
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(reader_.SelectDisk(i));
    EXPECT_STREQ(reader_.GetDiskName(), expected[i].name);
    EXPECT_EQ(reader_.GetMediaType(), expected[i].mediaType);
    std::int32_t got = 0;
    const std::int32_t last = expected[i].tracks - 1;
    const Bytes dest = Read(last, last >> 1, last & 1, 16, 1, kSector, &got, kSector);
    EXPECT_EQ(got, kSector);
    EXPECT_EQ(dest, SectorPattern(last, 16, kSector));
    Read(last + 1, (last + 1) >> 1, (last + 1) & 1, 1, 1, kSector, &got);
    EXPECT_EQ(got, 0);
  }
}

// A disk size of 0 makes the next image start where this one does. Indexing keeps finding the same
// header until it reaches the kMaxDisks cap.
TEST_F(ReaderTest, DiskSizeZeroIndexesSixtyFourCopiesOfTheFirstImage) {
  Image image = d88test::StandardImage(1);
  image.diskSize = 0;
  image.name = "LOOP";
  OpenImage(image);
  // The cap is reached without error, and the last slot names the same image.
  EXPECT_EQ(reader_.GetDiskCount(), d88::kMaxDisks);
  ASSERT_TRUE(reader_.SelectDisk(d88::kMaxDisks - 1));
  EXPECT_STREQ(reader_.GetDiskName(), "LOOP");
}

// Sizes 0, 1 and one byte short of a header must all index nothing and refuse selection.
TEST_F(ReaderTest, FilesWithoutAWholeHeaderHoldNoImage) {
  const Bytes full = d88test::StandardImage(1).Build();
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{d88::kHeaderSize - 1}}) {
    SCOPED_TRACE(size);
    OpenBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(reader_.GetDiskCount(), 0);
    EXPECT_FALSE(reader_.SelectDisk(0));
  }
  // A header and nothing else is an image, even though its tracks are gone.
  OpenBytes(Bytes(full.begin(), full.begin() + d88::kHeaderSize));
  EXPECT_EQ(reader_.GetDiskCount(), 1);
  EXPECT_TRUE(reader_.SelectDisk(0));
}

// The next image's offset is the current offset plus its disk size. Case one gives firstSize -
// (firstSize + 1) = -1, below zero. Case two gives firstSize + 0x7FFFFFFF, which passes the int32
// range. Both stop after two images. Case three gives exactly 0, so the chain returns to the first
// image and repeats up to kMaxDisks.
TEST_F(ReaderTest, ChainLeavingTheSignedRangeEndsIndexing) {
  const Image first = d88test::StandardImage(1);
  const auto firstSize = static_cast<std::int32_t>(first.Build().size());
  const struct {
    const char* what;
    std::int32_t secondSize;
    std::int32_t disks;
  } cases[] = {
      {"next image below offset 0", -(firstSize + 1), 2},
      {"next image above 2^31 - 1", 0x7FFFFFFF, 2},
      {"back to offset 0 is still in range", -firstSize, d88::kMaxDisks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image second = first;
    second.diskSize = c.secondSize;
    // The third image in the bytes is only reached by the chain in the last case; in the others
    // the chain ends before it.
    OpenBytes(d88test::BuildFile({first, second, first}));
    EXPECT_EQ(reader_.GetDiskCount(), c.disks);
    ASSERT_TRUE(reader_.SelectDisk(1));
    std::int32_t got = -1;
    Read(0, 0, 0, 1, 1, kSector, &got);
    // A negative size puts every track entry above it: nothing reads.
    EXPECT_EQ(got, c.secondSize < 0 ? 0 : kSector);
  }
}

// Image 0 and image 1 are 1 GiB each, so image 2 would start at 2^31, one
// past the reach of the reader's offsets: what the file holds there is said,
// and only a whole header counts as an image, as everywhere.
TEST_F(ReaderTest, ImagesPastTheReachOfItsOffsetsAreSaid) {
  // kThird is 2^31, the offset of a third image after two 1 GiB images. A header there is reported
  // through GetUnreadImagesOffset; anything less than a whole header gives -1.
  constexpr std::int32_t kGiB = 1 << 30;
  constexpr std::int64_t kThird = std::int64_t{2} * kGiB;
  // A file whose size only reading shows.
  class SizeUnknown : public d88test::SparseFile {
   public:
    using SparseFile::SparseFile;
    // -1 stands for an unknown size, so the reader must find out by reading whether a whole header
    // exists at 2 GiB.
    std::int64_t Size() const override { return -1; }
  };
  Image first = d88test::StandardImage(1);
  first.diskSize = kGiB;
  Image second = first;
  second.name = "SECOND";
  // The bytes of an image with no tracks, used as the would-be third header.
  const Bytes header(Image().Build());
  const struct {
    const char* what;
    std::int64_t size;
    bool sizeKnown;
    std::int32_t disks;
    std::int64_t unread;
  } cases[] = {
      {"a header at 2 GiB", kThird + d88::kHeaderSize, true, 2, kThird},
      {"the same, the size unknown", kThird + d88::kHeaderSize, false, 2, kThird},
      {"a header at 2 GiB with more after it", kThird + kGiB, true, 2, kThird},
      {"a byte short of a header at 2 GiB", kThird + d88::kHeaderSize - 1, true, 2, -1},
      {"the same, the size unknown", kThird + d88::kHeaderSize - 1, false, 2, -1},
      {"nothing at 2 GiB", kThird, true, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file claims c.size bytes; only the parts put below hold image data.
    std::unique_ptr<d88test::SparseFile> file = c.sizeKnown
                                                    ? std::make_unique<d88test::SparseFile>(c.size)
                                                    : std::make_unique<SizeUnknown>(c.size);
    file->Put(0, first.Build()).Put(kGiB, second.Build());
    // The header goes in only when the file has room for all of it.
    if (c.size >= kThird + d88::kHeaderSize) file->Put(kThird, header);
    ASSERT_TRUE(reader_.Open(std::move(file)));
    EXPECT_EQ(reader_.GetDiskCount(), c.disks);
    EXPECT_EQ(reader_.GetUnreadImagesOffset(), c.unread);
    ASSERT_TRUE(reader_.SelectDisk(1));
    EXPECT_STREQ(reader_.GetDiskName(), "SECOND");
  }
  // The next file starts afresh.
  OpenImage(first);
  // Opening an ordinary file resets the unread offset that the previous file set.
  EXPECT_EQ(reader_.GetUnreadImagesOffset(), -1);
  // A chain that leaves the range below offset 0 has no further image.
  Image back = first;
  // kGiB + (-kGiB - 1) = -1, so the chain leaves the range downward. The header really sitting at
  // 2 GiB must then not be reported.
  back.diskSize = -kGiB - 1;
  auto below = std::make_unique<d88test::SparseFile>(kThird + d88::kHeaderSize);
  below->Put(0, first.Build()).Put(kGiB, back.Build()).Put(kThird, header);
  ASSERT_TRUE(reader_.Open(std::move(below)));
  EXPECT_EQ(reader_.GetDiskCount(), 2);
  EXPECT_EQ(reader_.GetUnreadImagesOffset(), -1);
}

// Opening a second file on a reader that already holds a selected image.
TEST_F(ReaderTest, OpenOnAnOpenReaderReplacesFileAndSelection) {
  Image one = d88test::StandardImage(1);
  one.name = "ONE";
  OpenSelected(one);

  Image other = d88test::StandardImage(2);
  Image second = other;
  second.name = "TWO";
  ASSERT_TRUE(reader_.Open(std::make_unique<d88::MemoryFile>(d88test::BuildFile({other, second}))));
  EXPECT_EQ(reader_.GetDiskCount(), 2);
  // The earlier selection does not carry over to the new file.
  std::int32_t got = -1;
  // No SelectDisk has followed the new Open, so the read finds no selected image and returns 0.
  Read(0, 0, 0, 1, 1, kSector, &got);
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(reader_.SelectDisk(1));
  EXPECT_STREQ(reader_.GetDiskName(), "TWO");
}

// Close and Open(nullptr) close the file and forget all of it: its images,
// the selection, and what was said of it.
TEST_F(ReaderTest, CloseLeavesNoFile) {
  // No D88 file, its header whole: an image to select, and a problem to
  // forget.
  const Bytes text(d88::kHeaderSize, 'x');
  // The two ways to close, run on the same reader in turn. Each starts from a fresh OpenBytes that
  // has a format problem and a selection.
  const struct {
    const char* what;
    std::function<void(d88::D88Reader&)> close;
  } cases[] = {
      {"Close", [](d88::D88Reader& reader) { reader.Close(); }},
      {"Open(nullptr)", [](d88::D88Reader& reader) { EXPECT_TRUE(reader.Open(nullptr)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenBytes(text);
    ASSERT_TRUE(reader_.GetFormatProblem());
    ASSERT_TRUE(reader_.SelectDisk(0));
    // After closing, every getter must give its empty-reader value: 0 images, media type -1, size
    // 0 and an empty name.
    c.close(reader_);
    EXPECT_EQ(reader_.GetDiskCount(), 0);
    EXPECT_EQ(reader_.GetMediaType(), -1);
    EXPECT_EQ(reader_.GetDiskSize(), 0);
    EXPECT_STREQ(reader_.GetDiskName(), "");
    EXPECT_FALSE(reader_.GetFormatProblem());
    EXPECT_FALSE(reader_.GetOpenError());
    std::int32_t got = -1;
    Read(0, 0, 0, 1, 1, kSector, &got);
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(reader_.SelectDisk(0));
    c.close(reader_);  // closing twice is harmless
    EXPECT_EQ(reader_.GetDiskCount(), 0);
  }
}

// A reader built without a reporter and never opened. Each call must return its empty value: 0
// bytes, status -1, a failed selection carrying no error, and no record.
TEST(ReaderWithoutFileTest, EverythingFailsQuietly) {
  d88::D88Reader reader;
  EXPECT_EQ(reader.GetDiskCount(), 0);
  EXPECT_EQ(reader.GetMediaType(), -1);
  EXPECT_STREQ(reader.GetDiskName(), "");
  EXPECT_FALSE(reader.GetOpenError());
  EXPECT_FALSE(reader.GetIndexError());
  EXPECT_FALSE(reader.GetStreamProblem());
  // ReadOutcome converts to false on failure and carries an error that is separately false here.
  const d88::ReadOutcome selected = reader.SelectDisk(0);
  EXPECT_FALSE(selected);
  EXPECT_FALSE(selected.error);
  std::uint8_t dest[kSector];
  EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, dest, kSector).bytes, 0);
  EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, dest, kSector).bytes, 0);
  EXPECT_EQ(reader.ReadSectorIds(0, dest, kSector).bytes, 0);
  EXPECT_EQ(reader.GetSectorStatus(0, 0, 0, 1, 1).status, -1);
  d88::TrackRecord record;
  EXPECT_FALSE(reader.ReadTrackRecord(0, 0, record));
}

// Why an Open failed, with the system's error, and a reader left without a
// file.
TEST(OpenErrorTest, SaysWhyAndLeavesNoFile) {
  using Code = d88::OpenError::Code;
  // Each case starts from a reader with an open, selected image. A failing Open must therefore
  // also drop the earlier file and selection. The codes expected are kCannotOpen with the system's
  // errno for paths, kNoFile with no errno for null pointers, and kScratchFile naming the folder
  // when a stream's copy cannot be made.
  const d88test::ScratchDir dir;
  const std::string missing = (dir / "missing").string();
  const struct {
    const char* what;
    std::function<bool(d88::D88Reader&)> open;
    Code code;
    int number;          // errno value of the system's error; 0: none
    std::string folder;  // of a stream's copy
  } cases[] = {
      {"no such file",
       [&](d88::D88Reader& r) { return r.Open((dir / "missing.d88").string().c_str()); },
       Code::kCannotOpen, ENOENT, ""},
#ifdef _WIN32
      // A folder does not open as a file on Windows.
      {"a folder", [&](d88::D88Reader& r) { return r.Open(dir.path().string().c_str()); },
       Code::kCannotOpen, EACCES, ""},
#else
      {"a directory", [&](d88::D88Reader& r) { return r.Open(dir.path().string().c_str()); },
       Code::kCannotOpen, EISDIR, ""},
#endif
      {"a null file",
       [](d88::D88Reader& r) { return r.Open(std::unique_ptr<d88::RandomAccessFile>()); },
       Code::kNoFile, 0, ""},
      {"a null stream",
       [](d88::D88Reader& r) { return r.Open(std::unique_ptr<d88::SequentialFile>()); },
       Code::kNoFile, 0, ""},
#ifndef _WIN32
      {"a stream whose copy cannot be made",
       [&](d88::D88Reader& r) {
         // Points TMPDIR at a folder that does not exist, only for the duration of this lambda.
         // The temporary copy that a stream is read through then cannot be created there.
         const d88test::ScopedVariable tmpdir("TMPDIR", missing);
         return r.Open(std::make_unique<d88::MemoryStream>(d88test::StandardImage(1).Build()));
       },
       Code::kScratchFile, ENOENT, missing},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d88test::ReportedErrors reported;
    d88::D88Reader reader(&reported);
    // A successful Open first, so the failure has a file and a selection to remove.
    ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(d88test::StandardImage(1).Build())));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_FALSE(c.open(reader));
    const d88::OpenError& error = reader.GetOpenError();
    EXPECT_TRUE(error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.system.number, c.number);
    // The system part converts to true exactly when it holds a nonzero errno.
    EXPECT_EQ(static_cast<bool>(error.system), c.number != 0);
    EXPECT_EQ(error.folder, c.folder);
    EXPECT_EQ(reader.GetDiskCount(), 0);
    EXPECT_FALSE(reader.SelectDisk(0));
    std::uint8_t dest[kSector];
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, dest, kSector).bytes, 0);
    // An open failure is no read error.
    EXPECT_TRUE(reported.errors.empty());
    // An Open failure is kept apart from the index error as well.
    EXPECT_FALSE(reader.GetIndexError());
    // The next Open that succeeds has nothing to say.
    ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(d88test::StandardImage(1).Build())));
    // A successful Open clears both the error and the folder it named.
    EXPECT_FALSE(reader.GetOpenError());
    EXPECT_EQ(reader.GetOpenError().folder, "");
  }
}

// --- Selecting --------------------------------------------------------------

TEST_F(ReaderTest, NameKeepsAtMostSixteenCharacters) {
  // Cases: a field of 17 characters keeps the first 16; a NUL inside the field ends the name
  // there; an empty field gives an empty name.
  const struct {
    std::string field;
    const char* name;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},  // 17 characters, no NUL
      {"SHORT", "SHORT"},
      {std::string("AB\0CD", 5), "AB"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Image image = d88test::StandardImage(1);
    image.name = c.field;
    OpenSelected(image);
    EXPECT_STREQ(reader_.GetDiskName(), c.name);
  }
}

// Each round first selects image 0, so a failed selection must clear an existing selection, not
// just leave an empty one.
TEST_F(ReaderTest, FailedSelectionDeselects) {
  Image image = d88test::StandardImage(1);
  image.name = "DISK";
  image.mediaType = 0x20;
  OpenImage(image);
  // One past the only image, negative, the kMaxDisks value 64, and the largest int32 all fail.
  for (const std::int32_t index : {1, -1, 64, 0x7FFFFFFF}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(reader_.SelectDisk(0));
    EXPECT_FALSE(reader_.SelectDisk(index));
    EXPECT_STREQ(reader_.GetDiskName(), "");
    EXPECT_EQ(reader_.GetMediaType(), -1);
    std::int32_t got = -1;
    Read(0, 0, 0, 1, 1, kSector, &got);
    EXPECT_EQ(got, 0);
  }
}

// --- Track table entries -----------------------------------------------------

TEST_F(ReaderTest, TrackEntryBounds) {
  // A one-track image whose table entry and disk size are varied. The cases show the rule: an
  // entry counts when it is positive and no larger than the disk size. With the disk size equal to
  // the track's own offset, the sector still reads although its bytes lie past that size, so the
  // disk size limits table entries and not reads.
  Image image;
  image.SetTrack(0, StandardTrack(0, 1));
  // The offset where the builder placed track 0. The disk-size cases are set relative to it.
  const std::int32_t offset = image.TrackOffset(0);
  const std::int32_t size = static_cast<std::int32_t>(image.Build().size());
  const struct {
    const char* what;
    std::optional<std::int32_t> entry;  // default: where the track is
    std::int32_t diskSize;
    bool found;
  } cases[] = {
      {"entry inside the image", {}, size, true},
      {"entry equal to the disk size", {}, offset, true},
      {"entry one above the disk size", {}, offset - 1, false},
      {"entry 0 is absent", 0, size, false},
      {"negative entry is absent", -16, size, false},
      {"top bit set is absent", static_cast<std::int32_t>(0x80000000u), size, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image probe = image;
    // An empty optional keeps the builder's real entry; a value overwrites it.
    probe.trackEntries[0] = c.entry;
    probe.diskSize = c.diskSize;
    OpenSelected(probe);
    std::int32_t got = -1;
    const Bytes dest = Read(0, 0, 0, 1, 1, kSector, &got, kSector);
    EXPECT_EQ(got, c.found ? kSector : 0);
    EXPECT_EQ(dest, c.found ? SectorPattern(0, 1, kSector) : Untouched(kSector));
    std::uint8_t ids[16];
    // One sector on the track gives one 4-byte ID.
    EXPECT_EQ(reader_.ReadSectorIds(0, ids, sizeof ids).bytes, c.found ? 4 : 0);
  }
}

// Track indexes outside the table must read nothing and leave the buffer untouched. kTrackCount is
// one past the table's last entry; INT32_MIN and INT32_MAX test the extremes.
TEST_F(ReaderTest, TrackIndexOutsideTheTable) {
  OpenSelected(d88test::StandardImage(1));
  for (const std::int32_t track :
       {-1, d88::kTrackCount, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u)}) {
    std::int32_t got = -1;
    EXPECT_EQ(Read(track, 0, 0, 1, 1, kSector, &got), Untouched(2048));
    EXPECT_EQ(got, 0);
    std::uint8_t ids[16];
    EXPECT_EQ(reader_.ReadSectorIds(track, ids, 16).bytes, 0);
  }
}

// --- Reading one sector -----------------------------------------------------

TEST_F(ReaderTest, ReadSectorMatchesAllFourIdBytes) {
  // StandardImage gives track t the ID C = t >> 1 and H = t & 1, R 1 to 16, N 1. All four ID bytes
  // must match: track 3 asked with C 0 fails even though R 8 exists there.
  Image image = d88test::StandardImage(4);
  OpenSelected(image);
  // The out-of-range cases would alias if cut to a byte. C 256 and -256 would become 0, H -255
  // would become 1, and R 257 or N 257 would become 1. Each must still miss.
  const struct {
    std::int32_t track, c, h, r, n;
    bool found;
  } cases[] = {
      {0, 0, 0, 1, 1, true},
      {0, 0, 0, 16, 1, true},
      {3, 1, 1, 8, 1, true},
      {0, 0, 0, 17, 1, false},
      {0, 1, 0, 1, 1, false},
      {0, 0, 1, 1, 1, false},
      {0, 0, 0, 1, 2, false},
      {0, 0, 0, 0, 1, false},
      {3, 0, 0, 8, 1, false},
      // Out of a byte's range: must not wrap onto 0 or 1.
      {0, 256, 0, 1, 1, false},
      {0, 0, 0, 257, 1, false},
      {0, 0, 0, 1, 257, false},
      {0, -256, 0, 1, 1, false},
      {0, 0, -255, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.track << " " << c.c << " " << c.h << " " << c.r << " " << c.n);
    std::int32_t got = -1;
    const Bytes dest = Read(c.track, c.c, c.h, c.r, c.n, kSector, &got, kSector);
    EXPECT_EQ(got, c.found ? kSector : 0);
    EXPECT_EQ(dest, c.found ? SectorPattern(c.track, c.r, kSector) : Untouched(kSector));
  }
}

// R 1 holds 256 bytes and R 2 holds 128. The result is the smaller of the two lengths, and zero or
// negative lengths give 0. Example: R 2 with maxLength 256 yields 128.
TEST_F(ReaderTest, ReadSectorLengthIsTheSmallerOfDataSizeAndMaxLength) {
  Track track;
  track.records = {Sector(1, 2, 256), Sector(2, 2, 128)};
  OpenSelected(Image().SetTrack(0, track));
  const struct {
    std::int32_t r, maxLength, expected;
  } cases[] = {{1, 100, 100}, {1, 256, 256}, {1, 1000, 256}, {2, 256, 128}, {1, 0, 0}, {1, -5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " maxLength " << c.maxLength);
    std::int32_t got = -1;
    const Bytes dest = Read(0, 0, 0, c.r, 1, c.maxLength, &got, 1024);
    ASSERT_EQ(got, c.expected);
    Bytes expected = SectorPattern(0, c.r, c.r == 1 ? 256 : 128);
    // The expectation is the pattern cut to the returned length, then padded back to the buffer
    // size with untouched bytes.
    expected.resize(static_cast<std::size_t>(c.expected));
    expected.resize(1024, kUntouched);
    EXPECT_EQ(dest, expected);
  }
}

// Two records share R 1; the later one holds 0x55 bytes. The read must return the earlier record's
// pattern.
TEST_F(ReaderTest, FirstMatchingRecordWins) {
  Track track;
  SectorRecord twin = Sector(1, 3);
  twin.data = Bytes(kSector, 0x55);
  track.records = {Sector(2, 3), Sector(1, 3), twin};
  OpenSelected(Image().SetTrack(0, track));
  std::int32_t got = 0;
  EXPECT_EQ(Read(0, 0, 0, 1, 1, kSector, &got, kSector), SectorPattern(0, 1, kSector));
}

// Every way the walk along a track ends, with the record it must not reach.
TEST_F(ReaderTest, WalkEnds) {
  // The cases bear out one rule: the record at position p is matched only while p is below its own
  // count and below every earlier count. Example: counts {5, 2, 5, 5} with R 3 at position 2 fails
  // because 2 is not below 2. Counts {1, 4, 4, 4} stop at position 1 despite the larger counts
  // later, and a count of 0 ends the walk at that record.
  const struct {
    const char* what;
    std::vector<std::uint16_t> counts;  // one record each, R = position + 1
    std::int32_t wanted;                // R asked for
    bool found;
  } cases[] = {
      {"count 0 on the first record", {0, 3, 3}, 1, false},
      {"count 0 later", {3, 0, 3}, 3, false},
      {"last of count records", {3, 3, 3}, 3, true},
      {"absent after exactly count records", {3, 3, 3, 3}, 4, false},
      {"single record", {1, 1}, 2, false},
      {"a smaller count further on ends earlier", {5, 2, 5, 5}, 3, false},
      {"a count below the position ends at once", {5, 5, 5, 1, 5}, 5, false},
      {"a larger count further on goes on", {1 + 0, 4, 4, 4}, 2, false},
      {"count grows before the end", {2, 5, 5, 5}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Track track;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      track.records.push_back(Sector(static_cast<std::uint8_t>(i + 1), c.counts[i]));
    }
    OpenSelected(Image().SetTrack(0, track));
    std::int32_t got = -1;
    // A buffer of exactly one sector, so writes beyond it would be caught only by the reported
    // count.
    const Bytes dest = Read(0, 0, 0, c.wanted, 1, kSector, &got, kSector);
    EXPECT_EQ(got, c.found ? kSector : 0);
    if (!c.found) {
      EXPECT_EQ(dest, Untouched(kSector));
    }
  }
}

// 65,534 fillers put R 1 at position 65,534 and R 2 at position 65,535. With every count at
// 0xFFFF, position 65,534 is below the count and is read. Position 65,535 is not below it, so R 2
// stays out of reach.
TEST_F(ReaderTest, LongestTrackIsWalkedToItsLastRecord) {
  Track track;
  track.records.assign(0xFFFF - 1, Filler(0xFFFF));
  track.records.push_back(Sector(1, 0xFFFF));
  track.records.push_back(Sector(2, 0xFFFF));  // record 65536: never reached
  OpenSelected(Image().SetTrack(0, track));
  std::int32_t got = -1;
  EXPECT_EQ(Read(0, 0, 0, 1, 1, kSector, &got, kSector), SectorPattern(0, 1, kSector));
  Read(0, 0, 0, 2, 1, kSector, &got);
  EXPECT_EQ(got, 0);
}

// Reads look up what earlier reads of the track walked: whatever was read
// before, a read finds what a walk from the first record finds.
TEST_F(ReaderTest, EarlierReadsDoNotChangeWhatAReadFinds) {
  // For each track layout, the result of reading R alone on a fresh reader is the reference.
  // Reading any other R first on the same reader must not change what R then yields.
  SectorRecord twin = Sector(2, 6);
  twin.data = Bytes(kSector, 0x55);
  SectorRecord big = Sector(4, 6, 40000);  // fetched after a large skip
  const struct {
    const char* what;
    std::vector<SectorRecord> records;
    std::size_t cut = 0;  // bytes cut off the file's end
  } cases[] = {
      {"twins", {Sector(1, 6), Sector(2, 6), Sector(3, 6), twin, Sector(5, 6), Sector(6, 6)}},
      {"large data", {Sector(1, 3), big, Sector(5, 3)}},
      {"count 0 ends the walk", {Sector(1, 4), Sector(2, 4), Sector(3, 0), Sector(4, 4)}},
      {"a smaller count ends it early", {Sector(1, 5), Sector(2, 2), Sector(3, 5)}},
      {"the file ends inside a record", {Sector(1, 3), Sector(2, 3), Sector(3, 3, 100)}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Track track;
    track.records = c.records;
    Image image;
    image.SetTrack(0, track);
    Bytes bytes = image.Build();
    // In the last case the cut of 50 bytes lands inside the 100 data bytes of R 3.
    bytes.resize(bytes.size() - c.cut);
    // The outcome of reading R on its own, for every R the track might hold.
    std::vector<Bytes> alone;
    // R 1 to 7 covers every R on these tracks plus one that is absent.
    for (std::int32_t r = 1; r <= 7; ++r) {
      OpenBytes(bytes);
      ASSERT_TRUE(reader_.SelectDisk(0));
      std::int32_t got = -1;
      Bytes dest = Read(0, 0, 0, r, 1, kSector, &got, kSector);
      // Appending the count folds the returned length into the comparison along with the bytes.
      dest.push_back(static_cast<std::uint8_t>(got));
      alone.push_back(dest);
    }
    // The same after first reading `before`, on one reader.
    for (std::int32_t before = 1; before <= 7; ++before) {
      for (std::int32_t r = 1; r <= 7; ++r) {
        SCOPED_TRACE(testing::Message() << "R " << r << " after R " << before);
        // Reopened for every pair, so nothing from an earlier pair is carried over.
        OpenBytes(bytes);
        ASSERT_TRUE(reader_.SelectDisk(0));
        std::int32_t got = -1;
        Read(0, 0, 0, before, 1, kSector, &got, kSector);
        Bytes dest = Read(0, 0, 0, r, 1, kSector, &got, kSector);
        dest.push_back(static_cast<std::uint8_t>(got));
        EXPECT_EQ(dest, alone[static_cast<std::size_t>(r - 1)]);
      }
    }
  }
}

// Two images of the same shape; every sector of the second is 0x77. Alternating images 0, 1, 0 and
// tracks 0, 1, 0 checks that nothing read for one image or track is answered for another.
TEST_F(ReaderTest, ImagesAndTracksDoNotShareWhatTheyDoNotShare) {
  Image first = d88test::StandardImage(2);
  Image second = d88test::StandardImage(2);
  // The tracks are reached through a dereference, and each record's data is replaced in place.
  for (Track* track : {&*second.tracks[0], &*second.tracks[1]}) {
    for (SectorRecord& record : track->records) record.data.assign(kSector, 0x77);
  }
  OpenBytes(d88test::BuildFile({first, second}));
  std::int32_t got = -1;
  // Image 0 must keep its patterns even after image 1 has been read.
  for (const std::int32_t disk : {0, 1, 0}) {
    SCOPED_TRACE(disk);
    ASSERT_TRUE(reader_.SelectDisk(disk));
    for (const std::int32_t track : {0, 1, 0}) {
      const Bytes expected = disk == 0 ? SectorPattern(track, 3, kSector) : Bytes(kSector, 0x77);
      EXPECT_EQ(Read(track, 0, track, 3, 1, kSector, &got, kSector), expected);
    }
  }
}

// A walk stops at the sector it looks for, so bytes past it are never read,
// and a read error is no end of the track: the next read that needs the
// bytes meets it again.
TEST_F(ReaderTest, WalksReadNoFurtherThanTheSectorAndForgetNoError) {
  // The bad byte is the first byte of the third record's header. Reading R 2 must not touch it. R
  // 3 and R 4 both have to pass it, so each reports the error again. R 1 still reads afterward.
  Track track;
  track.records = {Sector(1, 3), Sector(2, 3), Sector(3, 3)};
  Image image;
  image.SetTrack(0, track);
  // Offset of the third record: the track's start plus two headers and two 256-byte data blocks.
  const std::int64_t third = image.TrackOffset(0) + 2 * (d88::kSectorHeaderSize + kSector);
  d88test::Faults faults;
  faults.badFrom = third;
  faults.badTo = third + 1;
  faults.longestRead = 512;  // keeps the bad byte out of the reads before it
  ASSERT_TRUE(reader_.Open(std::make_unique<d88test::FaultyFile>(image.Build(), faults)));
  ASSERT_TRUE(reader_.SelectDisk(0));
  std::int32_t got = -1;
  // Found at the second record, before the bad byte, so nothing is reported.
  EXPECT_EQ(Read(0, 0, 0, 2, 1, kSector, &got, kSector), SectorPattern(0, 2, kSector));
  EXPECT_EQ(reported_.errors.size(), 0u);
  Read(0, 0, 0, 3, 1, kSector, &got, kSector);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(reported_.errors.size(), 1u);
  EXPECT_EQ(ErrorOf(reported_.errors[0]), BadReadAt(third));
  // A second walk past the same byte reports again, so the first failure was not taken as the
  // track's end.
  Read(0, 0, 0, 4, 1, kSector, &got, kSector);
  EXPECT_EQ(reported_.errors.size(), 2u);
  EXPECT_EQ(Read(0, 0, 0, 1, 1, kSector, &got, kSector), SectorPattern(0, 1, kSector));
}

// The file is cut at points inside the second record. The read yields as many of its data bytes as
// the file still holds.
TEST_F(ReaderTest, EndOfFileInsideARecord) {
  Track track;
  track.records = {Sector(1, 2), Sector(2, 2)};
  Image image;
  image.SetTrack(0, track);
  const Bytes full = image.Build();
  // Offset of the second record's header: the track start plus one header and one sector of data.
  const std::size_t second =
      static_cast<std::size_t>(image.TrackOffset(0)) + d88::kSectorHeaderSize + kSector;
  const struct {
    const char* what;
    std::size_t cut;  // bytes kept of the file
    std::int32_t expected;
  } cases[] = {
      {"inside the header", second + 15, 0},
      {"after the header", second + d88::kSectorHeaderSize, 0},
      {"inside the data", second + d88::kSectorHeaderSize + 100, 100},
      {"one byte short", full.size() - 1, kSector - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A header cut short yields nothing. Exactly the header yields 0 data bytes. 100 bytes of data
    // yield 100, and one byte short yields 255.
    OpenBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.cut)));
    ASSERT_TRUE(reader_.SelectDisk(0));
    std::int32_t got = -1;
    const Bytes dest = Read(0, 0, 0, 2, 1, kSector, &got, kSector);
    ASSERT_EQ(got, c.expected);
    Bytes expected = SectorPattern(0, 2, kSector);
    std::fill(expected.begin() + c.expected, expected.end(), kUntouched);
    EXPECT_EQ(dest, expected);
  }
  // The end of the file is no read error.
  EXPECT_TRUE(reported_.errors.empty());
}

// --- Runs -------------------------------------------------------------------

// Without a range, runs step over R 1..16 of each track.
TEST_F(ReaderTest, RunsStepBySectorRange) {
  // Runs step R through the range. After the range's last R they move to the next track at the
  // range's first R, going from head 0 to head 1 and then to the next cylinder. Example: range
  // 1..9 from track 2, R 8, for 1024 bytes reads (2,8), (2,9), (3,1) and (3,2). With 300 bytes, R
  // 2 is read only for its first 44 bytes.
  Image image = d88test::StandardImage(8);
  OpenSelected(image);
  struct Step {
    std::int32_t track, r;
  };
  const struct {
    const char* what;
    std::optional<d88::SectorRange> range;
    std::int32_t track, r, total;
    std::vector<Step> sectors;  // whole or partial, in order
  } cases[] = {
      {"within a track", {}, 0, 3, 768, {{0, 3}, {0, 4}, {0, 5}}},
      {"head 0 to head 1", {}, 0, 15, 1024, {{0, 15}, {0, 16}, {1, 1}, {1, 2}}},
      {"head 1 to the next cylinder", {}, 5, 16, 512, {{5, 16}, {6, 1}}},
      {"range 1..16 given", d88::SectorRange{1, 16}, 0, 16, 512, {{0, 16}, {1, 1}}},
      {"range 1..9 steps after R 9",
       d88::SectorRange{1, 9},
       2,
       8,
       1024,
       {{2, 8}, {2, 9}, {3, 1}, {3, 2}}},
      {"range 3..5", d88::SectorRange{3, 5}, 0, 4, 1024, {{0, 4}, {0, 5}, {1, 3}, {1, 4}}},
      {"range of one sector", d88::SectorRange{7, 7}, 0, 7, 768, {{0, 7}, {1, 7}, {2, 7}}},
      {"part of a last sector", {}, 0, 1, 300, {{0, 1}, {0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(4096, kUntouched);
    // The starting C and H follow StandardImage's IDs for the track.
    const std::int32_t c0 = c.track >> 1;
    const std::int32_t h0 = c.track & 1;
    const d88::ReadResult got =
        c.range ? reader_.ReadSectors(c.track, c0, h0, c.r, 1, dest.data(), c.total, *c.range)
                : reader_.ReadSectors(c.track, c0, h0, c.r, 1, dest.data(), c.total);
    // Every case fits, so the whole total must be delivered without error.
    ASSERT_EQ(got.bytes, c.total);
    EXPECT_FALSE(got.error);
    Bytes expected;
    for (const Step& step : c.sectors)
      expected = Concat(expected, SectorPattern(step.track, step.r, kSector));
    expected.resize(static_cast<std::size_t>(c.total));
    expected.resize(dest.size(), kUntouched);
    EXPECT_EQ(dest, expected);
  }
}

TEST_F(ReaderTest, RunsStopAtAMissingOrShortSector) {
  Image image = d88test::StandardImage(2);
  // Track 0: R 3 missing; track 1: R 2 short.
  image.tracks[0]->records[2].r = 0x33;
  // R 2 of track 1 keeps only 100 of its 256 bytes.
  image.tracks[1]->records[1].data.resize(100);
  OpenSelected(image);
  const struct {
    const char* what;
    std::int32_t track, r, total, expected;
  } cases[] = {
      {"first sector missing", 0, 3, 512, 0},
      {"third sector missing", 0, 1, 1024, 512},
      {"a short sector is not counted", 1, 1, 1024, 256},
      {"a short sector fits a short last chunk", 1, 1, 356, 356},
      {"total 0", 0, 1, 0, 0},
      {"negative total", 0, 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(2048, kUntouched);
    // Cases: from a missing R 3, nothing. From R 1 of track 0, only R 1 and R 2, or 512 bytes. On
    // track 1 a full-length run stops before the short R 2 (256 bytes), but a total of 356 needs
    // only 100 bytes of R 2 and gets them all.
    EXPECT_EQ(
        reader_.ReadSectors(c.track, c.track >> 1, c.track & 1, c.r, 1, dest.data(), c.total).bytes,
        c.expected);
  }
}

// Track 0 holds four 128-byte sectors and track 1 two 1024-byte sectors; runs of each size code
// read whole.
TEST_F(ReaderTest, RunsWithAnySizeCode) {
  Image image;
  image.SetTrack(0, StandardTrack(0, 4, 0));  // 128-byte sectors
  image.SetTrack(1, StandardTrack(1, 2, 3));  // 1024-byte sectors
  OpenSelected(image);
  Bytes dest(4096, kUntouched);
  // Four sectors of 128 bytes give 512.
  EXPECT_EQ(reader_.ReadSectors(0, 0, 0, 1, 0, dest.data(), 512).bytes, 512);
  EXPECT_EQ(reader_.ReadSectors(1, 0, 1, 1, 3, dest.data(), 2048).bytes, 2048);
  // Size codes whose sectors would not fit 32 bits, or are no byte at all.
  for (const std::int32_t n : {23, 24, 31, 32, 255, 256, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(n);
    // Track 0's sectors have N 0. Size code 256 would become 0 if cut to a byte, and -1 would
    // become 255, so all of these codes must give an empty run rather than a match.
    EXPECT_EQ(reader_.ReadSectors(0, 0, 0, 1, n, dest.data(), 4096).bytes, 0);
  }
}

// --- Sector ID lists ----------------------------------------------------------

TEST_F(ReaderTest, ReadSectorIdsListsStoredOrder) {
  // Swapping the first and sixth records shows the list follows the order records are stored in,
  // not R.
  Image image;
  Track track = StandardTrack(3, 16);
  std::swap(track.records[0], track.records[5]);
  image.SetTrack(3, track);
  OpenSelected(image);
  Bytes all;
  for (const SectorRecord& record : track.records)
    all = Concat(all, {record.c, record.h, record.r, record.n});

  // The expected count is the length rounded down to whole 4-byte IDs, between 0 and 64. Examples:
  // 43 gives 40, 3 gives 0, -4 gives 0 and 100 gives 64.
  for (const std::int32_t length : {64, 100, 40, 43, 4, 3, 0, -4}) {
    SCOPED_TRACE(length);
    Bytes ids(128, kUntouched);
    const std::int32_t expected = std::clamp(length / 4 * 4, 0, 64);
    ASSERT_EQ(reader_.ReadSectorIds(3, ids.data(), length).bytes, expected);
    Bytes want(all.begin(), all.begin() + expected);
    want.resize(ids.size(), kUntouched);
    EXPECT_EQ(ids, want);
  }
}

// Tracks that share records list them from one walk: the same list for the
// same length, a shorter one for a shorter length, and a list that a read
// error cut short is walked again.
TEST_F(ReaderTest, ReadSectorIdsOfSharedTracks) {
  // Track 1's table entry points at track 0's records, so both tracks list the same IDs.
  Image image;
  image.SetTrack(0, StandardTrack(0, 4));
  image.trackEntries[1] = image.TrackOffset(0);
  OpenSelected(image);
  // The IDs StandardTrack(0, 4) builds: C 0, H 0, R 1 to 4, N 1.
  const Bytes all = {0, 0, 1, 1, 0, 0, 2, 1, 0, 0, 3, 1, 0, 0, 4, 1};
  for (const std::int32_t track : {0, 1, 0}) {
    Bytes ids(64, kUntouched);
    ASSERT_EQ(reader_.ReadSectorIds(track, ids.data(), 64).bytes, 16);
    EXPECT_EQ(Bytes(ids.begin(), ids.begin() + 16), all);
    ASSERT_EQ(reader_.ReadSectorIds(track, ids.data(), 8).bytes, 8);
    EXPECT_EQ(Bytes(ids.begin(), ids.begin() + 8), Bytes(all.begin(), all.begin() + 8));
  }

  // Reopened with the third record's header bad. The list for track 1 stops after two IDs with the
  // error, and a second call walks again and reports again.
  const std::int64_t third = image.TrackOffset(0) + 2 * (d88::kSectorHeaderSize + kSector);
  d88test::Faults faults;
  faults.badFrom = third;
  faults.badTo = third + 1;
  faults.longestRead = 512;
  ASSERT_TRUE(reader_.Open(std::make_unique<d88test::FaultyFile>(image.Build(), faults)));
  ASSERT_TRUE(reader_.SelectDisk(0));
  Bytes ids(64, kUntouched);
  for (const std::size_t errors : {1u, 2u}) {
    const d88::ReadResult listed = reader_.ReadSectorIds(1, ids.data(), 64);
    // 8 bytes are the two IDs before the bad header.
    EXPECT_EQ(listed.bytes, 8);
    EXPECT_EQ(ErrorOf(listed.error), BadReadAt(third));
    EXPECT_EQ(reported_.errors.size(), errors);
  }
}

// Listing IDs ends differently from reading. Cases: a count of 0 never stops the list, which goes
// on until the buffer is full or the file ends. Otherwise the list stops at the smallest count
// seen so far. Counts {5, 2, 5, 5} give two IDs, 8 bytes.
TEST_F(ReaderTest, ReadSectorIdsWalkEnds) {
  const struct {
    const char* what;
    std::vector<std::uint16_t> counts;
    std::int32_t length;
    std::int32_t expected;
  } cases[] = {
      {"count 0 goes on until the buffer is full", {0, 0, 0, 0, 0}, 12, 12},
      {"count 0 goes on until the file ends", {0, 0, 0}, 400, 12},
      {"stops at position count - 1", {3, 3, 3, 3}, 400, 12},
      {"disagreeing counts stop at the first match", {5, 2, 5, 5}, 400, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Track track;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      // 8-byte data keeps each record small.
      track.records.push_back(Sector(static_cast<std::uint8_t>(i + 1), c.counts[i], 8));
    }
    OpenSelected(Image().SetTrack(0, track));
    Bytes ids(512, kUntouched);
    EXPECT_EQ(reader_.ReadSectorIds(0, ids.data(), c.length).bytes, c.expected);
  }
}

// --- Read errors ----------------------------------------------------------------

// Track 0 has three records, and the header of the third, or the header of
// image 1, goes bad once the file is open. Each call that needs those bytes
// returns the read error, and the reporter hears of it; a later call that
// does not need them returns none, and the same call again meets it again.
TEST(ReadErrorTest, ComesBackFromTheCallThatMetIt) {
  // Two images of two tracks with three sectors each. The bad byte is either the third record's
  // header in image 0 or a byte 100 into image 1's header.
  const Image image = d88test::StandardImage(2, 3);
  // Offset of track 0's third record in image 0.
  const std::int64_t thirdRecord = image.TrackOffset(0) + 2 * (d88::kSectorHeaderSize + kSector);
  // Image 1 starts where image 0's bytes end.
  const std::int64_t secondImage = static_cast<std::int64_t>(image.Build().size());
  std::uint8_t dest[4 * kSector];
  const struct {
    const char* what;
    std::int64_t bad;
    std::function<std::optional<d88::ReadError>(d88::D88Reader&)> call;
  } cases[] = {
      {"ReadSector", thirdRecord,
       [&](d88::D88Reader& r) { return r.ReadSector(0, 0, 0, 3, 1, dest, kSector).error; }},
      {"ReadSectors", thirdRecord,
       [&](d88::D88Reader& r) { return r.ReadSectors(0, 0, 0, 1, 1, dest, 3 * kSector).error; }},
      {"ReadSectorIds", thirdRecord,
       [&](d88::D88Reader& r) { return r.ReadSectorIds(0, dest, sizeof dest).error; }},
      {"GetSectorStatus", thirdRecord,
       [](d88::D88Reader& r) { return r.GetSectorStatus(0, 0, 0, 3, 1).error; }},
      {"ReadTrackRecord", thirdRecord,
       [](d88::D88Reader& r) {
         d88::TrackRecord record;
         // Record index 2 is the third record, the one whose header is bad.
         const d88::ReadOutcome read = r.ReadTrackRecord(0, 2, record);
         EXPECT_FALSE(read);
         return read.error;
       }},
      {"TrackRecordWalk", thirdRecord,
       [](d88::D88Reader& r) {
         d88::TrackRecordWalk walk(r, 0);
         for (d88::TrackRecord record; walk.Next(record);) {
         }
         // The walk yields the first two records and then stops with the error.
         EXPECT_EQ(walk.Walked(), 2);
         return walk.Error();
       }},
      {"SelectDisk", secondImage + 100,
       [](d88::D88Reader& r) {
         // Selecting image 1 reads its header, which holds the bad byte.
         const d88::ReadOutcome selected = r.SelectDisk(1);
         EXPECT_FALSE(selected);
         return selected.error;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Short reads keep what Open buffers, and the reads before the bad byte,
    // short of it.
    d88test::Faults faults;
    faults.longestRead = 512;
    // BuildFile({image, image}) chains two copies, so image 1 exists for the SelectDisk case.
    auto owned = std::make_unique<d88test::FaultyFile>(d88test::BuildFile({image, image}), faults);
    // A reference is kept before ownership moves into the reader, so the faults can be changed
    // after Open.
    d88test::FaultyFile& file = *owned;
    d88test::ReportedErrors reported;
    d88::D88Reader reader(&reported);
    ASSERT_TRUE(reader.Open(std::move(owned)));
    ASSERT_EQ(reader.GetDiskCount(), 2);
    // The faults are set only after Open, so indexing reads good bytes and both images are
    // counted.
    faults.badFrom = c.bad;
    faults.badTo = c.bad + 1;
    file.SetFaults(faults);
    ASSERT_TRUE(reader.SelectDisk(0));

    EXPECT_EQ(ErrorOf(c.call(reader)), BadReadAt(c.bad));
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(ErrorOf(reported.errors[0]), BadReadAt(c.bad));

    // Calls that do not need the bad byte must return no error and add no report.
    const d88::ReadOutcome selected = reader.SelectDisk(0);
    EXPECT_TRUE(selected);
    EXPECT_FALSE(selected.error);
    const d88::ReadResult other = reader.ReadSector(1, 0, 1, 1, 1, dest, kSector);
    EXPECT_EQ(other.bytes, kSector);
    EXPECT_FALSE(other.error);
    EXPECT_EQ(reported.errors.size(), 1u);

    // The same call meets the error again and reports it a second time; the reader does not
    // remember the earlier failure.
    EXPECT_EQ(ErrorOf(c.call(reader)), BadReadAt(c.bad));
    EXPECT_EQ(reported.errors.size(), 2u);
  }
}

// A read error that meets Open as it judges the file or indexes its images
// ends the indexing there; Open still succeeds, and says so.
TEST(ReadErrorTest, OpenSaysWhatEndedItsIndex) {
  // A bad byte in the first header leaves 0 images. One inside the third image's header keeps the
  // first two. In both cases Open succeeds, and the error is kept as the index error and reported
  // once.
  const Image image = d88test::StandardImage(2, 3);
  const std::int64_t imageSize = static_cast<std::int64_t>(image.Build().size());
  const struct {
    const char* what;
    std::int64_t bad;
    std::int32_t disks;
  } cases[] = {
      {"the first header", 100, 0},
      {"the third image's header", 2 * imageSize + 20, 2},
  };
  // Faults are set from the start here, so Open itself meets them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d88test::Faults faults;
    faults.badFrom = c.bad;
    faults.badTo = c.bad + 1;
    d88test::ReportedErrors reported;
    d88::D88Reader reader(&reported);
    ASSERT_TRUE(reader.Open(
        std::make_unique<d88test::FaultyFile>(d88test::BuildFile({image, image, image}), faults)));
    // An index error is no open error.
    EXPECT_FALSE(reader.GetOpenError());
    EXPECT_EQ(reader.GetDiskCount(), c.disks);
    // The index error holds the bad offset.
    EXPECT_EQ(ErrorOf(reader.GetIndexError()), BadReadAt(c.bad));
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(ErrorOf(reported.errors[0]), BadReadAt(c.bad));
    // It is Open's: the calls after it return none of it.
    if (c.disks > 0) {
      // The index error belongs to Open, so a later SelectDisk returns none.
      const d88::ReadOutcome selected = reader.SelectDisk(0);
      EXPECT_TRUE(selected);
      EXPECT_FALSE(selected.error);
    }
    // The next file starts afresh.
    ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(image.Build())));
    // A new successful Open clears the index error.
    EXPECT_FALSE(reader.GetIndexError());
  }
}

// --- Streams ------------------------------------------------------------------

// A caller's stream, read through a temporary copy whose size the reader
// does not know, reads as the same bytes in a file do.
TEST(StreamTest, ACallersStreamReadsAsTheFile) {
  // The stream reader and the file reader read the same bytes, and every answer of one must equal
  // the other's. The second image has 3 tracks of 9 sectors, one of them short. Only the stream
  // reader has a reporter, which must stay empty.
  Image first = d88test::StandardImage(4);
  first.name = "FIRST";
  Image second = d88test::StandardImage(3, 9);
  second.name = "SECOND";
  second.tracks[2]->records[4].data.resize(100);
  Bytes bytes = d88test::BuildFile({first, second});
  // Cut inside the last sector of the file.
  bytes.resize(bytes.size() - 50);  // ends inside the last sector
  d88test::ReportedErrors reported;
  d88::D88Reader stream(&reported);
  d88::D88Reader file;
  ASSERT_TRUE(stream.Open(std::make_unique<d88::MemoryStream>(bytes, 1000)));
  ASSERT_TRUE(file.Open(std::make_unique<d88::MemoryFile>(bytes)));
  // The stream's copy succeeded, so there is no stream problem.
  EXPECT_FALSE(stream.GetStreamProblem());
  EXPECT_EQ(stream.GetFileFormat(), file.GetFileFormat());
  EXPECT_EQ(stream.GetFormatProblem().code, file.GetFormatProblem().code);
  ASSERT_EQ(stream.GetDiskCount(), 2);
  for (std::int32_t disk = 0; disk < 2; ++disk) {
    SCOPED_TRACE(disk);
    ASSERT_TRUE(stream.SelectDisk(disk));
    ASSERT_TRUE(file.SelectDisk(disk));
    EXPECT_STREQ(stream.GetDiskName(), file.GetDiskName());
    EXPECT_EQ(stream.GetDiskSize(), file.GetDiskSize());
    // Tracks 0 to 4 include absent tracks on both images: image 0 has 4 tracks and image 1 has 3.
    for (std::int32_t track = 0; track < 5; ++track) {
      SCOPED_TRACE(track);
      Bytes fromStream(16 * kSector, kUntouched);
      Bytes fromFile(16 * kSector, kUntouched);
      const std::int32_t c = track >> 1, h = track & 1;
      EXPECT_EQ(stream.ReadSectors(track, c, h, 1, 1, fromStream.data(), 16 * kSector).bytes,
                file.ReadSectors(track, c, h, 1, 1, fromFile.data(), 16 * kSector).bytes);
      EXPECT_EQ(fromStream, fromFile);
      // The ID lists overwrite the start of the same two buffers and must also agree.
      EXPECT_EQ(stream.ReadSectorIds(track, fromStream.data(), 64).bytes,
                file.ReadSectorIds(track, fromFile.data(), 64).bytes);
      EXPECT_EQ(fromStream, fromFile);
      d88::TrackRecordWalk streamWalk(stream, track);
      d88::TrackRecordWalk fileWalk(file, track);
      d88::TrackRecord a, b;
      // Both walks must yield records in step and end together, with equal offsets and held
      // amounts.
      for (bool more = true; more;) {
        more = streamWalk.Next(a);
        ASSERT_EQ(fileWalk.Next(b), more);
        if (more) {
          EXPECT_EQ(a.offset, b.offset);
          EXPECT_EQ(a.held, b.held);
        }
      }
    }
  }
  EXPECT_TRUE(reported.errors.empty());
}

#ifndef _WIN32

// Lowers the largest file the process may write, and ignores SIGXFSZ, for
// the life of the object: a write past it fails with EFBIG.
class ScopedFileSizeLimit {
 public:
  // Only the soft limit is lowered; the hard limit is left as it was. SIGXFSZ is ignored because
  // its default action ends the process.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldAction_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // The limit is restored before the old signal action.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldAction_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_;
  void (*oldAction_)(int);
};

// A stream's copy that cannot be written (a full disk) ends the stream
// there: what was copied reads, what was not is no read error, and the
// reader says why.
TEST(StreamTest, ACopyThatCannotBeWrittenEndsTheStream) {
  // The limit is 262,144 bytes, below one image of 348,848 bytes. The copy therefore ends inside
  // the first image, and only its header is indexed.
  constexpr rlim_t kRoom = 256 * 1024;
  const Image image = d88test::StandardImage(80);  // 348,848 bytes
  const Bytes bytes = d88test::BuildFile({image, image});
  d88test::ReportedErrors reported;
  d88::D88Reader reader(&reported);
  // Constructed before Open, so the copy is written under the lowered limit.
  const ScopedFileSizeLimit limit(kRoom);
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryStream>(bytes)));
  const d88::StreamProblem& problem = reader.GetStreamProblem();
  EXPECT_EQ(problem.code, d88::StreamProblem::Code::kCopyFailed);
  EXPECT_EQ(problem.system.number, EFBIG);
  EXPECT_TRUE(problem);
  // The second image was never copied, so only one image is counted.
  EXPECT_EQ(reader.GetDiskCount(), 1);
  EXPECT_FALSE(reader.GetIndexError());
  ASSERT_TRUE(reader.SelectDisk(0));
  Bytes sector(kSector);
  const d88::ReadResult copied = reader.ReadSector(0, 0, 0, 1, 1, sector.data(), kSector);
  EXPECT_EQ(copied.bytes, kSector);
  EXPECT_EQ(sector, SectorPattern(0, 1, kSector));
  // Track 79 (C 39, H 1), R 16, lies past the end of the copy. It reads 0 bytes with no error.
  const d88::ReadResult notCopied = reader.ReadSector(79, 39, 1, 16, 1, sector.data(), kSector);
  EXPECT_EQ(notCopied.bytes, 0);
  EXPECT_FALSE(notCopied.error);
  EXPECT_TRUE(reported.errors.empty());
}

#endif

// --- Truncation ----------------------------------------------------------------

// Cuts a valid two-image file at every length: each read yields the right
// bytes or fewer of them, never bytes from anywhere else, never touches
// `dest` past what it reports, and takes no end for a read error.
TEST_F(ReaderTest, EveryTruncationYieldsAPrefixOfTheTruth) {
  // Three tracks of three sectors per image. The second image's patterns are offset by 100, so a
  // byte from the wrong image would not match.
  constexpr int kTracks = 3;
  constexpr int kSectors = 3;
  Image first = d88test::StandardImage(kTracks, kSectors);
  Image second = d88test::StandardImage(kTracks, kSectors);
  for (int t = 0; t < kTracks; ++t) {
    for (SectorRecord& record : second.tracks[static_cast<std::size_t>(t)]->records) {
      record.data = SectorPattern(t + 100, record.r, kSector);
    }
  }
  const Bytes full = d88test::BuildFile({first, second});
  const std::size_t firstSize = first.Build().size();

  // Every length from empty to whole, including each cut inside a header or a record.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    OpenBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
    // No image before a whole first header, one until image 1's header is whole, then two.
    const std::int32_t disks =
        length < d88::kHeaderSize ? 0 : (length < firstSize + d88::kHeaderSize ? 1 : 2);
    ASSERT_EQ(reader_.GetDiskCount(), disks);
    for (std::int32_t disk = 0; disk < disks; ++disk) {
      ASSERT_TRUE(reader_.SelectDisk(disk));
      for (std::int32_t track = 0; track < kTracks; ++track) {
        const int pattern = track + 100 * disk;
        Bytes truth;
        for (std::int32_t r = 1; r <= kSectors; ++r) {
          const Bytes sector = SectorPattern(pattern, r, kSector);
          std::int32_t got = -1;
          // A buffer 4 bytes longer than a sector checks that nothing beyond the returned count is
          // written.
          const Bytes dest = Read(track, track >> 1, track & 1, r, 1, kSector, &got, kSector + 4);
          ASSERT_GE(got, 0);
          ASSERT_LE(got, kSector);
          ASSERT_TRUE(std::equal(dest.begin(), dest.begin() + got, sector.begin()));
          ASSERT_TRUE(std::all_of(dest.begin() + got, dest.end(),
                                  [](std::uint8_t b) { return b == kUntouched; }));
          truth = Concat(truth, sector);
        }
        Bytes run(truth.size() + 4, kUntouched);
        const std::int32_t total = static_cast<std::int32_t>(truth.size());
        // Runs over the range 1..3 from R 1. Only whole sectors count, so the delivered length is
        // a multiple of 256 and a prefix of the true bytes.
        const std::int32_t delivered =
            reader_
                .ReadSectors(track, track >> 1, track & 1, 1, 1, run.data(), total, {1, kSectors})
                .bytes;
        ASSERT_GE(delivered, 0);
        ASSERT_LE(delivered, total);
        ASSERT_EQ(delivered % kSector, 0);
        ASSERT_TRUE(std::equal(run.begin(), run.begin() + delivered, truth.begin()));

        Bytes ids(64, kUntouched);
        const std::int32_t listed = reader_.ReadSectorIds(track, ids.data(), 64).bytes;
        ASSERT_LE(listed, 4 * kSectors);
        // Each listed ID must match what StandardImage gives: C = track >> 1, H = track & 1, R = i
        // + 1, N 1.
        for (std::int32_t i = 0; i < listed / 4; ++i) {
          const Bytes id = {static_cast<std::uint8_t>(track >> 1),
                            static_cast<std::uint8_t>(track & 1), static_cast<std::uint8_t>(i + 1),
                            1};
          ASSERT_TRUE(std::equal(id.begin(), id.end(), ids.begin() + 4 * i));
        }
      }
    }
    // A file's end met anywhere is never a read error.
    ASSERT_TRUE(reported_.errors.empty());
  }
}

// --- Images made by other programs ---------------------------------------------

TEST(CorpusTest, ReadsImagesMadeElsewhere) {
  // The test runs only when D88_CORPUS_DIR names a folder. Files missing from that folder are
  // skipped one by one.
  const char* dirValue = std::getenv("D88_CORPUS_DIR");
  if (dirValue == nullptr || !std::filesystem::is_directory(dirValue)) {
    GTEST_SKIP() << "no corpus of D88 images here";
  }
  const std::filesystem::path dir(dirValue);
  // For each file: the images expected, the sectors on track 0 of the first image, and the bytes
  // each of them reads.
  const struct {
    const char* file;
    std::int32_t disks;
    std::int32_t sectorsOnTrack0;  // of the first image
    std::int32_t sectorBytes;
  } cases[] = {
      {"x1tcrtcv_2d.d88", 1, 16, 256},
      {"x1tcrtcv_2hd.d88", 1, 26, 256},
      {"concat_x1tcrtcv_2d+2hd.d88", 2, 16, 256},
      {"legacy89_test.d88", 1, 16, 256},
      {"d88dmp_HuBASIC_Format_2D.d88", 1, 16, 256},
      {"x1ndp_sample_2d.d88", 1, 16, 256},
      {"x1sgl_x1balls.d88", 1, 16, 256},
      {"fm7sd_SDINIT_FM7.d77", 1, 16, 256},
      {"pc6001vx_blank1d.d88", 1, 16, 256},
      {"townsemu_FPUTEST.d77", 1, 8, 1024},
      {"csp_unformat_2hd.d88", 1, 0, 0},
      {"csp_mz2500_brown.d88", 1, 16, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = dir / c.file;
    if (!std::filesystem::exists(path)) continue;
    d88::D88Reader reader;
    // Opened by path, so the reader opens the file itself.
    ASSERT_TRUE(reader.Open(path.string().c_str()));
    // Each is a sound D88 file, one cut short included (its tracks are).
    EXPECT_EQ(reader.GetFileFormat(), d88::FileFormat::kD88);
    // The reader must not find a format problem in any of these files.
    EXPECT_EQ(reader.GetFormatProblem().code, d88::FormatProblem::Code::kNone);
    ASSERT_EQ(reader.GetDiskCount(), c.disks);
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_LE(std::string(reader.GetDiskName()).size(), 16u);

    // Room for 64 IDs, more than any track here lists.
    std::uint8_t ids[4 * 64];
    const std::int32_t listed = reader.ReadSectorIds(0, ids, sizeof ids).bytes;
    ASSERT_EQ(listed, 4 * c.sectorsOnTrack0);
    // Every listed sector of track 0 reads whole.
    for (std::int32_t i = 0; i < listed; i += 4) {
      // Each ID is read back with its own C, H, R and N, and must yield the expected sector size.
      std::vector<std::uint8_t> dest(2048);
      EXPECT_EQ(
          reader.ReadSector(0, ids[i], ids[i + 1], ids[i + 2], ids[i + 3], dest.data(), 2048).bytes,
          c.sectorBytes);
    }
  }
}

// Each block runs only if its file opens, and one reader is reused across all the Opens.
TEST(CorpusTest, KnownOddities) {
  const char* dirValue = std::getenv("D88_CORPUS_DIR");
  if (dirValue == nullptr || !std::filesystem::is_directory(dirValue)) {
    GTEST_SKIP() << "no corpus of D88 images here";
  }
  const std::filesystem::path dir(dirValue);
  d88::D88Reader reader;
  std::vector<std::uint8_t> dest(1024);

  // The second of two joined images starts where the first one's size says.
  if (reader.Open((dir / "concat_x1tcrtcv_2d+2hd.d88").string().c_str())) {
    // The chain reaches a second image whose media type is read from its own header.
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(reader.GetMediaType(), 0x20);
  }
  // The file ends after the first sector of the last track.
  if (reader.Open((dir / "legacy89_test.d88").string().c_str())) {
    ASSERT_TRUE(reader.SelectDisk(0));
    std::uint8_t ids[64];
    // One ID on the last track: its sector reads whole, and the next R is absent.
    EXPECT_EQ(reader.ReadSectorIds(79, ids, sizeof ids).bytes, 4);
    const std::int32_t c = ids[0], h = ids[1], r = ids[2], n = ids[3];
    EXPECT_EQ(reader.ReadSector(79, c, h, r, n, dest.data(), 256).bytes, 256);
    EXPECT_EQ(reader.ReadSector(79, c, h, r + 1, n, dest.data(), 256).bytes, 0);
  }
  // Single-sided: odd tracks are absent.
  if (reader.Open((dir / "pc6001vx_blank1d.d88").string().c_str())) {
    ASSERT_TRUE(reader.SelectDisk(0));
    std::uint8_t ids[64];
    // Track 1 lists nothing, while track 2 lists 16 IDs, 64 bytes.
    EXPECT_EQ(reader.ReadSectorIds(1, ids, sizeof ids).bytes, 0);
    EXPECT_EQ(reader.ReadSectorIds(2, ids, sizeof ids).bytes, 64);
  }
  // A name that fills its field keeps 16 characters.
  if (reader.Open((dir / "d88dmp_HuBASIC_Format_2D.d88").string().c_str())) {
    ASSERT_TRUE(reader.SelectDisk(0));
    // A full 16-character name has no NUL in its field, yet it comes back with exactly 16
    // characters.
    EXPECT_EQ(std::string(reader.GetDiskName()).size(), 16u);
  }
}

}  // namespace
