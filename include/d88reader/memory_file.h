/// @file
/// Files whose bytes are in memory, read and written through the same seams
/// as files on disk: for images a program already holds or makes, and for
/// tests.

#ifndef D88_READER_MEMORY_FILE_H_
#define D88_READER_MEMORY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "file.h"

namespace d88 {

/// Reads at any position in bytes it owns; its size is known, so a read at
/// its end costs no call.
class MemoryFile : public RandomAccessFile {
 public:
  /// A file of `bytes`.
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  /// Copies what `bytes` holds at `offset`; never fails.
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override;
  /// The number of bytes it owns.
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// Gives the bytes it owns in order, at most `chunk` at a time, as a pipe
/// does: for trying what a program makes of a stream.
class MemoryStream : public SequentialFile {
 public:
  /// A stream of `bytes`, handed out at most `chunk` (> 0) at a time.
  explicit MemoryStream(std::vector<std::uint8_t> bytes, std::int32_t chunk = 4096)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  /// The next bytes, at most `chunk`; 0 once all were given; never fails.
  std::int32_t Read(std::uint8_t* dest, std::int32_t length, SystemError& error) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::int32_t chunk_;
};

/// Keeps what is written to it in memory: for a web page that offers the
/// bytes of a file it made, and for tests.
class MemoryOutput : public WritableFile {
 public:
  /// Copies `data` in at `offset`; bytes between the end and `offset` are 0.
  /// Fails with ENOMEM when memory runs out, with EINVAL for a negative
  /// `offset` or a `length` below 1.
  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               SystemError& error) override;

  /// The bytes written.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  /// Hands the bytes over; it is empty afterwards.
  std::vector<std::uint8_t> TakeBytes() { return std::exchange(bytes_, {}); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace d88

#endif  // D88_READER_MEMORY_FILE_H_
