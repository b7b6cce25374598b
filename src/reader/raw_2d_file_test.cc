#include "reader/raw_2d_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "d88reader/memory_file.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRecord = d88::kSectorHeaderSize + d88::kRaw2DSectorSize;

// A whole 2D disk in the usual layout, and the same disk as a raw image.
const d88test::Image& Disk() {
  static const d88test::Image disk = d88test::StandardImage(d88::kRaw2DTracks);
  return disk;
}

// What a Raw2DFile over `raw` gives, read `chunk` bytes at a time from 0.
Bytes ReadInChunks(d88::RandomAccessFile& file, std::int32_t chunk) {
  Bytes all;
  Bytes piece(static_cast<std::size_t>(chunk));
  for (;;) {
    d88::SystemError error;
    const std::int32_t got =
        file.ReadAt(static_cast<std::int64_t>(all.size()), piece.data(), chunk, error);
    EXPECT_GE(got, 0) << "errno " << error.number;
    if (got <= 0) return all;
    all.insert(all.end(), piece.begin(), piece.begin() + got);
  }
}

// The made-up D88 file is, byte for byte, the D88 file the image builder
// lays out for the same disk, however it is read.
TEST(Raw2DFileTest, IsTheD88FileOfTheSameDisk) {
  const Bytes d88 = Disk().Build();
  ASSERT_EQ(d88.size(), static_cast<std::size_t>(d88::kRaw2DAsD88Size));
  for (const std::int32_t chunk :
       {1, 15, 16, 17, kRecord - 1, kRecord, kRecord + 1, 4096, 65536, d88::kRaw2DAsD88Size + 5}) {
    SCOPED_TRACE(chunk);
    d88::Raw2DFile file(std::make_unique<d88::MemoryFile>(d88test::BuildRaw2D(Disk())));
    const Bytes read = ReadInChunks(file, chunk);
    ASSERT_EQ(read.size(), d88.size());
    for (std::size_t i = 0; i < d88.size(); ++i) ASSERT_EQ(read[i], d88[i]) << "at offset " << i;
  }
}

TEST(Raw2DFileTest, SizeIsKnownWhenTheRawFilesIs) {
  EXPECT_EQ(d88::Raw2DFile(std::make_unique<d88::MemoryFile>(Bytes(d88::kRaw2DFileSize))).Size(),
            d88::kRaw2DAsD88Size);
  d88test::Faults unknown;
  unknown.knownSize = false;
  EXPECT_EQ(
      d88::Raw2DFile(std::make_unique<d88test::FaultyFile>(Bytes(d88::kRaw2DFileSize), unknown))
          .Size(),
      -1);
}

// Reads that begin anywhere, of any length, past the end too.
TEST(Raw2DFileTest, ReadsAnywhere) {
  const Bytes d88 = Disk().Build();
  d88::Raw2DFile file(std::make_unique<d88::MemoryFile>(d88test::BuildRaw2D(Disk())));
  const std::int64_t dataOf100 = d88::kHeaderSize + 100 * kRecord + d88::kSectorHeaderSize;
  const struct {
    std::int64_t offset;
    std::int32_t length;
  } cases[] = {
      {0, 1},
      {d88::kHeaderSize - 1, 2},
      {d88::kHeaderSize + 3, 20},
      {dataOf100 - 1, 258},
      {dataOf100 + 255, 1},
      {d88::kRaw2DAsD88Size - 1, 10},
      {d88::kRaw2DAsD88Size, 10},
      {d88::kRaw2DAsD88Size + 1000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes dest(static_cast<std::size_t>(c.length), 0xEE);
    d88::SystemError error;
    const std::int32_t got = file.ReadAt(c.offset, dest.data(), c.length, error);
    const std::int64_t expected = std::max<std::int64_t>(
        0, std::min<std::int64_t>(c.length, d88::kRaw2DAsD88Size - c.offset));
    ASSERT_EQ(got, expected);
    for (std::int32_t i = 0; i < got; ++i)
      EXPECT_EQ(dest[static_cast<std::size_t>(i)], d88[static_cast<std::size_t>(c.offset + i)]);
  }
}

// A bad stretch of the raw file, and short reads: a read gives the bytes up
// to the first that would come from the bad stretch, the next read there
// fails, and past the stretch all reads again.
TEST(Raw2DFileTest, RawReadErrorsStopAtTheirByte) {
  const Bytes d88 = Disk().Build();
  constexpr std::int64_t kBadRaw = 5 * d88::kRaw2DSectorSize + 10;  // in sector 5's data
  const std::int64_t badAt = d88::kHeaderSize + 5 * kRecord + d88::kSectorHeaderSize + 10;
  for (const std::int32_t longestRead : {0, 7}) {
    SCOPED_TRACE(longestRead);
    d88test::Faults faults;
    faults.badFrom = kBadRaw;
    faults.badTo = kBadRaw + 1;
    faults.longestRead = longestRead;
    d88::Raw2DFile file(std::make_unique<d88test::FaultyFile>(d88test::BuildRaw2D(Disk()), faults));
    Bytes dest(4096);
    d88::SystemError error;
    const std::int32_t got = file.ReadAt(0, dest.data(), 4096, error);
    ASSERT_GT(got, 0);
    ASSERT_LE(got, badAt);
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + got, d88.begin()));
    EXPECT_EQ(file.ReadAt(badAt, dest.data(), 4096, error), d88::kReadError);
    EXPECT_EQ(error.number, d88test::kBadRead.number);
    // The sector header before the bad byte still reads: it is not the raw file's.
    EXPECT_EQ(file.ReadAt(badAt - 10 - d88::kSectorHeaderSize, dest.data(), d88::kSectorHeaderSize,
                          error),
              d88::kSectorHeaderSize);
    EXPECT_GT(file.ReadAt(badAt + 1, dest.data(), 4096, error), 0);
    EXPECT_EQ(dest[0], d88[static_cast<std::size_t>(badAt + 1)]);
  }
}

// A raw file that ends early (it shrank after it was judged) ends the D88
// file at the first data byte it lacks.
TEST(Raw2DFileTest, ShortRawFileEndsTheFileAtItsEnd) {
  Bytes raw = d88test::BuildRaw2D(Disk());
  raw.resize(300);  // sector 1's data holds 44 bytes
  d88::Raw2DFile file(std::make_unique<d88::MemoryFile>(raw));
  const Bytes read = ReadInChunks(file, 4096);
  const Bytes d88 = Disk().Build();
  ASSERT_EQ(read.size(),
            static_cast<std::size_t>(d88::kHeaderSize + kRecord + d88::kSectorHeaderSize + 44));
  EXPECT_TRUE(std::equal(read.begin(), read.end(), d88.begin()));
}

}  // namespace
