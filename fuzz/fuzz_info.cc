// Fuzz target for the d88info report.
//
// The input is a D88 file (or describes a raw 2D image: fuzz/fuzz_file.h),
// reported as d88info reports it. The report must say how many images the
// file holds and give one line to each, or say in one line that the file is
// no D88 file, and no byte
// that could control a terminal may reach either stream: every byte is a
// line end, printable ASCII, or part of a Shift_JIS character (half-width
// katakana, or a lead byte with its trail byte).
//
// Each input is reported once more with --json (and --map where the text
// had --ids): the document must parse as JSON (RFC 8259, UTF-8), hold no
// control byte, be of version 1, give the file the images the text gave it
// and the format it was read as (null, with why, where the text said it is
// no D88 file), and name each record's oddities once each, in their fixed
// order.
//
// A file of few records in all is reported with --ids, and --map. A few
// bytes can make a file whose 64 images have 164 tracks that all walk one
// chain of thousands of records (a raw 2D-sized file from a kRaw2DMagic
// input, or 64 KiB of input): hundreds of megabytes of IDs and map, minutes
// of work under the sanitizers. The records are counted first, as far as the
// bound, so that the work of any input stays within the fuzz timeout; IDs
// and records are numbers, and the names and paths that could carry control
// bytes are reported either way.
//
// The report is the one scripts read whatever the environment: in the C
// locale, English words and names as the file's bytes (d88info writes in
// the locale's language and character set).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "d88info/d88info.h"
#include "d88reader/d88_format.h"
#include "d88reader/d88_reader.h"
#include "d88reader/track_records.h"
#include "facts/track_map.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/fuzz_support.h"
#include "report/words.h"
#include "support/json_value.h"

namespace {

// The most records, in all tracks of all images, of a file reported with
// --ids and --map: a document of a few hundred kilobytes at most, parsed
// into a tree in a fraction of a second under the sanitizers.
constexpr std::int64_t kMostMappedRecords = 2048;

// Whether the file at `path` has at most kMostMappedRecords records in all
// the tracks of all its images; counting stops past the bound.
bool FewRecords(const char* path) {
  d88::D88Reader reader;
  if (!reader.Open(path)) return false;
  std::int64_t records = 0;
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    if (!reader.SelectDisk(index)) continue;
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
      d88::TrackRecordWalk walk(reader, track);
      for (d88::TrackRecord record; walk.Next(record);) {
        if (++records > kMostMappedRecords) return false;
      }
    }
  }
  return true;
}

// A stream that holds what one run wrote, emptied for the next.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {
    fuzz::Check(file_ != nullptr, "cannot make a temporary file");
  }
  std::FILE* get() const { return file_; }
  std::string Take() {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
      text.append(chunk, got);
    std::rewind(file_);
    fuzz::Check(::ftruncate(::fileno(file_), 0) == 0, "cannot empty the capture");
    return text;
  }

 private:
  std::FILE* file_;
};

bool IsLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// No C0 control but the line end, no DEL, no C1 control in UTF-8.
void CheckNoControls(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    fuzz::Check(byte == '\n' || (byte >= 0x20 && byte != 0x7F),
                "no control byte in the JSON document");
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      fuzz::Check(next < 0x80 || next > 0x9F, "no C1 control in the JSON document");
    }
  }
}

// Each record's oddities in the order of kOdds, each at most once; a track
// without records has no density.
void CheckMap(const d88test::JsonValue& image) {
  if (!image.Has("map")) return;
  for (const d88test::JsonValue& track : image["map"].items) {
    fuzz::Check(track["density"].IsNull() == track["records"].items.empty(),
                "a density for a track of records");
    for (const d88test::JsonValue& record : track["records"].items) {
      std::size_t next = 0;
      for (const d88test::JsonValue& odd : record["odd"].items) {
        std::size_t place = next;
        while (place < std::size(facts::kOdds) && report::OddCode(facts::kOdds[place]) != odd.Str())
          ++place;
        fuzz::Check(place < std::size(facts::kOdds), "oddities in their order, each once");
        next = place + 1;
      }
    }
  }
}

void CheckHarmless(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || (byte >= 0x20 && byte < 0x7F) || (byte >= 0xA1 && byte <= 0xDF)) continue;
    fuzz::Check(
        IsLead(byte) && i + 1 < text.size() && IsTrail(static_cast<unsigned char>(text[i + 1])),
        "every byte is a line end, printable ASCII or part of a Shift_JIS character");
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  setenv("LC_ALL", "C", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Capture out;
  static Capture err;
  const char* path = fuzz::WriteInputFile(data, size);
  const bool ids = FewRecords(path);
  const char* const argv[] = {"d88info", ids ? "--ids" : path, ids ? path : nullptr, nullptr};
  fuzz::Check(d88info::Run(ids ? 3 : 2, argv, out.get(), err.get()) == 0,
              "a readable file is reported");

  const std::string report = out.Take();
  CheckHarmless(report);
  CheckHarmless(err.Take());

  const std::string head = std::string(path) + ": ";
  fuzz::Check(report.compare(0, head.size(), head) == 0, "the report begins with the path");
  constexpr std::string_view kNotD88 = "not a D88 file: ";
  const bool notD88 = report.compare(head.size(), kNotD88.size(), kNotD88) == 0;
  fuzz::Check(!notD88 || report.find('\n') == report.size() - 1,
              "a file that is no D88 file is one line");
  const unsigned long images = notD88 ? 0 : std::stoul(report.substr(head.size()));
  std::size_t lines = 0;
  for (std::size_t at = report.find("\n#"); at != std::string::npos;
       at = report.find("\n#", at + 1))
    ++lines;
  fuzz::Check(lines == images, "one line for each image the file holds");

  const char* const jsonArgv[] = {"d88info", "--json", ids ? "--map" : path, ids ? path : nullptr,
                                  nullptr};
  fuzz::Check(d88info::Run(ids ? 4 : 3, jsonArgv, out.get(), err.get()) == 0,
              "a readable file is reported as JSON");
  const std::string document = out.Take();
  err.Take();
  fuzz::Check(!document.empty() && document.back() == '\n', "the document ends with a line end");
  CheckNoControls(document);
  const std::optional<d88test::JsonValue> value = d88test::ParseJson(document);
  fuzz::Check(value.has_value(), "the document is JSON");
  fuzz::Check((*value)["version"].Int() == 1, "version 1");
  fuzz::Check((*value)["files"].items.size() == 1, "one file in the document");
  const d88test::JsonValue& file = (*value)["files"][0];
  if (notD88) {
    fuzz::Check(file["format"].IsNull() && !file["problem"].IsNull(),
                "no format, and why, for no D88 file");
  } else {
    fuzz::Check(file["problem"].IsNull() &&
                    (file["format"].Str() == "d88" || file["format"].Str() == "raw_2d" ||
                     file["format"].Str() == "imd"),
                "a file opened is read as a D88 file, a raw 2D image or an ImageDisk file");
    // Longer than a name, and before it on the line: no name makes it.
    const bool raw2D = report.find("  2D  raw 2D  tracks 80  ") != std::string::npos;
    fuzz::Check(raw2D == (file["format"].Str() == "raw_2d"),
                "the text names the format the document gives");
    const bool imageDisk = report.find("  ImageDisk  tracks ") != std::string::npos;
    fuzz::Check(imageDisk == (file["format"].Str() == "imd"),
                "the text names the format the document gives");
  }
  fuzz::Check(file["images"].items.size() == images, "the images the text report gave");
  for (const d88test::JsonValue& image : file["images"].items) CheckMap(image);
  return 0;
}
