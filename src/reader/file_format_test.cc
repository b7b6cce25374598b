// What a file is, by its bytes: the judgement alone (JudgeFile), and as the
// reader makes it of a file whose size it knows and of a stream, whose size
// it learns by reading.

#include "d88reader/file_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/memory_file.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Code = d88::FormatProblem::Code;
using d88::Archive;
using d88::FileFormat;

void PutFixed32(Bytes& bytes, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.at(at + static_cast<std::size_t>(i)) =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

Bytes Text(std::size_t size) {
  const std::string line = "root:x:0:0:root:/root:/bin/bash\n";
  Bytes text;
  while (text.size() < size)
    text.push_back(static_cast<std::uint8_t>(line[text.size() % line.size()]));
  return text;
}

Bytes Random(std::size_t size) {
  Bytes bytes;
  for (int r = 1; bytes.size() < size; ++r) {
    const Bytes piece = d88test::SectorPattern(200, r, 256);
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  bytes.resize(size);
  return bytes;
}

// A D88 image of a few tracks.
Bytes SmallD88() { return d88test::StandardImage(3).Build(); }

// A D88 image of exactly as many bytes as a raw 2D image.
Bytes D88OfRaw2DSize() {
  d88test::Image image = d88test::StandardImage(50);
  image.trailer.resize(static_cast<std::size_t>(d88::kRaw2DFileSize) - image.Build().size());
  return image.Build();
}

Bytes WithTrackEntry(Bytes bytes, int track, std::int32_t entry) {
  PutFixed32(bytes, static_cast<std::size_t>(d88::kTrackTableOffset + track * d88::kTrackEntrySize),
             entry);
  return bytes;
}

Bytes WithDiskSize(Bytes bytes, std::int32_t diskSize) {
  PutFixed32(bytes, d88::kDiskSizeOffset, diskSize);
  return bytes;
}

Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

d88::FormatProblem Problem(Code code, std::int64_t fileSize = 0, std::uint32_t diskSize = 0,
                           std::int32_t byte = 0, std::int32_t track = 0,
                           std::uint32_t trackOffset = 0) {
  d88::FormatProblem problem;
  problem.code = code;
  problem.fileSize = fileSize;
  problem.diskSize = diskSize;
  problem.byte = byte;
  problem.track = track;
  problem.trackOffset = trackOffset;
  return problem;
}

// `size` bytes of `signature`, then text.
Bytes Signed(const std::string& signature, std::size_t size) {
  Bytes bytes = Text(size);
  std::copy(signature.begin(), signature.end(), bytes.begin());
  return bytes;
}

// `bytes` with its first bytes, those of its image's name, `name`.
Bytes Named(Bytes bytes, const std::string& name) {
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}

d88::FormatProblem Archived(Archive archive, std::int64_t fileSize) {
  d88::FormatProblem problem = Problem(Code::kArchive, fileSize);
  problem.archive = archive;
  return problem;
}

struct Case {
  const char* label;
  Bytes bytes;
  FileFormat format;
  d88::FormatProblem problem;
  // Some problem, which one its bytes happen to make (random bytes).
  bool someProblem = false;
};

// Some problem, whichever.
constexpr bool kSomeProblem = true;

std::vector<Case> Cases() {
  const Bytes small = SmallD88();
  const std::int32_t smallSize = static_cast<std::int32_t>(small.size());
  const std::uint32_t smallU = static_cast<std::uint32_t>(smallSize);
  d88test::Image shortTable = d88test::StandardImage(3);
  shortTable.tableEntries = d88::kShortTrackTableCount;
  d88test::Image protectedDisk = d88test::StandardImage(3);
  protectedDisk.writeProtect = 0x10;
  const Bytes raw = d88test::BuildRaw2D(d88test::StandardImage(d88::kRaw2DTracks));
  const Bytes diskA = d88test::StandardImage(d88::kRaw2DTracks).Build();
  return {
      // D88 files, whatever their size.
      {"a D88 file", small, FileFormat::kD88, {}},
      {"two images",
       d88test::BuildFile({d88test::StandardImage(2), d88test::StandardImage(1)}),
       FileFormat::kD88,
       {}},
      {"a header alone", Resized(d88test::Image().Build(), d88::kHeaderSize), FileFormat::kD88, {}},
      {"a table of 160 entries", shortTable.Build(), FileFormat::kD88, {}},
      {"write-protected", protectedDisk.Build(), FileFormat::kD88, {}},
      {"a track entry at the disk size", WithTrackEntry(small, 5, smallSize), FileFormat::kD88, {}},
      {"a D88 file of a raw 2D image's size", D88OfRaw2DSize(), FileFormat::kD88, {}},
      {"a whole 2D disk as D88", diskA, FileFormat::kD88, {}},
      {"bytes after the image", Resized(small, small.size() + 1000), FileFormat::kD88, {}},
      // Raw 2D images: every file of the size that is no D88 file.
      {"a raw 2D image", raw, FileFormat::kRaw2D, {}},
      {"a blank raw 2D image", Bytes(d88::kRaw2DFileSize), FileFormat::kRaw2D, {}},
      {"text of a raw 2D image's size", Text(d88::kRaw2DFileSize), FileFormat::kRaw2D, {}},
      // A D88 file cut short is one, whatever its size.
      {"a D88 file cut to a raw 2D image's size",
       Resized(diskA, d88::kRaw2DFileSize),
       FileFormat::kD88,
       {}},
      {"a disk size that lies: past the end",
       WithDiskSize(small, smallSize + 1),
       FileFormat::kD88,
       {}},
      {"a D88 file cut short", Resized(small, 5000), FileFormat::kD88, {}},
      {"a D88 file named like a zip", Named(small, "PK\x03\x04"), FileFormat::kD88, {}},
      // No D88 files.
      {"empty", {}, FileFormat::kD88, Problem(Code::kEmpty)},
      {"a truncated header", Resized(small, d88::kHeaderSize - 1), FileFormat::kD88,
       Problem(Code::kNoHeader, d88::kHeaderSize - 1)},
      {"a zip archive's first bytes alone", Signed("PK\x03\x04", 30), FileFormat::kD88,
       Archived(Archive::kZip, 30)},
      // Its disk size ("ash\n") is large but in reach, its write-protect
      // byte '/'.
      {"text", Text(1500), FileFormat::kD88, Problem(Code::kBadWriteProtect, 1500, 0, '/')},
      {"zeros", Bytes(4096), FileFormat::kD88, Problem(Code::kDiskSizeBelowHeader, 4096)},
      // Archives, whatever their size: a raw 2D image's too.
      {"a zip archive", Signed("PK\x03\x04", 3000), FileFormat::kD88,
       Archived(Archive::kZip, 3000)},
      {"an empty zip archive", Signed("PK\x05\x06", 22), FileFormat::kD88,
       Archived(Archive::kZip, 22)},
      {"an LZH archive", Signed("\x24\x1E-lh5-", d88::kRaw2DFileSize), FileFormat::kD88,
       Archived(Archive::kLzh, d88::kRaw2DFileSize)},
      {"a CAB archive", Signed(std::string("MSCF\0\0\0\0", 8), 900), FileFormat::kD88,
       Archived(Archive::kCab, 900)},
      {"a 7z archive", Signed("7z\xBC\xAF\x27\x1C", 700), FileFormat::kD88,
       Archived(Archive::k7z, 700)},
      {"a RAR archive", Signed("Rar!\x1A\x07", 100), FileFormat::kD88,
       Archived(Archive::kRar, 100)},
      {"random bytes", Random(5000), FileFormat::kD88, {}, kSomeProblem},
      {"a raw 2D image a sector short",
       Resized(raw, d88::kRaw2DFileSize - 256),
       FileFormat::kD88,
       {},
       kSomeProblem},
      {"a raw 2D image a byte long",
       Resized(raw, d88::kRaw2DFileSize + 1),
       FileFormat::kD88,
       {},
       kSomeProblem},
      // Header numbers are unsigned: a "negative" size is past the reach.
      {"a disk size past the reach", WithDiskSize(small, -5), FileFormat::kD88,
       Problem(Code::kDiskSizePastReach, smallSize, 0xFFFFFFFB)},
      {"a disk size of 2 GiB", WithDiskSize(small, std::int32_t{1} << 31), FileFormat::kD88,
       Problem(Code::kDiskSizePastReach, smallSize, 0x80000000)},
      {"a disk size that lies: short of its tracks", WithDiskSize(small, 2000), FileFormat::kD88,
       Problem(Code::kBadTrackOffset, smallSize, 2000, 0, 1, d88::kHeaderSize + 16 * 272)},
      {"a track entry inside the header", WithTrackEntry(small, 7, 100), FileFormat::kD88,
       Problem(Code::kBadTrackOffset, smallSize, smallU, 0, 7, 100)},
      {"a track entry past the reach", WithTrackEntry(small, 163, -1), FileFormat::kD88,
       Problem(Code::kBadTrackOffset, smallSize, smallU, 0, 163, 0xFFFFFFFF)},
      {"a track entry past the disk size", WithTrackEntry(small, 9, smallSize + 1),
       FileFormat::kD88, Problem(Code::kBadTrackOffset, smallSize, smallU, 0, 9, smallU + 1)},
  };
}

void ExpectJudgement(FileFormat format, const d88::FormatProblem& problem, const Case& c) {
  EXPECT_EQ(format, c.format);
  if (c.someProblem) {
    EXPECT_NE(problem.code, Code::kNone);
    return;
  }
  EXPECT_EQ(problem.code, c.problem.code);
  EXPECT_EQ(problem.fileSize, c.problem.fileSize);
  EXPECT_EQ(problem.diskSize, c.problem.diskSize);
  EXPECT_EQ(problem.byte, c.problem.byte);
  EXPECT_EQ(problem.track, c.problem.track);
  EXPECT_EQ(problem.trackOffset, c.problem.trackOffset);
  EXPECT_EQ(problem.archive, c.problem.archive);
}

TEST(FileFormatTest, JudgesByTheBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    const d88::FileJudgement judgement =
        d88::JudgeFile(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
    ExpectJudgement(judgement.format, judgement.problem, c);
  }
}

// The reader judges a file whose size it knows and a stream alike (read
// through a copy, its size not known); it reads a raw 2D image as one disk,
// and any other file as D88, as it always has.
TEST(FileFormatTest, ReaderJudgesFilesAndStreamsAlike) {
  for (const Case& c : Cases()) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (stream ? ", a stream" : ", a file"));
      d88test::ReportedErrors reported;
      d88::D88Reader reader(&reported);
      ASSERT_TRUE(stream ? reader.Open(std::make_unique<d88::MemoryStream>(c.bytes))
                         : reader.Open(std::make_unique<d88::MemoryFile>(c.bytes)));
      ExpectJudgement(reader.GetFileFormat(), reader.GetFormatProblem(), c);
      EXPECT_TRUE(reported.errors.empty());
      EXPECT_FALSE(reader.GetStreamProblem());
      d88::D88Reader asD88;
      ASSERT_TRUE(asD88.Open(std::make_unique<d88::MemoryFile>(c.bytes)));
      if (c.format == FileFormat::kD88) {
        EXPECT_EQ(reader.GetDiskCount(), asD88.GetDiskCount());
        continue;
      }
      ASSERT_EQ(reader.GetDiskCount(), 1);
      ASSERT_TRUE(reader.SelectDisk(0));
      EXPECT_EQ(reader.GetDiskSize(), d88::kRaw2DAsD88Size);
      EXPECT_EQ(reader.GetMediaType(), d88::kMedia2D);
      // Sector (t, R) is the raw file's 256 bytes at (16 t + R - 1) x 256;
      // a run steps from one track to the next.
      Bytes all(static_cast<std::size_t>(d88::kRaw2DFileSize));
      ASSERT_EQ(
          reader
              .ReadSectors(0, 0, 0, 1, 1, all.data(), d88::kRaw2DFileSize, {1, d88::kRaw2DSectors})
              .bytes,
          d88::kRaw2DFileSize);
      EXPECT_TRUE(all == c.bytes);
      Bytes sector(256);
      EXPECT_EQ(reader.ReadSector(79, 39, 1, 16, 1, sector.data(), 256).bytes, 256);
      EXPECT_TRUE(std::equal(sector.begin(), sector.end(), c.bytes.end() - 256));
      EXPECT_EQ(reader.ReadSector(80, 40, 0, 1, 1, sector.data(), 256).bytes, 0);
      EXPECT_EQ(reader.ReadSector(0, 0, 0, 17, 1, sector.data(), 256).bytes, 0);
    }
  }
}

// A stream that never ends, as a pipe from /dev/zero, is judged from the
// bytes the rule needs.
TEST(FileFormatTest, StreamsAreReadOnlyAsFarAsTheRuleNeeds) {
  class Endless : public d88::SequentialFile {
   public:
    explicit Endless(std::int64_t& given) : given_(given) {}
    std::int32_t Read(std::uint8_t* dest, std::int32_t length, d88::SystemError&) override {
      std::fill(dest, dest + length, 0);
      given_ += length;
      return length;
    }

   private:
    std::int64_t& given_;
  };
  std::int64_t given = 0;
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<Endless>(given)));
  EXPECT_FALSE(reader.GetStreamProblem());
  EXPECT_EQ(reader.GetFileFormat(), FileFormat::kD88);
  EXPECT_EQ(reader.GetFormatProblem().code, Code::kDiskSizeBelowHeader);
  EXPECT_GT(given, d88::kRaw2DFileSize);
  EXPECT_LE(given, d88::kRaw2DFileSize + 64 * 1024);
}

// What cannot be read cannot be judged: the read error is what there is to
// say of such a file. Text the size of a raw 2D image, its header unreadable,
// or as a stream that breaks before its size shows.
TEST(FileFormatTest, ReadErrorsLeaveTheFileUnjudged) {
  const Bytes text = Text(d88::kRaw2DFileSize);
  constexpr std::int64_t kBreak = 200000;
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "a stream" : "a file");
    d88test::ReportedErrors reported;
    d88::D88Reader reader(&reported);
    if (stream) {
      ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyStream>(
          Bytes(text.begin(), text.begin() + kBreak), /*failAtEnd=*/true)));
    } else {
      d88test::Faults header;
      header.badFrom = 100;
      header.badTo = 101;
      ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(text, header)));
    }
    EXPECT_EQ(reader.GetFileFormat(), FileFormat::kD88);
    EXPECT_EQ(reader.GetFormatProblem().code, Code::kNone);
    // A broken stream fails the read that asks past what it gave: the
    // judgement's, at the byte past a raw 2D image.
    const std::int64_t unread = stream ? d88::kRaw2DFileSize : 100;
    ASSERT_GE(reported.errors.size(), 1u);
    EXPECT_EQ(d88test::ErrorOf(reported.errors.front()), d88test::BadReadAt(unread));
    EXPECT_EQ(d88test::ErrorOf(reader.GetIndexError()), d88test::BadReadAt(unread));
  }
}

}  // namespace
