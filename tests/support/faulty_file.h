// Files in memory that fail on demand, for tests of what the reader makes of
// failing media: reads that meet a bad stretch fail as Linux fails them (the
// bytes before it arrive, the next read fails with EIO), and reads may come
// back shorter than asked anywhere, as on FUSE and network file systems.
// Likewise an output whose writes fail, for the writer.

#ifndef D88_SUPPORT_FAULTY_FILE_H_
#define D88_SUPPORT_FAULTY_FILE_H_

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/file.h"
#include "d88reader/memory_file.h"

namespace d88test {

struct Faults {
  std::int64_t badFrom = -1;  // bytes [badFrom, badTo) cannot be read
  std::int64_t badTo = -1;
  std::int32_t longestRead = 0;  // > 0: no read returns more bytes
  bool knownSize = true;         // whether Size() tells the size
};

// What a read of the bad stretch fails with: EIO, as from a failing disk.
inline constexpr d88::SystemError kBadRead{EIO, EIO};

// What a read of `length` bytes at `offset` of a file of `size` bytes
// returns under `faults`: how many bytes arrive, 0 at the end, or
// d88::kReadError with kBadRead in `error`.
inline std::int32_t ReadLength(const Faults& faults, std::int64_t size, std::int64_t offset,
                               std::int32_t length, d88::SystemError& error) {
  if (offset >= size) return 0;
  std::int64_t end = std::min<std::int64_t>(size, offset + length);
  if (faults.longestRead > 0) end = std::min<std::int64_t>(end, offset + faults.longestRead);
  if (faults.badFrom >= 0 && offset < faults.badTo && end > faults.badFrom) {
    if (offset >= faults.badFrom) {
      error = kBadRead;
      return d88::kReadError;
    }
    end = faults.badFrom;
  }
  return static_cast<std::int32_t>(end - offset);
}

class FaultyFile : public d88::RandomAccessFile {
 public:
  FaultyFile(std::vector<std::uint8_t> bytes, Faults faults)
      : bytes_(std::move(bytes)), faults_(faults) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error) override {
    ++reads_;
    const std::int32_t got =
        ReadLength(faults_, static_cast<std::int64_t>(bytes_.size()), offset, length, error);
    if (got > 0) std::memcpy(dest, bytes_.data() + offset, static_cast<std::size_t>(got));
    return got;
  }

  std::int64_t Size() const override {
    return faults_.knownSize ? static_cast<std::int64_t>(bytes_.size()) : -1;
  }

  int reads() const { return reads_; }
  // Faults from the next read on: for a file that goes bad after it was
  // opened.
  void SetFaults(const Faults& faults) { faults_ = faults; }

 private:
  std::vector<std::uint8_t> bytes_;
  Faults faults_;
  int reads_ = 0;
};

// A stream that gives `bytes` at most `chunk` at a time, then fails instead
// of ending if `failAtEnd`, as a pipe from a failing source does.
class FaultyStream : public d88::SequentialFile {
 public:
  FaultyStream(std::vector<std::uint8_t> bytes, bool failAtEnd, std::int32_t chunk = 4096)
      : bytes_(std::move(bytes)), failAtEnd_(failAtEnd), chunk_(chunk) {}

  std::int32_t Read(std::uint8_t* dest, std::int32_t length, d88::SystemError& error) override {
    const std::size_t left = bytes_.size() - position_;
    if (left == 0 && failAtEnd_) {
      error = kBadRead;
      return d88::kReadError;
    }
    const std::size_t count =
        std::min({left, static_cast<std::size_t>(length), static_cast<std::size_t>(chunk_)});
    std::memcpy(dest, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<std::int32_t>(count);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failAtEnd_;
  std::int32_t chunk_;
};

// A read error as tests compare it: its offset and errno value.
using ErrorAt = std::pair<std::int64_t, int>;
inline ErrorAt ErrorOf(const d88::ReadError& error) { return {error.offset, error.system.number}; }
inline std::optional<ErrorAt> ErrorOf(const std::optional<d88::ReadError>& error) {
  if (!error) return std::nullopt;
  return ErrorOf(*error);
}
// The failure of a read that starts at `offset` in the bad stretch.
inline ErrorAt BadReadAt(std::int64_t offset) { return {offset, kBadRead.number}; }

// Keeps what is written to it in memory, as d88::MemoryOutput does, and
// fails, as a full or failing disk fails a write, from its `failAt`-th write
// on (counted from 1; 0: never): that write, and every one after it, writes
// nothing and fails with `error`. It notes each write's place and length.
class FailingOutput : public d88::WritableFile {
 public:
  explicit FailingOutput(int failAt = 0, d88::SystemError error = {ENOSPC, ENOSPC})
      : failAt_(failAt), error_(error) {}

  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               d88::SystemError& error) override {
    writes.emplace_back(offset, length);
    if (failAt_ > 0 && static_cast<int>(writes.size()) >= failAt_) {
      error = error_;
      return false;
    }
    return bytes_.WriteAt(offset, data, length, error);
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_.Bytes(); }

  std::vector<std::pair<std::int64_t, std::int32_t>> writes;

 private:
  int failAt_;
  d88::SystemError error_;
  d88::MemoryOutput bytes_;
};

// The read errors a reader reports, in order.
class ReportedErrors : public d88::D88Reader::Reporter {
 public:
  void Report(const d88::ReadError& error) override { errors.push_back(error); }
  std::vector<d88::ReadError> errors;
};

}  // namespace d88test

#endif  // D88_SUPPORT_FAULTY_FILE_H_
