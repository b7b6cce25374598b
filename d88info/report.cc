/*
 * Builds d88info's text for one disk image of a D88 file: its header fields, the boot-sector
 * verdict, each catalogue entry's cut outcome and, on request, every track's sector IDs.
 * ImageReport::Write selects the disk first, and WriteCut and WriteIds then read the disk it
 * selected. The object owns a sector buffer, an ID buffer with room for the largest track and one
 * reused line string, so reporting many images allocates little per image. All text goes out
 * through WriteNative except the disk name, which goes through WriteEscapedShiftJis.
 */
#include "d88info/report.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "reader/d88_format.h"

namespace {

// Every record a track can claim, four ID bytes each.
constexpr std::int32_t kMostRecords = 0xFFFF;

// A media value with no name prints as two uppercase hex digits, so 171 prints as 0xAB.
std::string MediaName(std::int32_t media) {
  if (const char* name = d88::MediaTypeName(media)) return name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, media);
  return text;
}

// 24 characters hold any int64 in decimal (at most 20 with its sign), so the result's error code
// is not checked.
void AppendNumber(std::string& text, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

// These overloads let Append treat each piece by its type: text goes in as it is, and integers are
// widened to int64 and written in decimal.
void AppendPiece(std::string& text, std::string_view piece) { text += piece; }
void AppendPiece(std::string& text, std::int64_t number) { AppendNumber(text, number); }

// Appends texts as they are and numbers in decimal.
template <typename... Pieces>
void Append(std::string& text, const Pieces&... pieces) {
  (AppendPiece(text, pieces), ...);
}

// Why d88cut passes over an image whose boot sector read delivered
// `delivered` bytes.
void AppendNotRecognised(std::string& text, std::int32_t delivered) {
  text += "not recognised: ";
  // Zero bytes means no boot sector, fewer than a whole sector means a short one, and a whole
  // sector means it was read but matched no mark.
  if (delivered == 0) {
    text += "no boot sector";
  } else if (delivered < kSectorBytes) {
    Append(text, "a boot sector of only ", delivered, " bytes");
  } else {
    text += "no mark";
  }
}

// R is left out on purpose, because a group is IDs that differ only in R.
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
    // For example, R values 1, 2, 3, 3, 3 under one C, H and N print as R1-3,3*2.
    for (bool first = true; i < count && SameGroup(group, id(i)); first = false) {
      const auto continues = [&](std::int32_t next, std::int32_t step) {
        return next < count && SameGroup(group, id(next)) && r(next) == r(next - 1) + step;
      };
      // A repeat of the next R chooses the repeat form, otherwise a +1 run is tried; a lone R
      // leaves end equal to i and prints alone.
      const std::int32_t step = continues(i + 1, 0) ? 0 : 1;
      std::int32_t end = i;
      while (continues(end + 1, step)) ++end;
      if (!first) text += ',';
      AppendNumber(text, r(i));
      if (end > i) {
        text += step == 0 ? '*' : '-';
        // The repeat form prints how many times R occurs, and the range form prints the last R.
        AppendNumber(text, step == 0 ? end - i + 1 : r(end));
      }
      i = end + 1;
    }
    text += " N";
    AppendNumber(text, group[d88::kIdNOffset]);
  }
}

}  // namespace

// ids_ has room for every record a track can claim, so one ReadSectorIds call can list any track.
ImageReport::ImageReport()
    : run_(std::make_unique<SectorBuffer>()),
      ids_(static_cast<std::size_t>(kMostRecords) * d88::kSectorIdSize) {}

void ImageReport::Write(D88Reader& reader, std::int32_t index, bool ids, console::TextOutput& out) {
  // Reusing line_ keeps its capacity from one image to the next.
  std::string& line = line_;
  line.clear();
  Append(line, "#", index, "  ");
  // An image whose header cannot be read gets this one line, with no boot read and no cut.
  if (!reader.SelectDisk(index)) {
    line += "header cannot be read\n";
    out.WriteNative(line);
    return;
  }
  reader.SetSectorRange(kFirstSector, kLastSector);
  std::int32_t tracks = 0;
  // Counts the track entries the reader reports as present, out of kTrackCount.
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) tracks += reader.HasTrack(track) ? 1 : 0;
  Append(line, "offset ", reader.GetDiskStart(), "  size ", reader.GetDiskSize(), "  ",
         MediaName(reader.GetMediaType()), "  ");
  if (reader.GetWriteProtect() != 0) line += "write-protected  ";
  Append(line, "tracks ", tracks, "  \"");
  // The line is written out before the name because the name goes through the Shift JIS escaping
  // writer; its closing quote starts the next piece.
  out.WriteNative(line);
  out.WriteEscapedShiftJis(reader.GetDiskName());

  // run_ serves first for the boot sector and then for every run WriteCut reads.
  const BootSector boot = ReadBootSector(reader, *run_);
  const DiskKind* disk = boot.disk;
  line = "\"  ";
  if (disk != nullptr) {
    line += disk->label;
  } else {
    AppendNotRecognised(line, boot.delivered);
  }
  line += '\n';
  out.WriteNative(line);
  // The cut needs a recognised disk, since the catalogue table comes from its kind.
  if (disk != nullptr) WriteCut(reader, *disk, out);
  if (ids) WriteIds(reader, out);
}

void ImageReport::WriteCut(D88Reader& reader, const DiskKind& disk, console::TextOutput& out) {
  std::string& line = line_;
  line = "    ";
  for (const CutEntry& entry : disk.table) {
    const CutOutcome outcome = CutRun(reader, entry, *run_);
    Append(line, "  ", entry.name, " ", outcome.usable, "/", entry.size);
    // A non-negative stopTrack marks a run that ended early; zero stopBytes means its stop sector
    // was not found.
    if (outcome.stopTrack >= 0) {
      Append(line, " (track ", outcome.stopTrack, " sector ", outcome.stopSector);
      if (outcome.stopBytes == 0) {
        line += " missing)";
      } else {
        Append(line, ": ", outcome.stopBytes, " of ", kSectorBytes, " bytes)");
      }
    }
  }
  line += '\n';
  out.WriteNative(line);
}

void ImageReport::WriteIds(D88Reader& reader, console::TextOutput& out) {
  std::string& line = line_;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    const std::int32_t bytes = reader.ReadSectorIds(track, ids_.data(), static_cast<std::int32_t>(ids_.size()));
    // ReadSectorIds reports bytes, and dividing by the ID size gives the record count.
    const std::int32_t count = bytes / d88::kSectorIdSize;
    line = "      track ";
    AppendNumber(line, track);
    if (count == 0) {
      line += ": no sector header";
    } else {
      line += ": ";
      AppendNumber(line, count);
      line += count == 1 ? " sector" : " sectors";
      AppendIds(line, ids_.data(), count);
    }
    line += '\n';
    out.WriteNative(line);
  }
}
