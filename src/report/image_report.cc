#include "report/image_report.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "cut/cut_run.h"
#include "d88reader/d88_format.h"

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
  std::string_view deleted;
  std::string_view otherId;
  std::string_view duplicate;
  std::string_view hugeSize;
  std::string_view shortData;
  std::string_view otherCount;
};

// What is odd about a record, in words: "data CRC error", "ID says C2 H1",
// "100 of 256 bytes", "count 20".
void AppendOdd(std::string& text, report::Odd odd, const d88::TrackRecord& record,
               const OddWords& words) {
  switch (odd) {
    case report::Odd::kBadStatus:
      text += StatusWords(record.status, words.words);
      return;
    case report::Odd::kDeleted:
      text += words.deleted;
      return;
    case report::Odd::kIdNotTrack:
      AppendFormatted(text, words.otherId, {Number(record.c), Number(record.h)});
      return;
    case report::Odd::kDuplicateId:
      text += words.duplicate;
      return;
    case report::Odd::kShortData:
      if (record.n >= report::kLargestShownSizeCode) {
        AppendFormatted(text, words.hugeSize, {Number(record.held), Number(record.n)});
      } else {
        AppendFormatted(
            text, words.shortData,
            {Number(record.held), Number(std::int64_t{d88::kSectorSizeBase} << record.n)});
      }
      return;
    case report::Odd::kCountMismatch:
      AppendFormatted(text, words.otherCount, {Number(record.sectorCount)});
      return;
  }
}

}  // namespace

ImageReport::ImageReport()
    : run_(std::make_unique<SectorBuffer>()),
      ids_(static_cast<std::size_t>(d88::kMaxTrackRecords) * d88::kSectorIdSize) {}

void ImageReport::Write(d88::D88Reader& reader, std::int32_t index, const report::Options& options,
                        console::TextOutput& out) {
  const console::Messages& words = out.messages();
  std::string& line = line_;
  line.clear();
  Append(line, "#", index, "  ");
  if (!reader.SelectDisk(index)) {
    Append(line, words.Tr("header cannot be read"), "\n");
    out.WriteText(line);
    return;
  }
  reader.SetSectorRange(kFirstSector, kLastSector);
  AppendFormatted(line, words.Tr("offset %s"), {Number(reader.GetDiskStart())});
  line += "  ";
  AppendFormatted(line, words.Tr("size %s"), {Number(reader.GetDiskSize())});
  Append(line, "  ", report::MediaName(reader.GetMediaType()), "  ");
  if (reader.GetFileFormat() != d88::FileFormat::kD88) {
    Append(line, report::FileFormatWords(reader.GetFileFormat(), words), "  ");
  }
  if (reader.GetWriteProtect() != 0) Append(line, words.Tr("write-protected"), "  ");
  AppendFormatted(line, words.Tr("tracks %s"), {Number(report::PresentTracks(reader))});
  line += "  ";
  if (reader.GetTrackTableEntries() != d88::kTrackCount) {
    // TRANSLATORS: the number of entries of the image's track table.
    AppendFormatted(line, words.Tr("%s-track table"), {Number(reader.GetTrackTableEntries())});
    line += "  ";
  }
  line += '"';
  out.WriteText(line);
  out.WriteEscapedShiftJis(reader.GetDiskName());

  const BootSector boot = ReadBootSector(reader, *run_);
  const DiskKind* disk = boot.disk;
  line = "\"  ";
  if (disk != nullptr) {
    line += disk->label;
  } else {
    AppendFormatted(line, words.Tr("not recognised: %s"),
                    {report::NotRecognisedText(report::NotRecognisedOf(reader, boot), words)});
  }
  const std::int32_t bootStatus = report::BadBootStatus(reader, boot);
  if (bootStatus >= 0) {
    AppendFormatted(line, words.Tr(", boot sector: %s"),
                    {StatusWords(static_cast<std::uint8_t>(bootStatus), words)});
  }
  line += '\n';
  out.WriteText(line);
  if (disk != nullptr) WriteCut(reader, *disk, out);
  if (options.map) {
    WriteMap(reader, out);
  } else if (options.ids) {
    WriteIds(reader, out);
  }
}

void ImageReport::WriteCut(d88::D88Reader& reader, const DiskKind& disk, console::TextOutput& out) {
  std::string& line = line_;
  line = "    ";
  for (const CutEntry& entry : disk.table) {
    const CutOutcome outcome = CutRun(reader, entry, *run_);
    Append(line, "  ", entry.name, " ", outcome.Written(), "/", entry.size);
    RunProblem problem;
    if (FirstRunProblem(outcome, problem))
      Append(line, " (", report::RunProblemText(problem, out.messages()), ")");
  }
  line += '\n';
  out.WriteText(line);
}

void ImageReport::WriteIds(d88::D88Reader& reader, console::TextOutput& out) {
  std::string& line = line_;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    const std::int32_t bytes =
        reader.ReadSectorIds(track, ids_.data(), static_cast<std::int32_t>(ids_.size()));
    const std::int32_t count = bytes / d88::kSectorIdSize;
    line = "      ";
    if (count == 0) {
      AppendFormatted(line, out.Tr("track %s: no sector header"), {Number(track)});
    } else {
      AppendFormatted(line, out.TrPlural("track %s: %s sector", "track %s: %s sectors", count),
                      {Number(track), Number(count)});
      AppendIds(line, ids_.data(), count);
    }
    line += '\n';
    out.WriteText(line);
  }
}

void ImageReport::FlushLongLine(console::TextOutput& out) {
  if (line_.size() < kLongLine) return;
  out.WriteText(line_);
  line_.clear();
}

// One line per present track: its records, density and IDs as --ids shows
// them, then what is odd, record by record, as "R5: data CRC error".
void ImageReport::WriteMap(d88::D88Reader& reader, console::TextOutput& out) {
  const console::Messages& words = out.messages();
  const std::string_view noHeader = words.Tr("track %s: no sector header");
  const OddWords oddWords(words);
  std::string& line = line_;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    map_.Walk(reader, track);
    const std::int32_t count = map_.Count();
    line = "      ";
    const std::optional<report::Density> density = map_.TrackDensity();
    if (!density) {
      AppendFormatted(line, noHeader, {Number(track)});
      line += '\n';
      out.WriteText(line);
      continue;
    }
    AppendFormatted(line, words.TrPlural("track %s: %s sector", "track %s: %s sectors", count),
                    {Number(track), Number(count)});
    Append(line, "  ", report::DensityName(*density, words));
    const std::vector<d88::TrackRecord>& records = map_.Records();
    for (std::int32_t i = 0; i < count; ++i) {
      const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
      std::uint8_t* id = ids_.data() + i * d88::kSectorIdSize;
      id[d88::kIdCOffset] = record.c;
      id[d88::kIdHOffset] = record.h;
      id[d88::kIdROffset] = record.r;
      id[d88::kIdNOffset] = record.n;
    }
    AppendIds(line, ids_.data(), count);
    for (std::int32_t i = 0; i < count; ++i) {
      const report::Oddities oddities = map_.OdditiesOf(i);
      if (oddities.Empty()) continue;
      const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
      Append(line, "  R", std::int64_t{record.r}, ": ");
      bool first = true;
      oddities.ForEach([&](report::Odd odd) {
        if (!first) line += ", ";
        first = false;
        AppendOdd(line, odd, record, oddWords);
      });
      FlushLongLine(out);
    }
    line += '\n';
    out.WriteText(line);
  }
}
