#include "d88reader/memory_file.h"

#include <algorithm>
#include <cstring>

namespace d88 {

std::int32_t MemoryFile::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                SystemError& /*error*/) {
  const std::int64_t size = Size();
  if (offset < 0 || offset >= size || length <= 0) return 0;
  const std::int32_t count =
      static_cast<std::int32_t>(std::min<std::int64_t>(length, size - offset));
  std::memcpy(dest, bytes_.data() + offset, static_cast<std::size_t>(count));
  return count;
}

std::int32_t MemoryStream::Read(std::uint8_t* dest, std::int32_t length, SystemError& /*error*/) {
  const std::size_t left = bytes_.size() - position_;
  const std::size_t count = std::min({left, static_cast<std::size_t>(std::max(length, 0)),
                                      static_cast<std::size_t>(std::max(chunk_, 1))});
  // An empty vector's data() may be null, which memcpy may not be given.
  if (count > 0) std::memcpy(dest, bytes_.data() + position_, count);
  position_ += count;
  return static_cast<std::int32_t>(count);
}

}  // namespace d88
