#include "report/json_report.h"

#include "console/unicode_text.h"
#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace {

// "Disk A" -> "A".
std::string_view DiskLetter(std::string_view label) {
  constexpr std::string_view kPrefix = "Disk ";
  if (label.substr(0, kPrefix.size()) == kPrefix) label.remove_prefix(kPrefix.size());
  return label;
}

}  // namespace

JsonReport::JsonReport(report::DocumentOutput& output, const report::Options& options)
    : json_(output), options_(options), run_(std::make_unique<SectorBuffer>()) {}

JsonReport::~JsonReport() = default;

void JsonReport::BeginDocument() {
  json_.Number("{\"version\": ", kVersion);
  json_.Text(", \"files\": [");
  firstFile_ = true;
}

void JsonReport::EndDocument() {
  json_.Text(firstFile_ ? "]}\n" : "\n]}\n");
  json_.Flush();
}

void JsonReport::BeginFile(const d88::D88Reader& reader, std::string_view path) {
  BeginFile(&reader, path);
}

void JsonReport::BeginFile(const d88::D88Reader* reader, std::string_view path) {
  json_.Text(firstFile_ ? "\n{\"path\": " : ",\n{\"path\": ");
  firstFile_ = false;
  json_.String(path);
  json_.Text(", \"format\": ");
  if (reader == nullptr || reader->GetFormatProblem()) {
    json_.Null();
  } else {
    json_.Code(report::FileFormatCode(reader->GetFileFormat()));
  }
  json_.Text(", \"problem\": ");
  if (reader != nullptr && reader->GetFormatProblem()) {
    WriteFormatProblem(reader->GetFormatProblem());
  } else {
    json_.Null();
  }
  json_.Text(", \"images\": [");
  firstImage_ = true;
}

// {"code": "disk_size_past_end", "disk_size": 348848, "file_size": 300000}:
// the numbers of the code.
void JsonReport::WriteFormatProblem(const d88::FormatProblem& problem) {
  using Code = d88::FormatProblem::Code;
  json_.Text("{\"code\": ");
  json_.Code(report::FormatProblemCode(problem.code));
  switch (problem.code) {
    case Code::kNone:
    case Code::kEmpty:
      break;
    case Code::kNoHeader:
      json_.Number(", \"file_size\": ", problem.fileSize);
      break;
    case Code::kDiskSizeBelowHeader:
      json_.Number(", \"disk_size\": ", problem.diskSize);
      break;
    case Code::kBadWriteProtect:
      json_.Number(", \"byte\": ", problem.byte);
      break;
    case Code::kBadTrackOffset:
      json_.Number(", \"track\": ", problem.track);
      json_.Number(", \"track_offset\": ", problem.trackOffset);
      json_.Number(", \"disk_size\": ", problem.diskSize);
      break;
    case Code::kDiskSizePastEnd:
      json_.Number(", \"disk_size\": ", problem.diskSize);
      json_.Number(", \"file_size\": ", problem.fileSize);
      break;
  }
  json_.Text("}");
}

void JsonReport::EndFile(const std::optional<report::FileError>& error) {
  json_.Text(firstImage_ ? "], \"error\": " : "\n], \"error\": ");
  if (!error) {
    json_.Null();
  } else {
    json_.Text("{\"code\": ");
    json_.Code(report::FileErrorCode(error->code));
    json_.Text(", \"offset\": ");
    if (error->offset) {
      json_.Number(*error->offset);
    } else {
      json_.Null();
    }
    json_.Text(", \"reason\": ");
    if (error->reason) {
      json_.String(*error->reason);
    } else {
      json_.Null();
    }
    json_.Text("}");
  }
  json_.Text("}");
}

void JsonReport::WriteUnopened(std::string_view path, const report::FileError& error) {
  BeginFile(nullptr, path);
  EndFile(error);
}

void JsonReport::WriteFile(d88::D88Reader& reader, const ReadErrorLog& errors,
                           std::string_view path) {
  BeginFile(reader, path);
  if (!reader.GetFormatProblem()) {
    for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) WriteImage(reader, index);
  }
  EndFile(report::FileProblem(errors, reader));
}

// {"code": "data_crc_error", "byte": 176}, or null for -1.
void JsonReport::WriteStatus(std::int32_t status) {
  if (status < 0) {
    json_.Null();
    return;
  }
  json_.Text("{\"code\": ");
  json_.Code(report::StatusCode(static_cast<std::uint8_t>(status)));
  json_.Number(", \"byte\": ", status);
  json_.Text("}");
}

void JsonReport::WriteImage(d88::D88Reader& reader, std::int32_t index) {
  json_.Text(firstImage_ ? "\n{\"index\": " : ",\n{\"index\": ");
  firstImage_ = false;
  json_.Number(index);
  if (!reader.SelectDisk(index)) {
    json_.Text(", \"error\": {\"code\": \"header_unreadable\"}}");
    return;
  }
  reader.SetSectorRange(kFirstSector, kLastSector);
  json_.Number(", \"offset\": ", reader.GetDiskStart());
  json_.Number(", \"size\": ", reader.GetDiskSize());
  json_.Text(", \"media\": {\"code\": ");
  json_.Code(report::MediaCode(reader.GetMediaType()));
  json_.Number(", \"byte\": ", reader.GetMediaType());
  json_.Text("}, \"write_protected\": ");
  json_.Bool(reader.GetWriteProtect() != 0);
  const std::string_view name = reader.GetDiskName();
  json_.Text(", \"name\": ");
  json_.String(console::ShiftJisToUtf8(name));
  json_.Text(", \"name_bytes\": ");
  json_.Hex(name);
  json_.Number(", \"tracks\": ", report::PresentTracks(reader));
  json_.Number(", \"table_entries\": ", reader.GetTrackTableEntries());

  const BootSector boot = ReadBootSector(reader, *run_);
  json_.Text(", \"disk\": ");
  if (boot.disk != nullptr) {
    json_.String(DiskLetter(boot.disk->label));
  } else {
    json_.Null();
  }
  json_.Text(", \"reason\": ");
  if (boot.disk != nullptr) {
    json_.Null();
  } else {
    const report::NotRecognised reason = report::NotRecognisedOf(reader, boot);
    json_.Text("{\"code\": ");
    json_.Code(report::NotRecognisedCode(reason.why));
    if (reason.why == report::NotRecognised::Why::kShortBootSector ||
        reason.why == report::NotRecognised::Why::kBootSectorSize) {
      json_.Number(", \"bytes\": ", reason.bytes);
    }
    json_.Text("}");
  }
  json_.Text(", \"boot_status\": ");
  WriteStatus(report::BadBootStatus(reader, boot));
  json_.Text(", \"cut\": [");
  if (boot.disk != nullptr) WriteCut(reader, *boot.disk);
  json_.Text("]");
  if (options_.map || options_.ids) WriteMap(reader);
  json_.Text("}");
}

void JsonReport::WriteCut(d88::D88Reader& reader, const DiskKind& disk) {
  bool first = true;
  for (const CutEntry& entry : disk.table) {
    const CutOutcome outcome = CutRun(reader, entry, *run_);
    json_.Text(first ? "{\"file\": " : ", {\"file\": ");
    first = false;
    json_.String(entry.name);
    json_.Number(", \"got\": ", outcome.Written());
    json_.Number(", \"size\": ", entry.size);
    json_.Text(", \"stop\": ");
    RunProblem problem;
    if (FirstRunProblem(outcome, problem)) {
      WriteStop(problem);
    } else {
      json_.Null();
    }
    json_.Text("}");
  }
}

void JsonReport::WriteStop(const RunProblem& problem) {
  json_.Number("{\"track\": ", problem.track);
  json_.Number(", \"sector\": ", problem.sector);
  json_.Text(", \"why\": ");
  json_.Code(report::RunProblemCode(problem.why));
  json_.Number(", \"bytes\": ", problem.bytes);
  json_.Number(", \"sector_size\": ", kSectorBytes);
  json_.Text(", \"status\": ");
  WriteStatus(problem.status);
  json_.Text("}");
}

// A track's records go out one by one: a track may list 65535 of them.
void JsonReport::WriteMap(d88::D88Reader& reader) {
  json_.Text(", \"map\": [");
  bool firstTrack = true;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    map_.Walk(reader, track);
    json_.Text(firstTrack ? "\n{\"track\": " : ",\n{\"track\": ");
    firstTrack = false;
    json_.Number(track);
    json_.Text(", \"density\": ");
    if (const std::optional<report::Density> density = map_.TrackDensity()) {
      json_.Code(report::DensityCode(*density));
    } else {
      json_.Null();
    }
    json_.Text(", \"records\": [");
    const std::vector<d88::TrackRecord>& records = map_.Records();
    for (std::int32_t i = 0; i < map_.Count(); ++i) {
      const d88::TrackRecord& record = records[static_cast<std::size_t>(i)];
      json_.Text(i == 0 ? "{\"c\": " : ", {\"c\": ");
      json_.Number(record.c);
      json_.Number(", \"h\": ", record.h);
      json_.Number(", \"r\": ", record.r);
      json_.Number(", \"n\": ", record.n);
      json_.Number(", \"count\": ", record.sectorCount);
      json_.Text(", \"density\": ");
      json_.Code(report::DensityCode(record.IsFm() ? report::Density::kFm : report::Density::kMfm));
      json_.Text(", \"deleted\": ");
      json_.Bool(record.deletedMark != 0);
      json_.Text(", \"status\": ");
      WriteStatus(record.status);
      json_.Number(", \"size\": ", record.dataSize);
      json_.Number(", \"offset\": ", record.offset);
      json_.Number(", \"held\": ", record.held);
      json_.Text(", \"odd\": [");
      bool firstOdd = true;
      map_.OdditiesOf(i).ForEach([&](report::Odd odd) {
        if (!firstOdd) json_.Text(", ");
        firstOdd = false;
        json_.Code(report::OddCode(odd));
      });
      json_.Text("]}");
    }
    json_.Text("]}");
  }
  json_.Text(firstTrack ? "]" : "\n]");
}

void WriteJsonReport(d88::D88Reader& reader, const ReadErrorLog& errors, std::string_view path,
                     const report::Options& options, report::DocumentOutput& output) {
  JsonReport report(output, options);
  report.BeginDocument();
  report.WriteFile(reader, errors, path);
  report.EndDocument();
}
