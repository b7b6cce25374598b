/// @file
/// Files whose bytes are in memory, read through the same seam as files on
/// disk: for images a program already holds, and for tests.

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

}  // namespace d88

#endif  // D88_READER_MEMORY_FILE_H_
