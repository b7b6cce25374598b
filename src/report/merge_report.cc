#include "report/merge_report.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "catalogue/cut_catalogue.h"
#include "console/messages.h"
#include "report/words.h"

namespace report {
namespace {

using console::Format;
using console::Number;
using console::TextOutput;

// "Disk A" -> "A".
std::string_view DiskLetter(std::string_view label) {
  constexpr std::string_view kPrefix = "Disk ";
  if (label.substr(0, kPrefix.size()) == kPrefix) label.remove_prefix(kPrefix.size());
  return label;
}

// What d88cut writes of the six files, as the examiner works it out.
class OutputSink : public facts::FileSink {
 public:
  void BeginFile(const facts::FileFacts& /*file*/) override {}
  void Image(const facts::ImageFacts& /*image*/) override {}
  void EndFile(const facts::FileEnd& end) override {
    outputs = end.outputs;
    readError = end.firstReadError;
  }

  std::vector<facts::OutputFacts> outputs = facts::NoOutputs();
  std::optional<d88::ReadError> readError;
};

void Note(std::optional<d88::ReadError>& first, const std::optional<d88::ReadError>& met) {
  if (met && !first) first = met;
}

// The sectors of the runs of `kind`'s files that the selected image lacks,
// in track and sector order.
std::vector<MissingSector> MissingSectors(d88::D88Reader& reader, const catalogue::DiskKind& kind,
                                          std::optional<d88::ReadError>& error) {
  std::vector<MissingSector> missing;
  for (const catalogue::CutEntry& entry : kind.table) {
    for (std::int32_t index = 0; index < catalogue::RunSectorCount(entry); ++index) {
      const d88::RunSector at = catalogue::RunSectorOf(entry, index);
      const d88::SectorStatus status = reader.GetSectorStatus(at.track, at.c, at.h, at.r, at.n);
      Note(error, status.error);
      if (status.error || status.status >= 0) continue;
      const auto same = std::find_if(missing.begin(), missing.end(), [&at](const MissingSector& m) {
        return m.track == at.track && m.c == at.c && m.h == at.h && m.r == at.r && m.n == at.n;
      });
      if (same != missing.end()) {
        same->files.push_back(entry.name);
      } else {
        missing.push_back({at.track, at.c, at.h, at.r, at.n, {entry.name}});
      }
    }
  }
  std::sort(missing.begin(), missing.end(), [](const MissingSector& a, const MissingSector& b) {
    return std::tie(a.track, a.r, a.c, a.h, a.n) < std::tie(b.track, b.r, b.c, b.h, b.n);
  });
  return missing;
}

// "track 23 sector 5", or with the whole ID where it is not the track's
// usual one: "track 7 sector C2 H1 R1 N1"; then the files that read it:
// " (MAIN)".
std::string SectorText(const console::Messages& words, std::int32_t track, std::int32_t c,
                       std::int32_t h, std::int32_t r, std::int32_t n,
                       const std::vector<std::string_view>& files) {
  std::string text;
  if (c == catalogue::CylinderOf(track) && h == catalogue::HeadOf(track) &&
      n == catalogue::kSizeCode) {
    text = Format(words.Tr("track %s sector %s"), {Number(track), Number(r)});
  } else {
    // TRANSLATORS: a track index, then a sector's ID: cylinder, head,
    // sector number and size code.
    text = Format(words.Tr("track %s sector C%s H%s R%s N%s"),
                  {Number(track), Number(c), Number(h), Number(r), Number(n)});
  }
  if (!files.empty()) {
    text += " (";
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i > 0) text += ", ";
      text += files[i];
    }
    text += ")";
  }
  return text;
}

// "1, 3 / 2": each side's dumps, numbered from 1, the side that went out
// first.
std::string SidesText(const std::vector<std::vector<std::int32_t>>& sides) {
  std::string text;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    if (s > 0) text += " / ";
    for (std::size_t i = 0; i < sides[s].size(); ++i) {
      if (i > 0) text += ", ";
      text += Number(sides[s][i] + 1);
    }
  }
  return text;
}

// Whether two unsound sectors say the same: one ID on one track, one status.
bool SameLine(const combine::UnsoundSector& a, const combine::UnsoundSector& b) {
  return a.place.track == b.place.track && a.place.c == b.place.c && a.place.h == b.place.h &&
         a.place.r == b.place.r && a.place.n == b.place.n && a.status == b.status &&
         a.files == b.files;
}

// What d88cut would write of a file from the merged disk, a pattern for its
// name.
std::string_view FileVerdict(const console::Messages& words, const facts::OutputFacts& file) {
  // TRANSLATORS: a file d88cut would write whole from the merged disk.
  if (file.whole) return words.Tr("%s whole");
  // TRANSLATORS: a file d88cut would write from the merged disk, but not
  // whole: short, or with a sector no dump read soundly.
  if (file.written) return words.Tr("%s not whole");
  // TRANSLATORS: a file d88cut would not write from the merged disk.
  return words.Tr("%s not written");
}

void WriteDiskText(const MergeFacts& facts, const MergedDisk& disk, TextOutput& out) {
  const console::Messages& words = out.messages();
  const combine::DiskMerge& merge = disk.merge;
  const std::int64_t dumps = static_cast<std::int64_t>(merge.images.size());
  const std::string label = merge.disk != nullptr ? std::string(merge.disk->label)
                                                  : std::string(words.Tr("another disk"));
  out.WriteMessage(
      // TRANSLATORS: the disk ("Disk A", or "another disk"), the dumps of it
      // merged, and the sectors of the merged disk.
      words.TrPlural("%s: %s dump combined, %s sectors\n", "%s: %s dumps combined, %s sectors\n",
                     dumps),
      {TextOutput::Text(label), TextOutput::Text(Number(dumps)),
       TextOutput::Text(Number(merge.sectors))});
  for (std::size_t k = 0; k < merge.images.size(); ++k) {
    const combine::ImageRef& image = merge.images[k];
    const std::int32_t given = k < merge.sectorsGiven.size() ? merge.sectorsGiven[k] : 0;
    out.WriteText("  ");
    out.WriteMessage(
        // TRANSLATORS: a dump's number in this list, its path, the index of
        // its image, and how many sectors of the merged disk came from it.
        words.TrPlural("dump %s: %s #%s: gave %s sector\n", "dump %s: %s #%s: gave %s sectors\n",
                       given),
        {TextOutput::Text(Number(static_cast<std::int64_t>(k) + 1)),
         TextOutput::Escaped(facts.dumps[static_cast<std::size_t>(image.dump)]),
         TextOutput::Text(Number(image.image)), TextOutput::Text(Number(given))});
  }
  std::string line;
  for (const combine::Conflict& conflict : merge.conflicts) {
    const combine::SectorPlace& at = conflict.place;
    line = "  ";
    // TRANSLATORS: a sector whose sound copies differ, and the dumps that
    // hold each version ("1, 3 / 2"), the one that went out first.
    const std::string_view pattern = words.Tr("conflict: %s: dumps %s\n");
    console::AppendFormatted(
        line, pattern,
        {SectorText(words, at.track, at.c, at.h, at.r, at.n, {}), SidesText(conflict.sides)});
    out.WriteText(line);
  }
  // Records of one ID that a track holds over and over make one line.
  for (std::size_t i = 0; i < merge.unsound.size();) {
    const combine::UnsoundSector& unsound = merge.unsound[i];
    std::size_t same = i + 1;
    while (same < merge.unsound.size() && SameLine(merge.unsound[same], unsound)) ++same;
    const combine::SectorPlace& at = unsound.place;
    const std::string sector = SectorText(words, at.track, at.c, at.h, at.r, at.n, unsound.files);
    const std::string status = StatusWords(unsound.status, words);
    line = "  ";
    if (same - i == 1) {
      // TRANSLATORS: a sector no dump read soundly, with the files it
      // belongs to, and what the dumps say of it ("data CRC error").
      console::AppendFormatted(line, words.Tr("unsound: %s: %s\n"), {sector, status});
    } else {
      // TRANSLATORS: as "unsound: %s: %s", for records of one ID that the
      // track holds over and over: how many.
      console::AppendFormatted(line, words.Tr("unsound: %s: %s, %s records\n"),
                               {sector, status, Number(static_cast<std::int64_t>(same - i))});
    }
    out.WriteText(line);
    i = same;
  }
  for (const MissingSector& missing : disk.missing) {
    line = "  ";
    // TRANSLATORS: a sector of a file that no dump holds, with the files it
    // belongs to.
    console::AppendFormatted(line, words.Tr("missing: %s\n"),
                             {SectorText(words, missing.track, missing.c, missing.h, missing.r,
                                         missing.n, missing.files)});
    out.WriteText(line);
  }
  if (!disk.reread.empty()) {
    std::string tracks;
    for (std::size_t i = 0; i < disk.reread.size(); ++i) {
      if (i > 0) tracks += ", ";
      console::AppendFormatted(tracks, words.Tr("cylinder %s head %s"),
                               {Number(disk.reread[i].first), Number(disk.reread[i].second)});
    }
    line = "  ";
    // TRANSLATORS: the tracks to dump again, as "cylinder 11 head 1,
    // cylinder 12 head 0".
    console::AppendFormatted(line, words.Tr("read again: %s\n"), {tracks});
    out.WriteText(line);
  }
  if (!disk.files.empty()) {
    line = " ";
    for (const facts::OutputFacts& file : disk.files) {
      line += " ";
      console::AppendFormatted(line, FileVerdict(words, file), {file.name});
      line += " ";
    }
    line.back() = '\n';
    out.WriteText(line);
  }
}

void WriteStatus(JsonWriter& json, std::uint8_t status) {
  json.BeginObject();
  json.CodeMember("code", StatusCode(status));
  json.Member("byte", status);
  json.EndObject();
}

void WriteId(JsonWriter& json, std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n) {
  json.Member("track", track);
  json.Member("c", c);
  json.Member("h", h);
  json.Member("r", r);
  json.Member("n", n);
}

void WriteFiles(JsonWriter& json, const std::vector<std::string_view>& files) {
  json.Key("files");
  json.BeginArray();
  for (const std::string_view file : files) json.String(file);
  json.EndArray();
}

void WriteDiskJson(const MergeFacts& facts, const MergedDisk& disk, JsonWriter& json) {
  const combine::DiskMerge& merge = disk.merge;
  json.BeginObject();
  if (merge.disk != nullptr) {
    json.Member("disk", DiskLetter(merge.disk->label));
  } else {
    json.NullMember("disk");
  }
  json.Key("dumps");
  json.BeginArray();
  for (std::size_t k = 0; k < merge.images.size(); ++k) {
    const combine::ImageRef& image = merge.images[k];
    json.BeginObject();
    json.Member("path", facts.dumps[static_cast<std::size_t>(image.dump)]);
    json.Member("image", image.image);
    json.Member("sectors", k < merge.sectorsGiven.size() ? merge.sectorsGiven[k] : 0);
    json.EndObject();
  }
  json.EndArray();
  json.Member("sectors", merge.sectors);
  json.Key("conflicts");
  json.BeginArray();
  for (const combine::Conflict& conflict : merge.conflicts) {
    const combine::SectorPlace& at = conflict.place;
    json.BeginObject();
    WriteId(json, at.track, at.c, at.h, at.r, at.n);
    json.Key("sides");
    json.BeginArray();
    for (const std::vector<std::int32_t>& side : conflict.sides) {
      json.BeginArray();
      for (const std::int32_t k : side) json.Number(k);
      json.EndArray();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("unsound");
  json.BeginArray();
  for (const combine::UnsoundSector& unsound : merge.unsound) {
    const combine::SectorPlace& at = unsound.place;
    json.BeginObject();
    WriteId(json, at.track, at.c, at.h, at.r, at.n);
    json.Key("status");
    WriteStatus(json, unsound.status);
    WriteFiles(json, unsound.files);
    json.EndObject();
  }
  json.EndArray();
  json.Key("missing");
  json.BeginArray();
  for (const MissingSector& missing : disk.missing) {
    json.BeginObject();
    WriteId(json, missing.track, missing.c, missing.h, missing.r, missing.n);
    WriteFiles(json, missing.files);
    json.EndObject();
  }
  json.EndArray();
  json.Key("reread");
  json.BeginArray();
  for (const auto& [cylinder, head] : disk.reread) {
    json.BeginObject();
    json.Member("cylinder", cylinder);
    json.Member("head", head);
    json.EndObject();
  }
  json.EndArray();
  json.Key("files");
  json.BeginArray();
  for (const facts::OutputFacts& file : disk.files) {
    json.BeginObject();
    json.Member("file", file.name);
    json.Member("written", file.written);
    json.Member("whole", file.whole);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

}  // namespace

d88::WriteError MergeDisks(std::span<d88::D88Reader* const> dumps,
                           const combine::Grouping& grouping, d88::D88Writer& writer,
                           MergeFacts& facts) {
  facts.passedOver = grouping.passedOver;
  for (const combine::DiskGroup& group : grouping.disks) {
    facts.disks.push_back({combine::MergeDisk(dumps, group, writer), {}, {}, {}});
    if (const d88::WriteError& error = facts.disks.back().merge.writeError) return error;
  }
  return writer.Finish();
}

std::optional<d88::ReadError> ExamineMergedFile(const OpenMergedFile& open, MergeFacts& facts) {
  OutputSink sink;
  facts::Examiner examiner(facts::Options{.imagesOfNoD88File = true, .tracks = false});
  examiner.Examine(facts::Source::File(facts.output, open()), sink);
  std::optional<d88::ReadError> error = sink.readError;

  d88::D88Reader reader;
  if (!reader.Open(open())) {
    // What would be missing cannot be told.
    Note(error, d88::ReadError{0, reader.GetOpenError().system});
  }
  Note(error, reader.GetIndexError());
  for (std::size_t i = 0; i < facts.disks.size(); ++i) {
    MergedDisk& disk = facts.disks[i];
    const catalogue::DiskKind* kind = disk.merge.disk;
    std::set<std::pair<std::int32_t, std::int32_t>> reread(disk.merge.reread.begin(),
                                                           disk.merge.reread.end());
    disk.missing.clear();
    disk.files.clear();
    if (kind != nullptr) {
      d88::ReadOutcome selected = reader.SelectDisk(static_cast<std::int32_t>(i));
      Note(error, selected.error);
      if (selected) disk.missing = MissingSectors(reader, *kind, error);
      for (const MissingSector& missing : disk.missing) {
        reread.insert({catalogue::CylinderOf(missing.track), catalogue::HeadOf(missing.track)});
      }
      for (const catalogue::CutEntry& entry : kind->table) {
        for (const facts::OutputFacts& output : sink.outputs) {
          if (output.name == entry.name) disk.files.push_back(output);
        }
      }
    }
    disk.reread.assign(reread.begin(), reread.end());
  }
  facts.whole = facts::AllWhole(sink.outputs);
  return error;
}

void WriteMergeText(const MergeFacts& facts, TextOutput& out) {
  const console::Messages& words = out.messages();
  const std::int64_t images = static_cast<std::int64_t>(facts.disks.size());
  out.WriteEscapedNative(facts.output);
  out.WriteText(": ");
  out.WriteMessage(words.TrPlural("%s image\n", "%s images\n", images),
                   {TextOutput::Text(Number(images))});
  for (const MergedDisk& disk : facts.disks) WriteDiskText(facts, disk, out);
  for (const combine::ImageRef& image : facts.passedOver) {
    out.WriteMessage(
        // TRANSLATORS: an image of a dump that is no disk of the set among
        // others that are, or whose header could not be read: its dump's
        // path and its index.
        words.Tr("passed over: %s #%s\n"),
        {TextOutput::Escaped(facts.dumps[static_cast<std::size_t>(image.dump)]),
         TextOutput::Text(Number(image.image))});
  }
  if (facts.whole) {
    out.WriteText(words.Tr("all six files whole\n"));
    return;
  }
  std::int64_t whole = 0;
  for (const MergedDisk& disk : facts.disks) {
    whole += std::count_if(disk.files.begin(), disk.files.end(),
                           [](const facts::OutputFacts& file) { return file.whole; });
  }
  out.WriteMessage(words.Tr("%s of the six files whole\n"), {TextOutput::Text(Number(whole))});
}

void WriteMergeJson(const MergeFacts& facts, DocumentOutput& output) {
  JsonWriter json(output);
  json.BeginObject();
  json.Member("version", kMergeJsonVersion);
  json.Member("output", facts.output);
  json.Key("disks");
  json.BeginArray(JsonWriter::Lines::kEach);
  for (const MergedDisk& disk : facts.disks) WriteDiskJson(facts, disk, json);
  json.EndArray();
  json.Key("passed_over");
  json.BeginArray();
  for (const combine::ImageRef& image : facts.passedOver) {
    json.BeginObject();
    json.Member("path", facts.dumps[static_cast<std::size_t>(image.dump)]);
    json.Member("image", image.image);
    json.EndObject();
  }
  json.EndArray();
  json.Member("whole", facts.whole);
  json.EndObject();
  json.EndDocument();
}

}  // namespace report
