/*
 * Checks ImageFile against known bytes: a file on disk and a stream (a named pipe on Windows, a
 * pipe opened through its /dev/fd path elsewhere) must give the same stretches through Seek, Read,
 * ReadExact and ReadRecord. A stream is copied into a temporary file under TMPDIR, so the POSIX
 * stream tests point TMPDIR at a scratch directory, check that the copy leaves no name there, and
 * make the copy fail through a missing directory or a file size limit. A limit set with
 * SetStreamLimit before Open decides when StreamProblem reports that a stream was read only in
 * part.
 */
#include "reader/image_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/image_builder.h"
#include "testing/test_files.h"
#ifndef _WIN32
#include "testing/child_process.h"
#endif

namespace {

// Bytes whose value depends on their position: i * 7 alone repeats every 256 bytes, and the i /
// 251 term shifts it, so the pattern does not simply repeat.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads stretches inside the buffer, across its end, longer than it, and
// past the end of the file, each as ReadExact and as Read, and checks them
// against `bytes`.
void ExpectStretchesOf(ImageFile& file, const std::vector<std::uint8_t>& bytes) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t k = ImageFile::kBufferSize;
  // Each case sits at a buffer edge, spans more than a buffer, runs past the end of the file,
  // starts past it, or asks for nothing.
  const struct {
    std::int64_t offset;
    std::int32_t length;
  } cases[] = {{0, 16},        {10, 100},          {k - 8, 16},        {k - 1, 1},
               {5, static_cast<std::int32_t>(2 * k)}, {k + 3, static_cast<std::int32_t>(k)},
               {size - 10, 50}, {size, 1}, {size + 100, 4}, {0, 0}, {2 * k + 7, 688}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    const std::int64_t available = size - c.offset;
    // What the file holds from the offset, clamped to 0..length: {size - 10, 50} gives 10, {size +
    // 100, 4} gives 0, and {0, 0} gives 0, which counts as a whole read.
    const std::int64_t expected = available < 0 ? 0 : (available < c.length ? available : c.length);

    std::vector<std::uint8_t> exact(static_cast<std::size_t>(c.length));
    file.Seek(c.offset);
    // ReadExact is true only when every asked byte is there; after a false one the position is not
    // checked.
    ASSERT_EQ(file.ReadExact(exact.data(), c.length), expected == c.length);
    if (expected == c.length) {
      EXPECT_EQ(file.Position(), c.offset + c.length);
      EXPECT_TRUE(std::equal(exact.begin(), exact.end(), bytes.begin() + c.offset));
    }

    // Eight more bytes of 0xEE than asked show that Read writes nothing past the count it returns.
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(c.length) + 8, 0xEE);
    file.Seek(c.offset);
    const std::int32_t got = file.Read(dest.data(), c.length);
    ASSERT_EQ(got, expected);
    EXPECT_EQ(file.Position(), c.offset + got);
    for (std::int32_t i = 0; i < got; ++i) {
      ASSERT_EQ(dest[static_cast<std::size_t>(i)], bytes[static_cast<std::size_t>(c.offset + i)]) << i;
    }
    for (std::size_t i = static_cast<std::size_t>(got); i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE);
  }
}

// Three whole buffers and 123 bytes more, so that stretches cross buffer edges and the last buffer
// is only partly filled.
const std::vector<std::uint8_t> kThreeBuffersAndABit = Counting(3 * ImageFile::kBufferSize + 123);

TEST(ImageFileTest, ReadsAnyStretchAsInTheFile) {
  d88test::ScratchDir dir;
  d88test::WriteFile(dir / "f", kThreeBuffersAndABit);
  ImageFile file;
  ASSERT_TRUE(file.Open((dir / "f").string().c_str()));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_EQ(file.StreamProblem(), "");
}

TEST(ImageFileTest, ReadRecordNeedsEveryByte) {
  d88test::ScratchDir dir;
  const std::vector<std::uint8_t> bytes = Counting(ImageFile::kBufferSize + 40);
  d88test::WriteFile(dir / "f", bytes);
  ImageFile file;
  ASSERT_TRUE(file.Open((dir / "f").string().c_str()));

  file.Seek(ImageFile::kBufferSize - 4);  // straddles the first buffer's end
  const std::uint8_t* record = file.ReadRecord(16);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], bytes[ImageFile::kBufferSize - 4]);
  EXPECT_EQ(record[15], bytes[ImageFile::kBufferSize + 11]);

  // With 15 bytes left a 16-byte record is null; with exactly 16 it is given.
  file.Seek(static_cast<std::int64_t>(bytes.size()) - 15);
  EXPECT_EQ(file.ReadRecord(16), nullptr);
  file.Seek(static_cast<std::int64_t>(bytes.size()) - 16);
  EXPECT_NE(file.ReadRecord(16), nullptr);
  // A record longer than the buffer is null.
  EXPECT_EQ(file.ReadRecord(ImageFile::kBufferSize + 1), nullptr);
}

TEST(ImageFileTest, OpenFailsForMissingFileDirectoryAndNull) {
  d88test::ScratchDir dir;
  ImageFile file;
  // The system's own words, which on Windows are its own messages.
  EXPECT_FALSE(file.Open((dir / "missing").string().c_str()));
#ifdef _WIN32
  EXPECT_NE(file.OpenError(), "");
#else
  EXPECT_EQ(file.OpenError(), std::strerror(ENOENT));
#endif
  EXPECT_FALSE(file.Open(dir.path().string().c_str()));
#ifdef _WIN32
  EXPECT_NE(file.OpenError(), "");
#else
  EXPECT_EQ(file.OpenError(), std::strerror(EISDIR));
#endif
  // A null path fails too, and a file that is not open reads nothing.
  EXPECT_FALSE(file.Open(nullptr));
  EXPECT_FALSE(file.IsOpen());
  std::uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0);
}

// --- Streams ------------------------------------------------------------------

#ifdef _WIN32

// A named pipe that serves `bytes` to the first client, from a thread.
class NamedPipeServer {
 public:
  // The process id keeps pipes of test processes running at once apart; one instance, outbound
  // only, byte mode.
  explicit NamedPipeServer(const std::vector<std::uint8_t>& bytes)
      : name_(L"\\\\.\\pipe\\d88reader-test-" + std::to_wstring(GetCurrentProcessId())) {
    pipe_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                             64 * 1024, 64 * 1024, 0, nullptr);
    // `bytes` is taken by reference into the thread, so the vector must outlive the server, as the
    // global kThreeBuffersAndABit does.
    writer_ = std::thread([this, &bytes] {
      // ERROR_PIPE_CONNECTED means the client connected before ConnectNamedPipe was called, which
      // is still a connection.
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      std::size_t done = 0;
      while (done < bytes.size()) {
        DWORD written = 0;
        // WriteFile may write fewer bytes than asked, so the loop moves on by `written`, in chunks
        // of at most 1 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(pipe_, bytes.data() + done, chunk, &written, nullptr)) break;
        done += written;
      }
      // Flushing waits until the client has read what was written; disconnecting then gives it the
      // end of the stream.
      FlushFileBuffers(pipe_);
      DisconnectNamedPipe(pipe_);
    });
  }
  ~NamedPipeServer() {
    // The thread is joined before the handle is closed, since it still writes through the handle.
    writer_.join();
    CloseHandle(pipe_);
  }
  // Narrowing each wide character is enough because the name is ASCII.
  std::string path() const { return std::string(name_.begin(), name_.end()); }

 private:
  std::wstring name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  std::thread writer_;
};

TEST(ImageFileStreamTest, ReadsAnyStretchAsTheFileDoes) {
  const NamedPipeServer server(kThreeBuffersAndABit);
  ImageFile file;
  ASSERT_TRUE(file.Open(server.path().c_str()));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_EQ(file.StreamProblem(), "");
  file.Close();
}

#else

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // Only the pointer to `name` is kept, so it must outlive the object, as a string literal does.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable twice.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ImageFileStreamTest : public testing::Test {
 protected:
  d88test::ScratchDir temporary_;
  // Members are built in order of declaration: the scratch directory exists before TMPDIR names
  // it, and TMPDIR is restored before the directory is removed.
  ScopedVariable tmpdir_{"TMPDIR", temporary_.path().string()};
};

TEST_F(ImageFileStreamTest, ReadsAnyStretchAsTheFileDoes) {
  const d88test::PipeFeeder feeder(kThreeBuffersAndABit);
  ImageFile file;
  ASSERT_TRUE(file.Open(feeder.DevFdPath().c_str()));
  ExpectStretchesOf(file, kThreeBuffersAndABit);
  EXPECT_EQ(file.StreamProblem(), "");
  // The copy has no name, not even while it is read.
  EXPECT_TRUE(std::filesystem::is_empty(temporary_.path()));
}

// A stream that holds exactly the limit reports nothing; only one with a byte past it, or one that
// never ends, reports the limit. The read at kLimit - 10 gives min(10, size - 99,990) bytes: 9 for
// a stream of 99,999.
TEST_F(ImageFileStreamTest, ReadsEndAtTheLimit) {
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
    const std::vector<std::uint8_t> bytes = Counting(c.size);
    const d88test::PipeFeeder feeder(bytes, c.endless);
    ImageFile file;
    file.SetStreamLimit(kLimit);
    ASSERT_TRUE(file.Open(feeder.DevFdPath().c_str()));
    std::vector<std::uint8_t> dest(20);
    file.Seek(kLimit - 10);
    const std::int32_t got = file.Read(dest.data(), 20);
    EXPECT_EQ(got, std::min<std::int64_t>(10, static_cast<std::int64_t>(c.size) - (kLimit - 10)));
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + got, bytes.begin() + (kLimit - 10)));
    EXPECT_EQ(file.StreamProblem(), c.limitReached ? "only the first 100000 bytes of a stream are read" : "");
  }
}

TEST_F(ImageFileStreamTest, CopyThatCannotBeMadeFailsTheOpen) {
  const std::filesystem::path missing = temporary_ / "missing";
  // This variable overrides the fixture's TMPDIR for the test and puts it back on leaving.
  const ScopedVariable tmpdir("TMPDIR", missing.string());
  const d88test::PipeFeeder feeder(kThreeBuffersAndABit);
  ImageFile file;
  EXPECT_FALSE(file.Open(feeder.DevFdPath().c_str()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.StreamProblem(), file.OpenError());
  EXPECT_EQ(file.OpenError(),
            "cannot create a temporary file in " + missing.string() + ": No such file or directory");
}

// A file size limit stands in for a full disk: the copy stops growing, and
// the stream reads as if it ended there.
TEST_F(ImageFileStreamTest, CopyThatCannotBeWrittenEndsTheStream) {
  // Two buffers' worth: the copy can hold the first two buffers of the three and a bit the pipe
  // gives.
  constexpr rlim_t kFileLimit = 2 * ImageFile::kBufferSize;
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  const rlimit lowered{kFileLimit, previous.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);

  const d88test::PipeFeeder feeder(kThreeBuffersAndABit);
  ImageFile file;
  const bool opened = file.Open(feeder.DevFdPath().c_str());
  std::vector<std::uint8_t> dest(ImageFile::kBufferSize);
  file.Seek(static_cast<std::int64_t>(kFileLimit));
  // -1 keeps a stream that did not open from being read.
  const std::int32_t got = opened ? file.Read(dest.data(), 16) : -1;
  const std::string error = file.StreamProblem();

  // Limits and handler are put back before any ASSERT, since a failing ASSERT returns from the
  // test and would leave them lowered for the tests after it.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(opened);
  // At the offset where the copy stopped growing, the stream reads as ended.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, std::string("cannot copy the stream to a temporary file: ") + std::strerror(EFBIG));
  file.Seek(100);
  EXPECT_EQ(file.Read(dest.data(), 16), 16);  // what was copied stays readable
}

#endif

}  // namespace
