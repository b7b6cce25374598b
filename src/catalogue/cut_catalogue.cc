/*
 * Picks the disk kind whose mark matches the boot sector, testing kinds in table order so that the
 * first match wins.
 */
#include "catalogue/cut_catalogue.h"

#include <algorithm>

namespace catalogue {

const DiskKind* RecogniseBootSector(const std::uint8_t* boot, std::int32_t delivered) {
  for (const DiskKind& disk : kDiskKinds) {
    const DiskMark& mark = disk.mark;
    // A mark that ends past the delivered bytes is skipped, so stale buffer bytes never match.
    if (delivered >= mark.End() &&
        std::equal(
            mark.text.begin(), mark.text.end(), boot + mark.position,
            [](char text, std::uint8_t byte) { return static_cast<std::uint8_t>(text) == byte; })) {
      return &disk;
    }
  }
  return nullptr;
}

}  // namespace catalogue
