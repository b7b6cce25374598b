// Opens a D88 file and prints how many images the reader found, nothing
// more: bench/run traces it to see what indexing alone reads from the file.

#include <cstdio>
#include <optional>

#include "d88reader/d88_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: d88index_only D88FILE\n");
    return 2;
  }
  d88::D88Reader reader;
  if (!reader.Open(argv[1])) {
    std::fprintf(stderr, "d88index_only: cannot open %s\n", argv[1]);
    return 1;
  }
  std::printf("%d\n", static_cast<int>(reader.GetDiskCount()));
  // A count that a read error cut short is no measure of indexing.
  if (const std::optional<d88::ReadError>& error = reader.GetIndexError()) {
    std::fprintf(stderr, "d88index_only: %s: read error at offset %lld\n", argv[1],
                 static_cast<long long>(error->offset));
    return 1;
  }
  return 0;
}
