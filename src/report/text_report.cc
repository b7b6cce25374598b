#include "report/text_report.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "d88reader/d88_format.h"
#include "report/words.h"

namespace report {
namespace {

using console::AppendFormatted;
using console::Number;

// A line longer than this is written out in pieces.
constexpr std::size_t kLongLine = 64 * 1024;

void AppendNumber(std::string& text, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

void AppendPiece(std::string& text, std::string_view piece) { text += piece; }
void AppendPiece(std::string& text, std::int64_t number) { AppendNumber(text, number); }

// Appends texts as they are and numbers in decimal.
template <typename... Pieces>
void Append(std::string& text, const Pieces&... pieces) {
  (AppendPiece(text, pieces), ...);
}

bool SameGroup(const std::uint8_t* a, const std::uint8_t* b) {
  return a[d88::kIdCOffset] == b[d88::kIdCOffset] && a[d88::kIdHOffset] == b[d88::kIdHOffset] &&
         a[d88::kIdNOffset] == b[d88::kIdNOffset];
}

// Appends "C0 H0 R1-16 N1": consecutive IDs that share C, H and N make one
// group, with their R values in stored order, a run of R, R + 1, ... as a
// range and the same R n times over as R*n. A hostile track lists tens of
// thousands of IDs, so nothing here makes a string of its own.
void AppendIds(std::string& text, const std::uint8_t* ids, std::int32_t count) {
  const auto id = [ids](std::int32_t i) { return ids + i * d88::kSectorIdSize; };
  const auto r = [&id](std::int32_t i) { return std::int32_t{id(i)[d88::kIdROffset]}; };
  for (std::int32_t i = 0; i < count;) {
    const std::uint8_t* group = id(i);
    text += "  C";
    AppendNumber(text, group[d88::kIdCOffset]);
    text += " H";
    AppendNumber(text, group[d88::kIdHOffset]);
    text += " R";
    for (bool first = true; i < count && SameGroup(group, id(i)); first = false) {
      const auto continues = [&](std::int32_t next, std::int32_t step) {
        return next < count && SameGroup(group, id(next)) && r(next) == r(next - 1) + step;
      };
      const std::int32_t step = continues(i + 1, 0) ? 0 : 1;
      std::int32_t end = i;
      while (continues(end + 1, step)) ++end;
      if (!first) text += ',';
      AppendNumber(text, r(i));
      if (end > i) {
        text += step == 0 ? '*' : '-';
        AppendNumber(text, step == 0 ? end - i + 1 : r(end));
      }
      i = end + 1;
    }
    text += " N";
    AppendNumber(text, group[d88::kIdNOffset]);
  }
}

// The words of the map's oddities. A hostile track has tens of thousands
// of records: each word is looked up once, for the whole map.
struct OddWords {
  explicit OddWords(const console::Messages& messages)
      : words(messages),
        // TRANSLATORS: a sector whose data is the text a dumping tool writes
        // into a sector it could not read.
        filler(words.Tr("not read by the dumping tool")),
        deleted(words.Tr("deleted data")),
        // TRANSLATORS: the cylinder and the head of a sector's ID, which are
        // not those of the track it is on.
        otherId(words.Tr("ID says C%s H%s")),
        duplicate(words.Tr("duplicate ID")),
        // TRANSLATORS: the data bytes a sector record holds, and its size
        // code N (a sector of size code N has 128 << N bytes).
        hugeSize(words.Tr("%s bytes for N%s")),
        // TRANSLATORS: the data bytes a sector record holds, and the bytes
        // its size code asks for.
        shortData(words.Tr("%s of %s bytes")),
        // TRANSLATORS: the number of sectors of its track a sector record
        // gives, which is not the number the track has.
        otherCount(words.Tr("count %s")) {}

  const console::Messages& words;
  std::string_view filler;
  std::string_view deleted;
  std::string_view otherId;
  std::string_view duplicate;
  std::string_view hugeSize;
  std::string_view shortData;
  std::string_view otherCount;
};

// What is odd about a record, in words: "data CRC error", "ID says C2 H1",
// "100 of 256 bytes", "count 20".
void AppendOdd(std::string& text, facts::Odd odd, const d88::TrackRecord& record,
               const OddWords& words) {
  switch (odd) {
    case facts::Odd::kFiller:
      text += words.filler;
      return;
    case facts::Odd::kBadStatus:
      text += report::StatusWords(record.status, words.words);
      return;
    case facts::Odd::kDeleted:
      text += words.deleted;
      return;
    case facts::Odd::kIdNotTrack:
      AppendFormatted(text, words.otherId, {Number(record.c), Number(record.h)});
      return;
    case facts::Odd::kDuplicateId:
      text += words.duplicate;
      return;
    case facts::Odd::kShortData:
      if (record.n >= facts::kLargestShownSizeCode) {
        AppendFormatted(text, words.hugeSize, {Number(record.held), Number(record.n)});
      } else {
        AppendFormatted(
            text, words.shortData,
            {Number(record.held), Number(std::int64_t{d88::kSectorSizeBase} << record.n)});
      }
      return;
    case facts::Odd::kCountMismatch:
      AppendFormatted(text, words.otherCount, {Number(record.sectorCount)});
      return;
  }
}

}  // namespace

TextReport::TextReport(console::TextOutput& out, Tracks tracks)
    : out_(out),
      tracks_(tracks),
      ids_(static_cast<std::size_t>(d88::kMaxTrackRecords) * d88::kSectorIdSize) {}

void TextReport::BeginFile(const facts::FileFacts& file) {
  if (!file.opened) return;
  out_.WriteEscapedNative(file.name);
  out_.WriteText(": ");
  if (!file.problem) {
    out_.WriteMessage(out_.TrPlural("%s image\n", "%s images\n", file.diskCount),
                      {console::TextOutput::Text(Number(file.diskCount))});
    if (file.imageDisk) {
      out_.WriteText("  ");
      out_.WriteMessage(
          // TRANSLATORS: what of an ImageDisk file is not shown, and why.
          out_.Tr("ImageDisk: %s\n"),
          {console::TextOutput::Text(ImageDiskWords(file.imageDisk, out_.messages()))});
    }
  } else {
    out_.WriteMessage(
        // TRANSLATORS: why the file is no D88 file, such as "the file is
        // empty".
        out_.Tr("not a D88 file: %s\n"),
        {console::TextOutput::Text(FormatProblemWords(file.problem, file.name, out_.messages()))});
  }
}

void TextReport::EndFile(const facts::FileEnd& /*end*/) {}

void TextReport::Image(const facts::ImageFacts& image) {
  const console::Messages& words = out_.messages();
  std::string& line = line_;
  line.clear();
  Append(line, "#", image.index, "  ");
  if (!image.selected) {
    Append(line, words.Tr("header cannot be read"), "\n");
    out_.WriteText(line);
    return;
  }
  AppendFormatted(line, words.Tr("offset %s"), {Number(image.offset)});
  line += "  ";
  AppendFormatted(line, words.Tr("size %s"), {Number(image.size)});
  Append(line, "  ", MediaName(image.media), "  ");
  if (image.format != d88::FileFormat::kD88) {
    Append(line, FileFormatWords(image.format, words), "  ");
  }
  if (image.writeProtect != 0) Append(line, words.Tr("write-protected"), "  ");
  AppendFormatted(line, words.Tr("tracks %s"), {Number(image.presentTracks)});
  line += "  ";
  if (image.tableEntries != d88::kTrackCount) {
    // TRANSLATORS: the number of entries of the image's track table.
    AppendFormatted(line, words.Tr("%s-track table"), {Number(image.tableEntries)});
    line += "  ";
  }
  line += '"';
  out_.WriteText(line);
  out_.WriteEscapedShiftJis(image.name);

  line = "\"  ";
  if (image.boot.disk != nullptr) {
    line += image.boot.disk->label;
  } else if (image.notRecognised) {
    AppendFormatted(line, words.Tr("not recognised: %s"),
                    {NotRecognisedText(*image.notRecognised, words)});
  }
  if (image.badBootStatus >= 0) {
    AppendFormatted(line, words.Tr(", boot sector: %s"),
                    {StatusWords(static_cast<std::uint8_t>(image.badBootStatus), words)});
  } else if (image.bootFiller) {
    AppendFormatted(line, words.Tr(", boot sector: %s"),
                    {words.Tr("not read by the dumping tool")});
  }
  if (image.CutShort()) {
    AppendFormatted(line,
                    // TRANSLATORS: the bytes of the image the file holds, then
                    // the image's size: the file ends inside the image.
                    words.Tr(", cut short: the file holds %s of its %s bytes"),
                    {Number(image.held), Number(image.size)});
  }
  line += '\n';
  out_.WriteText(line);
  if (image.boot.disk != nullptr) WriteCut(image);
}

void TextReport::WriteCut(const facts::ImageFacts& image) {
  std::string& line = line_;
  line = "    ";
  for (const facts::RunFacts& run : image.runs) {
    Append(line, "  ", run.entry->name, " ", run.outcome.Written(), "/", run.entry->size);
    if (const catalogue::RunProblem* problem = run.outcome.First())
      Append(line, " (", RunProblemText(*problem, out_.messages()), ")");
  }
  line += '\n';
  out_.WriteText(line);
}

void TextReport::FlushLongLine() {
  if (line_.size() < kLongLine) return;
  out_.WriteText(line_);
  line_.clear();
}

// One line per present track: its records, then with a map its density,
// IDs as --ids shows them, and what is odd, record by record, as "R5: data
// CRC error".
void TextReport::Track(const facts::TrackFacts& track) {
  if (tracks_ == Tracks::kNone) return;
  const facts::TrackMap& map = *track.map;
  const console::Messages& words = out_.messages();
  std::string& line = line_;
  const std::int32_t count = map.Count();
  line = "      ";
  const std::optional<facts::Density> density = map.TrackDensity();
  if (!density) {
    AppendFormatted(line, words.Tr("track %s: no sector header"), {Number(track.track)});
    line += '\n';
    out_.WriteText(line);
    return;
  }
  AppendFormatted(line, words.TrPlural("track %s: %s sector", "track %s: %s sectors", count),
                  {Number(track.track), Number(count)});
  if (tracks_ == Tracks::kMap) Append(line, "  ", DensityName(*density, words));
  const std::vector<d88::TrackRecord>& records = map.Records();
  for (std::int32_t i = 0; i < count; ++i) {
    const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
    std::uint8_t* id = ids_.data() + i * d88::kSectorIdSize;
    id[d88::kIdCOffset] = record.c;
    id[d88::kIdHOffset] = record.h;
    id[d88::kIdROffset] = record.r;
    id[d88::kIdNOffset] = record.n;
  }
  AppendIds(line, ids_.data(), count);
  if (tracks_ == Tracks::kMap) {
    const OddWords oddWords(words);
    for (std::int32_t i = 0; i < count; ++i) {
      const facts::Oddities oddities = map.OdditiesOf(i);
      if (oddities.Empty()) continue;
      const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
      Append(line, "  R", std::int64_t{record.r}, ": ");
      bool first = true;
      oddities.ForEach([&](facts::Odd odd) {
        if (!first) line += ", ";
        first = false;
        AppendOdd(line, odd, record, oddWords);
      });
      FlushLongLine();
    }
  }
  line += '\n';
  out_.WriteText(line);
}

}  // namespace report
