#include "d88reader/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

namespace d88 {

namespace {

// An error of memory as the system would give it: the Windows code beside
// errno on Windows.
SystemError MemoryError(int number) {
#ifdef _WIN32
  const std::uint32_t native = number == ENOMEM
                                   ? ERROR_NOT_ENOUGH_MEMORY
                                   : static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER);
#else
  const auto native = static_cast<std::uint32_t>(number);
#endif
  return SystemError{number, native};
}

}  // namespace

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

bool MemoryOutput::WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
                           SystemError& error) {
  if (offset < 0 || length < 1) {
    error = MemoryError(EINVAL);
    return false;
  }
  const auto end = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length);
  // A 32-bit address space (a web page) holds less than the offsets reach.
  if (end > bytes_.max_size()) {
    error = MemoryError(ENOMEM);
    return false;
  }
  if (end > bytes_.size()) {
    try {
      bytes_.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
      error = MemoryError(ENOMEM);
      return false;
    }
  }
  std::memcpy(bytes_.data() + offset, data, static_cast<std::size_t>(length));
  return true;
}

}  // namespace d88
