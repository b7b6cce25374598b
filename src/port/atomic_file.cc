// What is the same on every platform of the file written all or nothing.

#include "port/atomic_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace port {
namespace {

// WriteAtomically hands its bytes on in pieces of at most this size, which
// AtomicFile::WriteAt's length takes.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

}  // namespace

bool WriteAtomically(const char* name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error) {
  AtomicFile file;
  if (!file.Create(name, error)) return false;
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(size - done, kLargestPiece);
    if (!file.WriteAt(static_cast<std::int64_t>(done), data + done,
                      static_cast<std::int32_t>(piece), error)) {
      return false;
    }
    done += piece;
  }
  return file.Commit(error);
}

}  // namespace port
