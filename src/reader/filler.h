// The filler a dumping tool writes into a sector it could not read
// (kFillerText), matched piece by piece.

#ifndef D88_READER_FILLER_H_
#define D88_READER_FILLER_H_

#include <cstdint>

#include "d88reader/track_records.h"

namespace d88 {

// Whether `size` bytes are kFillerText repeated from its start, a last
// repetition perhaps cut short. A piece that starts a whole number of
// repetitions into a sector is matched the same way.
inline bool RepeatsFillerText(const std::uint8_t* bytes, std::int32_t size) {
  for (std::int32_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(kFillerText[i % kFillerTextSize])) return false;
  }
  return true;
}

}  // namespace d88

#endif  // D88_READER_FILLER_H_
