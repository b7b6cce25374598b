#include "facts/file_facts.h"

#include <utility>

#include "d88reader/track_records.h"

namespace facts {
namespace {

using catalogue::kBootSector;
using catalogue::kBootTrack;
using catalogue::kSectorBytes;
using catalogue::kSizeCode;

// Why the selected disk, whose boot sector read gave `boot` and recognised
// nothing, is no disk of the set. Only when that read found no sector does
// this read more: it walks track 0 for a sector 1 of another size that a
// read of its own ID would find. Read errors go to `note`.
template <typename Note>
NotRecognised NotRecognisedOf(d88::D88Reader& reader, const catalogue::BootSector& boot,
                              Note note) {
  if (boot.delivered >= kSectorBytes) return {NotRecognised::Why::kNoMark, boot.delivered};
  if (boot.delivered > 0) return {NotRecognised::Why::kShortBootSector, boot.delivered};
  // Disks of other systems have a sector 1 of 128 or 1024 bytes where this
  // set's disks have one of 256: that is no damage, and worth telling apart.
  d88::TrackRecordWalk walk(reader, kBootTrack);
  NotRecognised reason{NotRecognised::Why::kNoBootSector, 0};
  for (d88::TrackRecord record; walk.Next(record);) {
    // The walk stops where a read's walk stops: before a record whose
    // count is 0, and after the first whose position reaches its count - 1.
    // No read finds a sector past there, so the records past it, which may
    // run to thousands, are not read at all, nor a read error among them
    // taken for the file's.
    if (record.sectorCount == 0) break;
    if (record.c == catalogue::CylinderOf(kBootTrack) &&
        record.h == catalogue::HeadOf(kBootTrack) && record.r == kBootSector &&
        record.n != kSizeCode) {
      // The first record of its ID in a read's walk is the one a read of
      // that ID finds. A record whose data is 256 bytes all the same is
      // only an odd ID.
      if (record.dataSize != kSectorBytes) {
        reason = {NotRecognised::Why::kBootSectorSize, record.dataSize};
      }
      break;
    }
    if (walk.Walked() >= record.sectorCount) break;
  }
  note(walk.Error());
  return reason;
}

std::int32_t PresentTracks(const d88::D88Reader& reader) {
  std::int32_t tracks = 0;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track)
    tracks += reader.HasTrack(track) ? 1 : 0;
  return tracks;
}

}  // namespace

FileError OpenFailure(const d88::OpenError& error) {
  if (error.code == d88::OpenError::Code::kScratchFile) {
    return {FileError::Code::kScratchFile, std::nullopt, error.system, error.folder};
  }
  return {FileError::Code::kCannotOpen, std::nullopt, error.system, {}};
}

std::optional<FileError> FileEnd::Error() const {
  if (firstReadError) {
    return FileError{
        FileError::Code::kReadError, firstReadError->offset, firstReadError->system, {}};
  }
  if (std::optional<FileError> stream = StreamError()) return stream;
  if (unreadImagesOffset >= 0) {
    return FileError{FileError::Code::kImagesPast2GiB, unreadImagesOffset, {}, {}};
  }
  return std::nullopt;
}

std::optional<FileError> FileEnd::StreamError() const {
  switch (streamProblem.code) {
    case d88::StreamProblem::Code::kNone:
      break;
    case d88::StreamProblem::Code::kPastLimit:
      return FileError{FileError::Code::kStreamPastLimit, streamProblem.limit, {}, {}};
    case d88::StreamProblem::Code::kCopyFailed:
      return FileError{FileError::Code::kStreamCopyFailed, std::nullopt, streamProblem.system, {}};
  }
  return std::nullopt;
}

std::vector<OutputFacts> NoOutputs() {
  std::vector<OutputFacts> outputs;
  for (const catalogue::DiskKind& disk : catalogue::kDiskKinds) {
    for (const catalogue::CutEntry& entry : disk.table) outputs.push_back({entry.name});
  }
  return outputs;
}

bool AllWhole(const std::vector<OutputFacts>& outputs) {
  for (const OutputFacts& output : outputs) {
    if (!output.whole) return false;
  }
  return !outputs.empty();
}

void Examiner::NoteOutputs(const ImageFacts& image) {
  // d88cut passes over an image whose boot sector a read error cut short.
  if (!image.selected || image.boot.error) return;
  for (const RunFacts& run : image.runs) {
    const catalogue::RunOutcome& outcome = run.outcome;
    if (outcome.Written() <= 0) continue;
    for (OutputFacts& output : outputs_) {
      if (output.name != run.entry->name) continue;
      output = {output.name, true, outcome.Complete(*run.entry) && outcome.Sound(), image.index};
    }
  }
}

void Examiner::Note(const std::optional<d88::ReadError>& error) {
  if (!error) return;
  latest_ = error;
  if (!first_) first_ = error;
}

bool Examiner::Open(Source& source) {
  switch (source.kind) {
    case Source::Kind::kStandardInput:
      return reader_.OpenStandardInput();
    case Source::Kind::kFile:
      return reader_.Open(std::move(source.file));
    case Source::Kind::kStream:
      return reader_.Open(std::move(source.stream));
    case Source::Kind::kPath:
      break;
  }
  return reader_.Open(source.name.c_str());
}

bool Examiner::Examine(Source source, FileSink& sink) {
  first_.reset();
  outputs_ = NoOutputs();
  FileFacts file;
  file.name = source.name;
  if (!Open(source)) {
    file.openError = reader_.GetOpenError();
    sink.BeginFile(file);
    return false;
  }
  file.opened = true;
  file.format = reader_.GetFileFormat();
  file.problem = reader_.GetFormatProblem();
  file.imageDisk = reader_.GetImageDiskProblem();
  d88File_ = !file.problem;
  file.diskCount = reader_.GetDiskCount();
  file.imagesExamined = !file.problem || options_.imagesOfNoD88File ? file.diskCount : 0;
  file.indexError = reader_.GetIndexError();
  Note(file.indexError);
  sink.BeginFile(file);

  ImageFacts image;
  for (std::int32_t index = 0; index < file.imagesExamined && !sink.Stopped(); ++index) {
    latest_.reset();
    ExamineImage(index, image);
    NoteOutputs(image);
    sink.Image(image);
    if (image.selected && options_.tracks) WalkTracks(sink);
    sink.EndImage(image, latest_);
  }

  FileEnd end;
  end.firstReadError = first_;
  end.streamProblem = reader_.GetStreamProblem();
  end.unreadImagesOffset = reader_.GetUnreadImagesOffset();
  end.outputs = outputs_;
  sink.EndFile(end);
  reader_.Close();
  return true;
}

void Examiner::ExamineImage(std::int32_t index, ImageFacts& image) {
  // The runs' room is kept from image to image: a file of many images
  // costs no allocation an image.
  std::vector<RunFacts> runs = std::move(image.runs);
  runs.clear();
  image = ImageFacts{};
  image.runs = std::move(runs);
  image.index = index;
  d88::ReadOutcome selected = reader_.SelectDisk(index);
  Note(selected.error);
  image.selected = selected.done;
  image.selectError = std::move(selected.error);
  if (!image.selected) return;

  image.offset = reader_.GetDiskStart();
  image.size = static_cast<std::uint32_t>(reader_.GetDiskSize());
  image.held = image.size;
  // A size past the reader's reach ends the chain of images: there is no
  // telling how much of such an image the file holds.
  if (d88File_ && image.size <= d88::kMaxDiskSize) {
    const d88::DiskExtent extent = reader_.MeasureDisk();
    Note(extent.error);
    // Where a stream's end was not seen (the limit, a copy that failed),
    // its end is no end of the file.
    if (!extent.error && !reader_.GetStreamProblem()) image.held = extent.held;
  }
  image.media = reader_.GetMediaType();
  image.writeProtect = reader_.GetWriteProtect();
  image.name = reader_.GetDiskName();
  image.presentTracks = PresentTracks(reader_);
  image.tableEntries = reader_.GetTrackTableEntries();
  image.format = reader_.GetFileFormat();

  image.boot = catalogue::ReadBootSector(reader_, boot_);
  Note(image.boot.error);
  if (image.boot.disk == nullptr) {
    image.notRecognised = NotRecognisedOf(
        reader_, image.boot, [this](const std::optional<d88::ReadError>& error) { Note(error); });
  }
  if (image.boot.delivered > 0) {
    const d88::SectorStatus boot = catalogue::BootSectorStatus(reader_);
    Note(boot.error);
    if (boot.status >= 0 && d88::IsBadStatus(static_cast<std::uint8_t>(boot.status))) {
      image.badBootStatus = boot.status;
    }
    image.bootFiller = boot.filler;
  }
  if (image.boot.disk == nullptr) return;

  const std::span<const catalogue::CutEntry> table = image.boot.disk->table;
  if (runBuffers_.size() < table.size()) runBuffers_.resize(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const catalogue::CutEntry& entry = table[i];
    std::vector<std::uint8_t>& buffer = runBuffers_[i];
    buffer.assign(static_cast<std::size_t>(catalogue::RunBytes(entry)), 0);
    RunFacts run;
    run.entry = &entry;
    run.outcome = catalogue::CutRun(reader_, entry, buffer);
    Note(run.outcome.readError);
    run.bytes = buffer;
    image.runs.push_back(std::move(run));
  }
}

void Examiner::WalkTracks(FileSink& sink) {
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader_.HasTrack(track)) continue;
    Note(map_.Walk(reader_, track));
    sink.Track(TrackFacts{track, &map_});
  }
}

}  // namespace facts
