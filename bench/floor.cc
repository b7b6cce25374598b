// The floor for a cut of the two-disk set: creates the six output files of
// the catalogue with their sizes, without reading anything. Plain create,
// write, close in the current directory; no temporary file, no rename.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "catalogue/cut_catalogue.h"

namespace {

using catalogue::CutEntry;

std::uint8_t zeroes[catalogue::kSectorBufferSize];

constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

bool WriteWhole(const CutEntry& entry) {
  const std::string name(entry.name);
  const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (handle < 0) return false;
  const auto size = static_cast<std::size_t>(entry.size);
  const ssize_t written = ::write(handle, zeroes, size);
  const bool closed = ::close(handle) == 0;
  return closed && written >= 0 && static_cast<std::size_t>(written) == size;
}

bool WriteTable(std::span<const CutEntry> table) {
  for (const CutEntry& entry : table) {
    if (!WriteWhole(entry)) {
      std::fprintf(stderr, "d88floor: %s: %s\n", std::string(entry.name).c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  return WriteTable(catalogue::kDiskATable) && WriteTable(catalogue::kDiskBTable) ? 0 : 1;
}
