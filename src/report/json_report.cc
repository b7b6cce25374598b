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
  json_.Text("{\"files\": [");
  firstFile_ = true;
}

void JsonReport::EndDocument() {
  json_.Text(firstFile_ ? "]}\n" : "\n]}\n");
  json_.Flush();
}

void JsonReport::BeginFile(std::string_view path) {
  json_.Text(firstFile_ ? "\n{\"path\": " : ",\n{\"path\": ");
  firstFile_ = false;
  json_.String(path);
  json_.Text(", \"images\": [");
  firstImage_ = true;
}

void JsonReport::EndFile(std::string_view error) {
  json_.Text(firstImage_ ? "], \"error\": " : "\n], \"error\": ");
  if (error.empty()) {
    json_.Null();
  } else {
    json_.String(error);
  }
  json_.Text("}");
}

void JsonReport::WriteUnopened(std::string_view path, std::string_view reason) {
  BeginFile(path);
  EndFile(reason);
}

void JsonReport::WriteFile(d88::D88Reader& reader, const ReadErrorLog& errors, std::string_view path) {
  BeginFile(path);
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) WriteImage(reader, index);
  EndFile(report::FileProblem(errors, reader));
}

void JsonReport::WriteImage(d88::D88Reader& reader, std::int32_t index) {
  json_.Text(firstImage_ ? "\n{\"index\": " : ",\n{\"index\": ");
  firstImage_ = false;
  json_.Number(index);
  if (!reader.SelectDisk(index)) {
    json_.Text(", \"error\": \"header cannot be read\"}");
    return;
  }
  reader.SetSectorRange(kFirstSector, kLastSector);
  json_.Number(", \"offset\": ", reader.GetDiskStart());
  json_.Number(", \"size\": ", reader.GetDiskSize());
  json_.Text(", \"media\": ");
  json_.String(report::MediaName(reader.GetMediaType()));
  json_.Text(", \"write_protected\": ");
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
    json_.String(report::NotRecognisedReason(boot.delivered));
  }
  const std::string bootProblem = report::BootSectorProblem(reader, boot);
  json_.Text(", \"boot_status\": ");
  if (bootProblem.empty()) {
    json_.Null();
  } else {
    json_.String(bootProblem);
  }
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
    if (!FirstRunProblem(outcome, problem)) {
      json_.Null();
    } else {
      constexpr std::string_view kWhy[] = {"missing", "short", "bad", "read error"};
      json_.Number("{\"track\": ", problem.track);
      json_.Number(", \"sector\": ", problem.sector);
      json_.Text(", \"why\": ");
      json_.String(kWhy[static_cast<int>(problem.why)]);
      json_.Number(", \"bytes\": ", problem.bytes);
      json_.Text(", \"status\": ");
      if (problem.status >= 0) {
        json_.String(d88::StatusText(static_cast<std::uint8_t>(problem.status)));
      } else {
        json_.Null();
      }
      json_.Text("}");
    }
    json_.Text("}");
  }
}

// Records go out as they are walked: a track may list 65535 of them.
void JsonReport::WriteMap(d88::D88Reader& reader) {
  json_.Text(", \"map\": [");
  bool firstTrack = true;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    json_.Text(firstTrack ? "\n{\"track\": " : ",\n{\"track\": ");
    firstTrack = false;
    json_.Number(track);
    json_.Text(", \"records\": [");
    d88::TrackRecordWalk walk(reader, track);
    for (d88::TrackRecord record; walk.Next(record);) {
      json_.Text(walk.Walked() == 1 ? "{\"c\": " : ", {\"c\": ");
      json_.Number(record.c);
      json_.Number(", \"h\": ", record.h);
      json_.Number(", \"r\": ", record.r);
      json_.Number(", \"n\": ", record.n);
      json_.Text(record.IsFm() ? ", \"density\": \"FM\", \"deleted\": " : ", \"density\": \"MFM\", \"deleted\": ");
      json_.Bool(record.deletedMark != 0);
      json_.Number(", \"status\": ", record.status);
      json_.Number(", \"size\": ", record.dataSize);
      json_.Number(", \"offset\": ", record.offset);
      json_.Number(", \"held\": ", record.held);
      json_.Text("}");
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
