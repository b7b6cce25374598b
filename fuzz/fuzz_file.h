// The file a fuzz input stands for, and the faults it asks for.
//
// Most inputs are the D88 file itself. An input that starts with kLayoutMagic
// describes a large sparse file in a few bytes instead: after the magic come
// pieces, each
//
//   +0  gap, 4 bytes LE: zero bytes before each copy of the piece's bytes
//   +4  length, 2 bytes LE
//   +6  copies, 2 bytes LE (0 counts as 1)
//   +8  the piece's `length` bytes
//
// and the file is, piece after piece, `copies` times the gap and the bytes,
// until 256 KiB of bytes are laid out or the file would pass 2 GiB.
// So a chain of thousands of records with 64 KiB of data each, or an image
// whose disk size leads 2 GB on, takes a few dozen bytes.
//
// An input that starts with kRaw2DMagic describes the file by pieces in the
// same way, and the file is then exactly the size of a raw 2D image
// (d88reader/file_format.h), cut or filled with zeros: the sectors of a 2D
// disk, or a file of that size that is a D88 file, from a few bytes.
//
// The faults come from kFaultBytes bytes just before the reader's arguments
// at the input's end (fuzz/reader_arguments.h): a stretch that cannot be
// read, reads cut short, an unknown size.

#ifndef D88_FUZZ_FUZZ_FILE_H_
#define D88_FUZZ_FUZZ_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "d88reader/file.h"
#include "support/faulty_file.h"

namespace fuzz {

inline constexpr std::string_view kLayoutMagic = "D88LAYOUT";
inline constexpr std::string_view kRaw2DMagic = "D88RAW2D";
inline constexpr std::size_t kFaultBytes = 5;

// A file's bytes as stretches of given bytes among zeros.
class FileLayout {
 public:
  // The layout `data` describes; its bytes must outlive the layout.
  static FileLayout Of(const std::uint8_t* data, std::size_t size);

  std::int64_t size() const { return size_; }
  // Copies the bytes [offset, offset + length) of the file into `dest`.
  void Copy(std::int64_t offset, std::uint8_t* dest, std::int32_t length) const;

 private:
  struct Extent {
    std::int64_t offset;
    const std::uint8_t* bytes;
    std::int64_t length;
  };
  // The file of the pieces from `at` on, or the input itself when it is
  // not `described`.
  static FileLayout Laid(const std::uint8_t* data, std::size_t size, std::size_t at,
                         bool described);
  std::vector<Extent> extents_;  // in file order, none overlapping
  std::int64_t size_ = 0;
};

// Writes the file the input stands for to a file of the process's own, as
// fuzz::WriteInput does, and returns its path: the file a kRaw2DMagic input
// describes, or else the input itself (a large sparse layout is only read
// through LayoutFile).
const char* WriteInputFile(const std::uint8_t* data, std::size_t size);

// The faults the input asks for; none when it is too short to ask.
d88test::Faults FaultsOf(const std::uint8_t* data, std::size_t size, std::int64_t fileSize);

// A d88::RandomAccessFile over a layout, failing as `faults` say.
class LayoutFile : public d88::RandomAccessFile {
 public:
  LayoutFile(const FileLayout& layout, d88test::Faults faults) : layout_(layout), faults_(faults) {}
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error) override;
  std::int64_t Size() const override { return faults_.knownSize ? layout_.size() : -1; }

 private:
  const FileLayout& layout_;
  d88test::Faults faults_;
};

}  // namespace fuzz

#endif  // D88_FUZZ_FUZZ_FILE_H_
