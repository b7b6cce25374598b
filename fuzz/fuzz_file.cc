/*
 * Builds the file that a fuzz input stands for, and the faults it asks for. FileLayout::Of looks
 * at the input's magic, and Laid turns the piece records into extents in file order that point
 * into the input; Copy lays those extents over zeros. WriteInputFile writes a real file only for
 * raw 2D layouts, and FaultsOf decodes the fault bytes near the input's end. LayoutFile::ReadAt
 * joins the two: d88test::ReadLength decides how much a read yields, and Copy supplies those
 * bytes. A layout borrows the input's bytes, so the input must outlive every layout and LayoutFile
 * made from it.
 */
#include "fuzz/fuzz_file.h"

#include <algorithm>
#include <cstring>

#include "d88reader/file_format.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_arguments.h"

namespace fuzz {
namespace {

// The header of each piece: a 4-byte gap, a 2-byte length and a 2-byte count of copies, as Laid
// reads them.
constexpr std::size_t kPieceHeaderSize = 8;
// Bounds that keep a run on any layout within the fuzz timeout under the
// sanitizers: 256 KiB of bytes that are not zeros (16384 record headers,
// walked for each of up to 64 images), and offsets a D88 file can reach.
constexpr std::int64_t kMostBytes = std::int64_t{256} << 10;
constexpr std::int64_t kLargestFile = std::int64_t{1} << 31;

// Reads `bytes` bytes as a little-endian unsigned number by folding in from the last byte: {0x34,
// 0x12} gives 0x1234.
std::uint32_t Fixed(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view magic) {
  return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

}  // namespace

FileLayout FileLayout::Of(const std::uint8_t* data, std::size_t size) {
  // A raw 2D input is also a described one, and its pieces start right after its own magic.
  const bool raw2D = StartsWith(data, size, kRaw2DMagic);
  FileLayout layout = Laid(data, size, raw2D ? kRaw2DMagic.size() : kLayoutMagic.size(),
                           raw2D || StartsWith(data, size, kLayoutMagic));
  // Extents are in file order, so only the last one kept can run past the raw 2D size; it is
  // trimmed, and size_ is then forced to that size, which pads a shorter layout with zeros.
  if (raw2D) {
    constexpr std::int64_t kSize = d88::kRaw2DFileSize;
    std::erase_if(layout.extents_, [](const Extent& e) { return e.offset >= kSize; });
    if (!layout.extents_.empty()) {
      Extent& last = layout.extents_.back();
      last.length = std::min(last.length, kSize - last.offset);
    }
    layout.size_ = kSize;
  }
  return layout;
}

FileLayout FileLayout::Laid(const std::uint8_t* data, std::size_t size, std::size_t at,
                            bool described) {
  FileLayout layout;
  // An input that describes nothing is one extent holding all its bytes; an empty input has no
  // extent and size 0.
  if (!described) {
    if (size > 0) layout.extents_.push_back(Extent{0, data, static_cast<std::int64_t>(size)});
    layout.size_ = static_cast<std::int64_t>(size);
    return layout;
  }
  std::int64_t bytesLaid = 0;
  // `at` never passes `size`, because each length is cut to what remains; a trailing partial
  // header is ignored.
  while (size - at >= kPieceHeaderSize) {
    const std::int64_t gap = Fixed(data + at, 4);
    // A length that runs past the input is cut to the bytes that remain, so `bytes` never points
    // outside the input.
    const std::size_t length =
        std::min<std::size_t>(Fixed(data + at + 4, 2), size - at - kPieceHeaderSize);
    const std::int64_t copies = std::max<std::uint32_t>(Fixed(data + at + 6, 2), 1);
    const std::uint8_t* bytes = data + at + kPieceHeaderSize;
    at += kPieceHeaderSize + length;
    // The budget is checked before each copy, so the last copy may pass it by less than 64 KiB.
    // Zero-length copies never count toward it: gap 0x10000 with length 0 and 65535 copies grows
    // the file until the check below stops it near 2 GiB.
    for (std::int64_t i = 0; i < copies && bytesLaid < kMostBytes; ++i) {
      const std::int64_t start = layout.size_ + gap;
      // Returns the layout built so far and drops this piece and every later one, so size_ stays
      // at most 2 GiB.
      if (start + static_cast<std::int64_t>(length) > kLargestFile) return layout;
      if (length > 0) {
        layout.extents_.push_back(Extent{start, bytes, static_cast<std::int64_t>(length)});
      }
      // With gap 16, length 4 and 2 copies on an empty layout, the extents start at 16 and 36 and
      // the size becomes 40.
      layout.size_ = start + static_cast<std::int64_t>(length);
      bytesLaid += static_cast<std::int64_t>(length);
    }
  }
  return layout;
}

void FileLayout::Copy(std::int64_t offset, std::uint8_t* dest, std::int32_t length) const {
  // Zeroing first makes gaps, and anything past the last extent, read as zeros.
  std::memset(dest, 0, static_cast<std::size_t>(length));
  const std::int64_t end = offset + length;
  // The first extent that ends past `offset`.
  auto extent = std::partition_point(extents_.begin(), extents_.end(), [offset](const Extent& e) {
    return e.offset + e.length <= offset;
  });
  for (; extent != extents_.end() && extent->offset < end; ++extent) {
    // Clips the extent to the request: an extent at 100 of length 50, read from 120 for 100 bytes,
    // gives from 120 to 150, so 30 bytes go to dest + 0 from bytes + 20.
    const std::int64_t from = std::max(offset, extent->offset);
    const std::int64_t to = std::min(end, extent->offset + extent->length);
    std::memcpy(dest + (from - offset), extent->bytes + (from - extent->offset),
                static_cast<std::size_t>(to - from));
  }
}

const char* WriteInputFile(const std::uint8_t* data, std::size_t size) {
  // Every other input, including a large sparse layout, is written as it stands.
  if (!StartsWith(data, size, kRaw2DMagic)) return WriteInput(data, size);
  const FileLayout layout = FileLayout::Of(data, size);
  // Kept across calls so each raw 2D input reuses the same storage.
  static std::vector<std::uint8_t> bytes;
  bytes.resize(static_cast<std::size_t>(layout.size()));
  layout.Copy(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return WriteInput(bytes.data(), bytes.size());
}

d88test::Faults FaultsOf(const std::uint8_t* data, std::size_t size, std::int64_t fileSize) {
  d88test::Faults faults;
  // An input too short to hold the fault and argument bytes gets default faults.
  if (size < kParameterBytes + kFaultBytes) return faults;
  const std::uint8_t* p = data + size - kParameterBytes - kFaultBytes;
  enum : std::uint8_t { kBadStretch = 1u << 0, kShortReads = 1u << 1, kUnknownSize = 1u << 2 };
  if (p[0] & kBadStretch) {
    // Where, as a fraction of the file; how long, as a power of two up to
    // 32 KiB (the low half of the last byte; the high half sizes reads).
    faults.badFrom = fileSize * Fixed(p + 1, 3) >> 24;  // below 2^55: no overflow
    // The low nibble n gives a bad stretch of 1 << n bytes, from 1 to 32768.
    faults.badTo = faults.badFrom + (std::int64_t{1} << (p[4] & 0x0F));
  }
  // The high nibble sizes the longest read in the same way, from 1 to 32768 bytes.
  if (p[0] & kShortReads) faults.longestRead = 1 << (p[4] >> 4);
  // A set bit makes Size report -1.
  faults.knownSize = (p[0] & kUnknownSize) == 0;
  return faults;
}

std::int32_t LayoutFile::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                d88::SystemError& error) {
  // Given the faults and the layout's size, ReadLength decides how many bytes this read yields;
  // only that many are copied.
  const std::int32_t got = d88test::ReadLength(faults_, layout_.size(), offset, length, error);
  if (got > 0) layout_.Copy(offset, dest, got);
  return got;
}

}  // namespace fuzz
