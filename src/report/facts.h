// What the text and the JSON report say alike, worked out once.

#ifndef D88_REPORT_FACTS_H_
#define D88_REPORT_FACTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/cut_catalogue.h"
#include "console/messages.h"
#include "cut/cut_run.h"
#include "d88reader/d88_reader.h"

namespace report {

// What a report shows besides the images: with `map` (or `ids`) every
// present track of each image.
struct Options {
  bool ids = false;  // the sector IDs of each track (text)
  bool map = false;  // every record of each track, and what is odd about it
};

// "2D", "2DD", "2HD", or the byte as "0xNN".
std::string MediaName(std::int32_t media);

// The texts for people are in English unless `words` are of another
// language; the JSON document takes them in English.
const console::Messages& EnglishWords();

// Why d88cut passes over an image whose boot sector read delivered
// `delivered` bytes: "no boot sector", "a boot sector of only N bytes",
// "no mark".
std::string NotRecognisedReason(std::int32_t delivered, const console::Messages& words = EnglishWords());

// Tracks of the selected disk that lead to records.
std::int32_t PresentTracks(const d88::D88Reader& reader);

// The boot sector's status text when the image marks it bad, else "".
std::string BootSectorProblem(d88::D88Reader& reader, const BootSector& boot,
                              const console::Messages& words = EnglishWords());


// "track 45 sector 14 missing", "track 20 sector 1: 100 of 256 bytes",
// "track 23 sector 5: data CRC error", "track 23 sector 9: read error"; a
// short sector that is also marked bad has both: "track 20 sector 1: 100 of
// 256 bytes, data CRC error".
std::string RunProblemText(const RunProblem& problem, const console::Messages& words = EnglishWords());

// What of the reader's file could not be read: its first read error ("read
// error at offset N: REASON"), or what of a stream was left unread; "" when
// nothing.
std::string FileProblem(const d88::D88Reader& reader);

// "MFM", "FM" or "mixed" for records of which `fm` of `count` are FM.
std::string_view DensityName(std::int32_t fm, std::int32_t count,
                             const console::Messages& words = EnglishWords());

}  // namespace report

#endif  // D88_REPORT_FACTS_H_
