/*
 * Writes the JSON report as nested objects and arrays, opened and closed by paired calls made in
 * order: BeginDocument, then for each file BeginFile, and for each image Image, a Track per track
 * when the map is on, and EndImage, then EndFile, and last EndDocument. Each Begin or Image call
 * leaves an array or object open for its End call, so the calls must nest in that order. mapOpen_
 * carries from Image to EndImage whether a "map" array was opened. Values are codes and numbers;
 * words appear only as English reasons in errors.
 */
#include "report/json_report.h"

#include <utility>

#include "console/system_error_words.h"
#include "console/unicode_text.h"
#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"
#include "report/words.h"

namespace report {
namespace {

// "Disk A" -> "A".
std::string_view DiskLetter(std::string_view label) {
  constexpr std::string_view kPrefix = "Disk ";
  // "Disk A" matches the five-character prefix and gives "A"; a label without it, say "B", comes
  // back whole, and substr keeps a label shorter than the prefix from throwing.
  if (label.substr(0, kPrefix.size()) == kPrefix) label.remove_prefix(kPrefix.size());
  return label;
}

}  // namespace

JsonReport::JsonReport(DocumentOutput& output, bool map) : json_(output), map_(map) {}

void JsonReport::BeginDocument() {
  json_.BeginObject();
  json_.Member("version", kVersion);
  json_.Key("files");
  // The "files" array stays open until EndDocument, and each file's object goes into it on a line
  // of its own.
  json_.BeginArray(JsonWriter::Lines::kEach);
}

void JsonReport::EndDocument() {
  json_.EndArray();
  json_.EndObject();
  json_.EndDocument();
}

void JsonReport::BeginFile(const facts::FileFacts& file) {
  json_.BeginObject();
  json_.Member("path", file.name);
  json_.Key("format");
  // A file that did not open, or that opened with a format problem, has no format code; its reason
  // is under "problem" or "error".
  if (!file.opened || file.problem) {
    json_.Null();
  } else {
    json_.Code(FileFormatCode(file.format));
  }
  json_.Key("problem");
  // Only an opened file can have a format problem; for an unopened file the reason goes under
  // "error", written below.
  if (file.opened && file.problem) {
    WriteFormatProblem(file.problem);
  } else {
    json_.Null();
  }
  json_.Key("imd_problem");
  if (file.opened && file.imageDisk) {
    const d88::ImageDiskProblem& problem = file.imageDisk;
    json_.BeginObject();
    json_.CodeMember("code", ImageDiskCode(problem.code));
    json_.Member("offset", problem.offset);
    json_.Member("at", problem.at);
    json_.Member("value", problem.value);
    json_.Member("cylinder", problem.cylinder);
    json_.Member("head", problem.head);
    json_.EndObject();
  } else {
    json_.Null();
  }
  json_.Key("images");
  // Left open for Image calls; EndFile closes it.
  json_.BeginArray(JsonWriter::Lines::kEach);
  // A file that could not be opened ends here.
  if (!file.opened) {
    json_.EndArray();
    WriteFileError(facts::OpenFailure(file.openError));
    WriteOutputs(facts::NoOutputs());
    json_.EndObject();
  }
}

// {"code": "bad_track_offset", "track": 3, "track_offset": 100, "disk_size":
// 348848}: the numbers of the code, unsigned as the header holds them.
void JsonReport::WriteFormatProblem(const d88::FormatProblem& problem) {
  using Code = d88::FormatProblem::Code;
  json_.BeginObject();
  json_.CodeMember("code", FormatProblemCode(problem.code));
  // Each code adds the numbers that explain it; kNone and kEmpty add none.
  switch (problem.code) {
    case Code::kNone:
    case Code::kEmpty:
      break;
    case Code::kNoHeader:
      json_.Member("file_size", problem.fileSize);
      break;
    case Code::kArchive:
      json_.CodeMember("archive", ArchiveCode(problem.archive));
      break;
    case Code::kDiskSizeBelowHeader:
    case Code::kDiskSizePastReach:
      json_.Member("disk_size", problem.diskSize);
      break;
    case Code::kBadWriteProtect:
      json_.Member("byte", problem.byte);
      break;
    case Code::kBadTrackOffset:
      json_.Member("track", problem.track);
      json_.Member("track_offset", problem.trackOffset);
      json_.Member("disk_size", problem.diskSize);
      break;
  }
  // What a person checks first: a raw 2D image's size, say.
  if (problem.code != Code::kNoHeader && problem.code != Code::kNone) {
    json_.Member("file_size", problem.fileSize);
  }
  json_.EndObject();
}

// {"code": "read_error", "offset": 1234, "reason": "Input/output error",
// "system": "EIO"}: the words in English, whatever the locale.
void JsonReport::WriteFileError(const std::optional<facts::FileError>& error) {
  json_.Key("error");
  if (!error) {
    json_.Null();
    return;
  }
  using Code = facts::FileError::Code;
  json_.BeginObject();
  json_.CodeMember("code", FileErrorCode(error->code));
  json_.Key("offset");
  if (error->offset) {
    json_.Number(*error->offset);
  } else {
    json_.Null();
  }
  // These codes carry a system error, so "system" gets a code; stream_past_limit and
  // images_past_2gib give null for both "reason" and "system".
  const bool hasReason = error->code == Code::kCannotOpen || error->code == Code::kReadError ||
                         error->code == Code::kScratchFile ||
                         error->code == Code::kStreamCopyFailed;
  json_.Key("reason");
  // The system's words come from EnglishWords, so the document reads alike under any locale.
  if (error->code == Code::kCannotOpen || error->code == Code::kReadError) {
    json_.String(console::SystemErrorWords(error->system, EnglishWords()));
  } else if (hasReason) {
    // The whole line for people, as standard error gives it.
    json_.String(FileErrorWords(*error));
  } else {
    json_.Null();
  }
  json_.Key("system");
  if (hasReason) {
    json_.Code(console::SystemErrorCode(error->system));
  } else {
    json_.Null();
  }
  json_.EndObject();
}

void JsonReport::EndFile(const facts::FileEnd& end) {
  json_.EndArray();
  WriteFileError(end.Error());
  WriteOutputs(end.outputs);
  json_.EndObject();
}

// "files": [{"file": "DRIVER", "written": true, "whole": true}, ...],
// "whole": true: what d88cut writes of each file of the set.
void JsonReport::WriteOutputs(const std::vector<facts::OutputFacts>& outputs) {
  json_.Key("files");
  json_.BeginArray();
  for (const facts::OutputFacts& output : outputs) {
    json_.BeginObject();
    json_.Member("file", output.name);
    json_.Member("written", output.written);
    json_.Member("whole", output.whole);
    json_.EndObject();
  }
  json_.EndArray();
  json_.Member("whole", facts::AllWhole(outputs));
}

// {"code": "data_crc_error", "byte": 176}, or null for -1.
void JsonReport::WriteStatus(std::int32_t status) {
  // -1, as BadBootStatus gives for a boot sector the image does not mark bad, becomes null.
  if (status < 0) {
    json_.Null();
    return;
  }
  json_.BeginObject();
  json_.CodeMember("code", StatusCode(static_cast<std::uint8_t>(status)));
  json_.Member("byte", status);
  json_.EndObject();
}

void JsonReport::Image(const facts::ImageFacts& image) {
  json_.BeginObject();
  json_.Member("index", image.index);
  // The image object stays open here, and EndImage closes it; mapOpen_ is never set for such an
  // image, so no map array is opened or closed.
  if (!image.selected) {
    json_.Key("error");
    json_.BeginObject();
    json_.CodeMember("code", "header_unreadable");
    json_.EndObject();
    return;
  }
  json_.Member("offset", image.offset);
  json_.Member("size", image.size);
  json_.Key("media");
  json_.BeginObject();
  json_.CodeMember("code", MediaCode(image.media));
  json_.Member("byte", image.media);
  json_.EndObject();
  json_.Member("write_protected", image.writeProtect != 0);
  json_.Member("name", console::ShiftJisToUtf8(image.name));
  json_.Key("name_bytes");
  json_.Hex(image.name);
  json_.Key("cut_short");
  // Only for an image CutShort reports, giving the bytes held beside the size its header gives.
  if (image.CutShort()) {
    json_.BeginObject();
    json_.Member("held", image.held);
    json_.Member("size", image.size);
    json_.EndObject();
  } else {
    json_.Null();
  }
  json_.Member("tracks", image.presentTracks);
  json_.Member("table_entries", image.tableEntries);

  const catalogue::DiskKind* disk = image.boot.disk;
  json_.Key("disk");
  if (disk != nullptr) {
    json_.String(DiskLetter(disk->label));
  } else {
    json_.Null();
  }
  json_.Key("reason");
  if (!image.notRecognised) {
    json_.Null();
  } else {
    const facts::NotRecognised& reason = *image.notRecognised;
    json_.BeginObject();
    json_.CodeMember("code", NotRecognisedCode(reason.why));
    // Only these two reasons have a byte count worth giving; for the others "bytes" is left out.
    if (reason.why == facts::NotRecognised::Why::kShortBootSector ||
        reason.why == facts::NotRecognised::Why::kBootSectorSize) {
      json_.Member("bytes", reason.bytes);
    }
    json_.EndObject();
  }
  json_.Key("boot_status");
  WriteStatus(image.badBootStatus);
  json_.Member("boot_filler", image.bootFiller);
  json_.Key("cut");
  json_.BeginArray();
  for (const facts::RunFacts& run : image.runs) {
    json_.BeginObject();
    json_.Member("file", run.entry->name);
    json_.Member("got", run.outcome.Written());
    json_.Member("size", run.entry->size);
    json_.Key("stop");
    // "stop" is the problem First gives; "unsound" then lists each entry of outcome.problems, with
    // the same fields.
    if (const catalogue::RunProblem* problem = run.outcome.First()) {
      WriteStop(*problem);
    } else {
      json_.Null();
    }
    json_.Key("unsound");
    json_.BeginArray();
    for (const catalogue::RunProblem& problem : run.outcome.problems) WriteStop(problem);
    json_.EndArray();
    json_.EndObject();
  }
  json_.EndArray();
  // The map array stays open after Image returns, so the Track calls that follow add their objects
  // to it until EndImage.
  if (map_) {
    json_.Key("map");
    json_.BeginArray(JsonWriter::Lines::kEach);
    mapOpen_ = true;
  }
}

void JsonReport::WriteStop(const catalogue::RunProblem& problem) {
  json_.BeginObject();
  json_.Member("track", problem.track);
  json_.Member("sector", problem.sector);
  json_.CodeMember("why", RunProblemCode(problem.why));
  json_.Member("bytes", problem.bytes);
  // The same sector size for each problem, so "bytes" can be read against it.
  json_.Member("sector_size", catalogue::kSectorBytes);
  json_.Key("status");
  WriteStatus(problem.status);
  json_.EndObject();
}

// A track's records go out one by one: a track may list 65535 of them.
void JsonReport::Track(const facts::TrackFacts& track) {
  const facts::TrackMap& map = *track.map;
  json_.BeginObject();
  json_.Member("track", track.track);
  json_.Key("density");
  // No density when the track has no sector header, as the text map also says.
  if (const std::optional<facts::Density> density = map.TrackDensity()) {
    json_.Code(DensityCode(*density));
  } else {
    json_.Null();
  }
  json_.Key("records");
  json_.BeginArray();
  const std::vector<d88::TrackRecord>& records = map.Records();
  for (std::int32_t i = 0; i < map.Count(); ++i) {
    const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
    json_.BeginObject();
    json_.Member("c", record.c);
    json_.Member("h", record.h);
    json_.Member("r", record.r);
    json_.Member("n", record.n);
    json_.Member("count", record.sectorCount);
    // Each record's own density, by IsFm, while the track's above may be "mixed".
    json_.CodeMember("density",
                     DensityCode(record.IsFm() ? facts::Density::kFm : facts::Density::kMfm));
    json_.Member("deleted", record.deletedMark != 0);
    json_.Key("status");
    WriteStatus(record.status);
    json_.Member("size", record.dataSize);
    json_.Member("offset", record.offset);
    json_.Member("held", record.held);
    json_.Key("odd");
    json_.BeginArray();
    // An empty array when nothing is odd about the record.
    map.OdditiesOf(i).ForEach([this](facts::Odd odd) { json_.Code(OddCode(odd)); });
    json_.EndArray();
    json_.EndObject();
  }
  json_.EndArray();
  json_.EndObject();
}

void JsonReport::EndImage(const facts::ImageFacts& image,
                          const std::optional<d88::ReadError>& /*lastReadError*/) {
  if (!image.selected) {
    json_.EndObject();
    return;
  }
  // Resetting mapOpen_ means the next image's Image call must open the map array afresh.
  if (mapOpen_) {
    json_.EndArray();
    mapOpen_ = false;
  }
  json_.EndObject();
}

void WriteJsonReport(facts::Source source, DocumentOutput& output) {
  // With map false, Image opens no "map" array; the Examiner, built with default Options, drives
  // every other call between BeginDocument and EndDocument.
  JsonReport report(output, /*map=*/false);
  report.BeginDocument();
  facts::Examiner examiner(facts::Options{});
  examiner.Examine(std::move(source), report);
  report.EndDocument();
}

}  // namespace report
