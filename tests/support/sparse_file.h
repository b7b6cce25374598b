// A file in memory of any size, gigabytes too: stretches of given bytes
// among zeros, as a sparse file on disk is. For tests of what lies past the
// reach of the reader's 32-bit offsets, without writing 2 GiB anywhere.

#ifndef D88_SUPPORT_SPARSE_FILE_H_
#define D88_SUPPORT_SPARSE_FILE_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "d88reader/file.h"

namespace d88test {

class SparseFile : public d88::RandomAccessFile {
 public:
  explicit SparseFile(std::int64_t size) : size_(size) {}

  // Puts `bytes` at `offset`; a later stretch wins where two overlap. The
  // file grows to hold them.
  SparseFile& Put(std::int64_t offset, std::vector<std::uint8_t> bytes) {
    size_ = std::max(size_, offset + static_cast<std::int64_t>(bytes.size()));
    stretches_.emplace_back(offset, std::move(bytes));
    return *this;
  }

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& /*error*/) override {
    if (offset >= size_) return 0;
    const std::int64_t end = std::min(size_, offset + length);
    std::memset(dest, 0, static_cast<std::size_t>(end - offset));
    for (const auto& [start, bytes] : stretches_) {
      const std::int64_t from = std::max(start, offset);
      const std::int64_t to = std::min(start + static_cast<std::int64_t>(bytes.size()), end);
      if (from < to) {
        std::memcpy(dest + (from - offset), bytes.data() + (from - start),
                    static_cast<std::size_t>(to - from));
      }
    }
    return static_cast<std::int32_t>(end - offset);
  }

  std::int64_t Size() const override { return size_; }

  // Writes the same file to `path`, its zeros as holes where the file system
  // keeps them so.
  void WriteTo(const std::filesystem::path& path) const {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (const auto& [start, bytes] : stretches_) {
        out.seekp(start);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
      }
      if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size_));
  }

 private:
  std::int64_t size_;
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> stretches_;
};

}  // namespace d88test

#endif  // D88_SUPPORT_SPARSE_FILE_H_
