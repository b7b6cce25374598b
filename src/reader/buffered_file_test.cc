/*
 * Tests BufferedFile, which reads a file or a stream through a buffer of kBufferSize bytes, and
 * StreamSpool, which copies a stream into a scratch file so that it can be read at any offset.
 * Most tests read stretches placed against the buffer's edges from in-memory files, faulty files
 * and streams, and compare them with the Counting pattern. They check the rules the reader relies
 * on: short reads are continued, a read error stops a read where the bad bytes start and is
 * reported once and kept for one TakeError, and the end of the file or the stream limit is no
 * error. On POSIX, a pipe opened by its /dev/fd path is read through a scratch copy in TMPDIR that
 * leaves no entry there, and a TMPDIR that does not exist fails the open.
 */
#include "reader/buffered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "d88reader/memory_file.h"
#include "reader/stream_spool.h"
#include "support/faulty_file.h"
#include "support/test_files.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif

namespace {

// Byte i is i * 7 + i / 251, cut to 8 bits, so the pattern does not repeat every 256 bytes as i *
// 7 alone would. For example, byte 1 is 7, byte 37 is 259 mod 256 = 3, and byte 256 is 1793 mod
// 256 = 1, not 0 as byte 0 is.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads stretches inside the buffer, across its end, longer than it, and
// past the end of the file, each as ReadExact and as Read, and checks them
// against `bytes`.
void ExpectStretchesOf(d88::BufferedFile& file, const std::vector<std::uint8_t>& bytes) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  // Cases are placed around k so that they sit inside, across and past the buffer's end. For
  // example, k - 8 with 16 bytes crosses the first buffer's end by 8, and 5 with 2k bytes is
  // longer than the buffer.
  const std::int64_t k = d88::BufferedFile::kBufferSize;
  const struct {
    std::int64_t offset;
    std::int32_t length;
  } cases[] = {{0, 16},
               {10, 100},
               {k - 8, 16},
               {k - 1, 1},
               {5, static_cast<std::int32_t>(2 * k)},
               {k + 3, static_cast<std::int32_t>(k)},
               {size - 10, 50},
               {size, 1},
               {size + 100, 4},
               {0, 0},
               {2 * k + 7, 688}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    const std::int64_t available = size - c.offset;
    // These are the bytes the file can give, clamped to 0..length. At size - 10 with 50 asked,
    // available is 10, so 10 are expected and ReadExact must fail. At size + 100, available is
    // -100 and is clamped to 0. At 0 with 0 asked, 0 equals the length, so ReadExact succeeds.
    const std::int64_t expected = available < 0 ? 0 : (available < c.length ? available : c.length);

    std::vector<std::uint8_t> exact(static_cast<std::size_t>(c.length));
    file.Seek(c.offset);
    // ReadExact is true only when every asked byte was there, so position and contents are checked
    // only in that case.
    ASSERT_EQ(file.ReadExact(exact.data(), c.length), expected == c.length);
    if (expected == c.length) {
      EXPECT_EQ(file.Position(), c.offset + c.length);
      EXPECT_TRUE(std::equal(exact.begin(), exact.end(), bytes.begin() + c.offset));
    }

    // Eight guard bytes of 0xEE past the asked length show that Read writes nothing beyond the
    // count it returns.
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(c.length) + 8, 0xEE);
    file.Seek(c.offset);
    const std::int32_t got = file.Read(dest.data(), c.length);
    ASSERT_EQ(got, expected);
    // Read advances the position by exactly what it delivered, also when it stops short at the
    // end.
    EXPECT_EQ(file.Position(), c.offset + got);
    for (std::int32_t i = 0; i < got; ++i) {
      ASSERT_EQ(dest[static_cast<std::size_t>(i)], bytes[static_cast<std::size_t>(c.offset + i)])
          << i;
    }
    for (std::size_t i = static_cast<std::size_t>(got); i < dest.size(); ++i)
      ASSERT_EQ(dest[i], 0xEE);
  }
}

// Three whole buffers and 123 bytes more, so the cases near size end inside a partial fourth
// buffer.
const std::vector<std::uint8_t> kThreeBuffersAndABit =
    Counting(3 * d88::BufferedFile::kBufferSize + 123);

TEST(BufferedFileTest, ReadsAnyStretchAsInTheFile) {
  d88test::ReportedErrors reported;
  d88::BufferedFile file(&reported);
  ASSERT_TRUE(file.Open(std::make_unique<d88::MemoryFile>(kThreeBuffersAndABit)));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_FALSE(file.StreamProblem());
  EXPECT_FALSE(file.TakeError());
  EXPECT_EQ(reported.errors.size(), 0u);
}

// Short reads anywhere, and a size the file does not tell: every stretch
// still arrives whole.
TEST(BufferedFileTest, ShortReadsAreContinued) {
  for (const bool knownSize : {true, false}) {
    SCOPED_TRACE(knownSize ? "size known" : "size unknown");
    d88test::ReportedErrors reported;
    d88::BufferedFile file(&reported);
    d88test::Faults faults;
    // No single read of the faulty file gives more than 512 bytes, so each buffer fill needs many
    // reads.
    faults.longestRead = 512;
    faults.knownSize = knownSize;
    ASSERT_TRUE(file.Open(std::make_unique<d88test::FaultyFile>(kThreeBuffersAndABit, faults)));
    ExpectStretchesOf(file, kThreeBuffersAndABit);
    EXPECT_EQ(reported.errors.size(), 0u);
  }
}

// A file of known size is not asked again at its end: one read per fill.
TEST(BufferedFileTest, OneReadPerFill) {
  // The reference is taken before the move. Once moved, the BufferedFile owns the FaultyFile, and
  // the reference stays usable only while file lives, which covers the whole test.
  auto owned = std::make_unique<d88test::FaultyFile>(Counting(1000), d88test::Faults{});
  const d88test::FaultyFile& faulty = *owned;
  d88::BufferedFile file;
  ASSERT_TRUE(file.Open(std::move(owned)));
  std::uint8_t dest[2000];
  // The 2000-byte read gets the whole 1000-byte file. The following 10-byte read returns 0 without
  // asking the file again, so reads() stays 1.
  EXPECT_EQ(file.Read(dest, 2000), 1000);
  EXPECT_EQ(file.Read(dest, 10), 0);
  EXPECT_EQ(faulty.reads(), 1);
}

TEST(BufferedFileTest, ReadErrorIsNotTheEnd) {
  const std::int64_t k = d88::BufferedFile::kBufferSize;
  const std::vector<std::uint8_t> bytes = Counting(3 * d88::BufferedFile::kBufferSize);
  // badFrom..badTo excludes its end: in the last case, a read starting at 5096 after the stretch
  // 1000..5096 meets no error.
  const struct {
    const char* label;
    std::int64_t badFrom, badTo;
    std::int64_t offset;
    std::int32_t length;
    std::int32_t expected;     // bytes Read delivers
    std::int64_t errorOffset;  // -1: no error for this read
  } cases[] = {
      // The buffer fill meets the bad stretch, the bytes asked for do not.
      {"bad stretch past the bytes asked for", k / 2, k / 2 + 4096, 0, 100, 100, -1},
      {"bad stretch inside the bytes asked for", 1000, 5096, 900, 200, 100, 1000},
      {"read starting in the bad stretch", 1000, 5096, 2000, 16, 0, 2000},
      {"large read across the bad stretch", 2 * k, 2 * k + 4096, k,
       static_cast<std::int32_t>(2 * k), static_cast<std::int32_t>(k), 2 * k},
      {"bytes just after the bad stretch", 1000, 5096, 5096, 300, 300, -1},
  };
  // Case two traced: bytes 1000..5095 are bad, so 200 bytes asked at 900 deliver 900..999, which
  // is 100 bytes, with one error at 1000. Case one shows that a fill running into bad bytes beyond
  // the 100 asked is no error of that read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    d88test::Faults faults;
    faults.badFrom = c.badFrom;
    faults.badTo = c.badTo;
    d88test::ReportedErrors reported;
    d88::BufferedFile file(&reported);
    ASSERT_TRUE(file.Open(std::make_unique<d88test::FaultyFile>(bytes, faults)));
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(c.length));
    file.Seek(c.offset);
    ASSERT_EQ(file.Read(dest.data(), c.length), c.expected);
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.expected, bytes.begin() + c.offset));
    EXPECT_EQ(file.ReadFailed(), c.errorOffset >= 0);
    if (c.errorOffset < 0) {
      EXPECT_EQ(reported.errors.size(), 0u);
      EXPECT_FALSE(file.TakeError());
    } else {
      // The error is reported once, as it happens, with the offset of the first bad byte rather
      // than the offset the read started at.
      ASSERT_EQ(reported.errors.size(), 1u);
      EXPECT_EQ(d88test::ErrorOf(reported.errors[0]), d88test::BadReadAt(c.errorOffset));
      // The error is kept for the reader's call to return, once.
      EXPECT_EQ(d88test::ErrorOf(file.TakeError()), d88test::BadReadAt(c.errorOffset));
      EXPECT_FALSE(file.TakeError());
    }
    // Records and exact reads tell the same.
    file.Seek(c.offset);
    const bool whole = c.expected == c.length;
    // ReadRecord is tried only for lengths within one buffer, so the 2k-byte case is checked
    // through ReadExact alone.
    if (c.length <= d88::BufferedFile::kBufferSize) {
      EXPECT_EQ(file.ReadRecord(c.length) != nullptr, whole);
    }
    file.Seek(c.offset);
    EXPECT_EQ(file.ReadExact(dest.data(), c.length), whole);
  }
}

TEST(BufferedFileTest, ReadRecordNeedsEveryByte) {
  const std::vector<std::uint8_t> bytes = Counting(d88::BufferedFile::kBufferSize + 40);
  d88::BufferedFile file;
  ASSERT_TRUE(file.Open(std::make_unique<d88::MemoryFile>(bytes)));

  file.Seek(d88::BufferedFile::kBufferSize - 4);  // straddles the first buffer's end
  const std::uint8_t* record = file.ReadRecord(16);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], bytes[d88::BufferedFile::kBufferSize - 4]);
  // Byte 15 of the record lies at k - 4 + 15 = k + 11, past the first buffer's end, so the record
  // arrived whole across the edge.
  EXPECT_EQ(record[15], bytes[d88::BufferedFile::kBufferSize + 11]);

  file.Seek(static_cast<std::int64_t>(bytes.size()) - 15);
  // Only 15 bytes remain, one short of the record, so ReadRecord gives null rather than part of a
  // record. At size - 16, exactly enough remain.
  EXPECT_EQ(file.ReadRecord(16), nullptr);
  file.Seek(static_cast<std::int64_t>(bytes.size()) - 16);
  EXPECT_NE(file.ReadRecord(16), nullptr);
  EXPECT_EQ(file.ReadRecord(d88::BufferedFile::kBufferSize + 1), nullptr);
}

// --- Streams ------------------------------------------------------------------

// Zero bytes for ever, as /dev/zero through a pipe.
class EndlessStream : public d88::SequentialFile {
 public:
  // It fills every byte asked and never reports an end or an error, so only the stream limit can
  // stop reading it.
  std::int32_t Read(std::uint8_t* dest, std::int32_t length, d88::SystemError&) override {
    std::memset(dest, 0, static_cast<std::size_t>(length));
    return length;
  }
};

// A temporary copy in memory that stops growing at `room` bytes, as a full
// disk does.
class MemoryScratchFile : public port::ScratchFile {
 public:
  explicit MemoryScratchFile(std::int64_t room = INT64_MAX) : room_(room) {}
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError&) override {
    const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    // At or past the bytes written so far it returns 0, an end; otherwise it returns as many bytes
    // as exist, up to length.
    if (offset >= size) return 0;
    const std::int32_t count =
        static_cast<std::int32_t>(std::min<std::int64_t>(length, size - offset));
    std::memcpy(dest, bytes_.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               d88::SystemError& error) override {
    // A write ending past room fails with EFBIG in both fields and writes nothing. A write ending
    // exactly at room still succeeds.
    if (offset + length > room_) {
      error = d88::SystemError{EFBIG, EFBIG};
      return false;
    }
    // A write past the current end grows the copy, and resize leaves any gap zero.
    if (bytes_.size() < static_cast<std::size_t>(offset + length))
      bytes_.resize(static_cast<std::size_t>(offset + length));
    std::memcpy(bytes_.data() + offset, data, static_cast<std::size_t>(length));
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t room_;
};

TEST(ImageFileStreamTest, ReadsAnyStretchAsTheFileDoes) {
  d88::BufferedFile file;
  ASSERT_TRUE(file.OpenStream(std::make_unique<d88::MemoryStream>(kThreeBuffersAndABit)));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_FALSE(file.StreamProblem());
}

TEST(ImageFileStreamTest, ReadsEndAtTheLimit) {
  constexpr std::int32_t kLimit = 100000;
  const struct {
    const char* label;
    std::size_t size;
    bool endless;
    bool limitReached;
  } cases[] = {
      {"one byte short of the limit", kLimit - 1, false, false},
      {"exactly the limit", kLimit, false, false},
      {"one byte past the limit", kLimit + 1, false, true},
      {"endless", kLimit, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The endless stream gives zeros, so what it reads is checked against kLimit zero bytes.
    const std::vector<std::uint8_t> bytes =
        c.endless ? std::vector<std::uint8_t>(c.size) : Counting(c.size);
    std::unique_ptr<d88::SequentialFile> stream;
    if (c.endless) {
      stream = std::make_unique<EndlessStream>();
    } else {
      stream = std::make_unique<d88::MemoryStream>(bytes);
    }
    d88::BufferedFile file;
    file.SetStreamLimit(kLimit);
    ASSERT_TRUE(file.OpenStream(std::move(stream)));
    std::vector<std::uint8_t> dest(20);
    file.Seek(kLimit - 10);
    const std::int32_t got = file.Read(dest.data(), 20);
    // The read starts 10 bytes before the limit, so 20 asked give at most 10. For a stream of
    // kLimit - 1 bytes that is 9; for kLimit, kLimit + 1 and the endless stream it is 10.
    EXPECT_EQ(got, std::min<std::int64_t>(10, static_cast<std::int64_t>(c.size) - (kLimit - 10)));
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + got, bytes.begin() + (kLimit - 10)));
    const d88::StreamProblem& problem = file.StreamProblem();
    // kPastLimit is set only when the stream holds a byte beyond the limit. A stream of exactly
    // kLimit bytes ends there without a problem, and limit is kLimit only in the past-limit case,
    // 0 otherwise.
    EXPECT_EQ(problem.code, c.limitReached ? d88::StreamProblem::Code::kPastLimit
                                           : d88::StreamProblem::Code::kNone);
    EXPECT_EQ(problem.limit, c.limitReached ? kLimit : 0);
    EXPECT_FALSE(problem.system);
  }
}

// The stream fails part-way: what came before it reads, what lies past it is
// a read error, not an end.
TEST(ImageFileStreamTest, BrokenStreamIsAReadError) {
  const std::vector<std::uint8_t> bytes = Counting(5000);
  d88test::ReportedErrors reported;
  d88::BufferedFile file(&reported);
  ASSERT_TRUE(
      file.OpenStream(std::make_unique<d88test::FaultyStream>(bytes, /*failAtEnd=*/true, 1000)));
  std::vector<std::uint8_t> dest(100);
  file.Seek(4000);
  EXPECT_EQ(file.Read(dest.data(), 100), 100);
  EXPECT_EQ(reported.errors.size(), 0u);
  file.Seek(4950);
  // Only 50 bytes lie before 5000, where the stream fails instead of ending. The read stops short,
  // ReadFailed is set and one error is reported at 5000.
  EXPECT_EQ(file.Read(dest.data(), 100), 50);
  EXPECT_TRUE(file.ReadFailed());
  ASSERT_EQ(reported.errors.size(), 1u);
  EXPECT_EQ(d88test::ErrorOf(reported.errors[0]), d88test::BadReadAt(5000));
  // A stream that broke is no stream left unread.
  EXPECT_FALSE(file.StreamProblem());
}

// A copy that cannot be written ends the stream there; what was copied stays
// readable.
TEST(ImageFileStreamTest, CopyThatCannotBeWrittenEndsTheStream) {
  constexpr std::int64_t kRoom = 2 * 64 * 1024;
  d88::StreamSpool spool(std::make_unique<d88::MemoryStream>(kThreeBuffersAndABit),
                         std::make_unique<MemoryScratchFile>(kRoom),
                         d88::BufferedFile::kStreamLimit);
  std::vector<std::uint8_t> dest(16);
  d88::SystemError error;
  // Reading at kRoom needs the copy to grow past its room, so the write fails with EFBIG. The
  // spool records kCopyFailed and returns 0 like an end, and the caller's error stays empty, so
  // this is not a read error.
  EXPECT_EQ(spool.ReadAt(kRoom, dest.data(), 16, error), 0);
  EXPECT_EQ(spool.Problem().code, d88::StreamProblem::Code::kCopyFailed);
  EXPECT_EQ(spool.Problem().system.number, EFBIG);
  EXPECT_FALSE(error);
  // Bytes copied before the failed write are still read from the copy.
  EXPECT_EQ(spool.ReadAt(100, dest.data(), 16, error), 16);
  EXPECT_TRUE(std::equal(dest.begin(), dest.end(), kThreeBuffersAndABit.begin() + 100));
}

// --- The platform's side -----------------------------------------------------

#ifndef _WIN32

class PosixStreamTest : public testing::Test {
 protected:
  // temporary_ is declared before tmpdir_, whose initializer reads its path, so the directory
  // exists first. The variable also goes out of scope before the directory does.
  d88test::ScratchDir temporary_;
  d88test::ScopedVariable tmpdir_{"TMPDIR", temporary_.path().string()};
};

TEST_F(PosixStreamTest, PipeIsReadThroughACopyWithoutAName) {
  const d88test::PipeFeeder feeder(kThreeBuffersAndABit);
  d88::BufferedFile file;
  ASSERT_TRUE(file.Open(feeder.DevFdPath().c_str()));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_FALSE(file.StreamProblem());
  // This is checked while file is still open: the scratch copy leaves no entry in TMPDIR.
  EXPECT_TRUE(std::filesystem::is_empty(temporary_.path()));
}

TEST_F(PosixStreamTest, CopyThatCannotBeMadeFailsTheOpen) {
  const std::filesystem::path missing = temporary_ / "missing";
  // This TMPDIR names a folder that does not exist and holds for this test only, so the scratch
  // copy cannot be made.
  const d88test::ScopedVariable tmpdir("TMPDIR", missing.string());
  const d88test::PipeFeeder feeder(kThreeBuffersAndABit);
  d88::BufferedFile file;
  EXPECT_FALSE(file.Open(feeder.DevFdPath().c_str()));
  EXPECT_FALSE(file.IsOpen());
  // The open fails with kScratchFile, naming that folder and ENOENT. No stream was read, so
  // StreamProblem stays empty.
  EXPECT_EQ(file.OpenError().code, d88::OpenError::Code::kScratchFile);
  EXPECT_EQ(file.OpenError().folder, missing.string());
  EXPECT_EQ(file.OpenError().system.number, ENOENT);
  EXPECT_FALSE(file.StreamProblem());
}

#endif

}  // namespace
