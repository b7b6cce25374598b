// What the programs say of a file, worked out once: one pass over a file's
// images gathers, as values, what it is, each image's facts, the run of
// each file of a recognised disk with its bytes, and with a map every
// record of every present track. d88cut, d88info's text and JSON reports
// and the web page only render them (a FileSink each); none reads the file
// itself.
//
// The pass gives a sink, in order:
//
//   BeginFile            what the file is, or why it could not be opened
//   Image                per image: its header, boot sector, recognition,
//                        and the runs of a recognised disk
//     Track ...          with a map, each present track's records
//   EndImage             the read error the image met last, if any
//   EndFile              what of the file could not be read
//
// Facts hold codes and numbers, never words. Memory is bounded by the
// largest run and the largest track, whatever the file's size.

#ifndef D88_FACTS_FILE_FACTS_H_
#define D88_FACTS_FILE_FACTS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "catalogue/cut_run.h"
#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"
#include "facts/track_map.h"

namespace facts {

// Which file a pass reads, and the name it goes by in what is said of it:
// its path as given, or "-" for standard input.
struct Source {
  enum class Kind { kPath, kStandardInput, kFile, kStream };
  Kind kind = Kind::kPath;
  std::string name;
  std::unique_ptr<d88::RandomAccessFile> file;  // kFile
  std::unique_ptr<d88::SequentialFile> stream;  // kStream

  static Source Path(std::string_view path) { return {Kind::kPath, std::string(path), {}, {}}; }
  static Source StandardInput(std::string_view name) {
    return {Kind::kStandardInput, std::string(name), {}, {}};
  }
  // A file a program holds itself (a web page's, a test's).
  static Source File(std::string_view name, std::unique_ptr<d88::RandomAccessFile> file) {
    return {Kind::kFile, std::string(name), std::move(file), {}};
  }
  // A stream a program holds itself, read as a pipe is.
  static Source Stream(std::string_view name, std::unique_ptr<d88::SequentialFile> stream) {
    return {Kind::kStream, std::string(name), {}, std::move(stream)};
  }
};

// What a pass works out besides the images.
struct Options {
  // Examine the images of a file that is no D88 file too, as d88cut does:
  // it cuts whatever it recognises. d88info shows none of them.
  bool imagesOfNoD88File = false;
  // Walk every present track of each image (a map).
  bool tracks = false;
};

// What of a file could not be opened or read, as one code with its
// numbers: the first of what went wrong.
struct FileError {
  enum class Code {
    kCannotOpen,        // system
    kScratchFile,       // a stream's temporary copy could not be made: system, folder
    kReadError,         // offset, system: the first read error the pass met
    kStreamCopyFailed,  // a stream's copy could not be written: system
    kStreamPastLimit,   // offset: the bytes read of a stream that went on
    kImagesPast2GiB,    // offset: where the first image the reader cannot reach starts
  };
  Code code;
  std::optional<std::int64_t> offset;
  d88::SystemError system;
  std::string folder;  // kScratchFile
};

// Why the reader's last Open failed, as a file error.
FileError OpenFailure(const d88::OpenError& error);

// What the file is, once opened or not.
struct FileFacts {
  std::string_view name;
  bool opened = false;
  d88::OpenError openError;  // when not opened
  d88::FileFormat format = d88::FileFormat::kD88;
  d88::FormatProblem problem;  // why a file is no D88 file
  // Of an ImageDisk file, what of its track records is not shown, and why.
  d88::ImageDiskProblem imageDisk;
  std::int32_t diskCount = 0;
  // The images the pass examines: all of them, or none of a file that is
  // no D88 file unless Options::imagesOfNoD88File.
  std::int32_t imagesExamined = 0;
  // The read error that met the opening, judging and indexing, if any.
  std::optional<d88::ReadError> indexError;
};

// Why d88cut passes over an image of the selected disk: its boot sector
// read delivered too few bytes, or none because track 0's sector 1 has
// another size, or nothing in them says which disk it is.
struct NotRecognised {
  enum class Why { kNoBootSector, kShortBootSector, kNoMark, kBootSectorSize };
  Why why;
  // The boot sector's bytes; for kBootSectorSize those of track 0's sector
  // 1 (C 0, H 0, R 1) of another size code, as its record gives them.
  std::int32_t bytes;
};

// A file of a recognised disk, as its run delivered it.
struct RunFacts {
  const catalogue::CutEntry* entry = nullptr;
  catalogue::RunOutcome outcome;
  // The run's bytes: RunBytes(*entry), of which outcome.delivered arrived.
  std::span<const std::uint8_t> bytes;

  // What d88cut writes of it: outcome.Written() bytes from entry->offset.
  std::span<const std::uint8_t> FileBytes() const {
    return bytes.subspan(static_cast<std::size_t>(entry->offset),
                         static_cast<std::size_t>(outcome.Written()));
  }
};

// One image, as far as it could be read.
struct ImageFacts {
  std::int32_t index = 0;
  // False when its header could not be read: nothing else is known.
  bool selected = false;
  std::optional<d88::ReadError> selectError;
  std::int32_t offset = 0;
  // The disk size its header gives, as unsigned as the header holds it.
  std::int64_t size = 0;
  // Of its size, the bytes the file holds: fewer where the file ends inside
  // the image. Only of a file that is a D88 file (no FormatProblem).
  std::int64_t held = 0;
  std::int32_t media = -1;
  std::int32_t writeProtect = -1;
  std::string name;  // bytes as the header has them, at most 16
  std::int32_t presentTracks = 0;
  std::int32_t tableEntries = d88::kTrackCount;
  d88::FileFormat format = d88::FileFormat::kD88;

  // Whether the file ends inside the image: a D88 file cut short.
  bool CutShort() const { return selected && held < size; }

  // The boot sector read, and the disk it says, if any.
  catalogue::BootSector boot;
  // Why not, for an image no disk of the set.
  std::optional<NotRecognised> notRecognised;
  // The boot sector's status byte when the image marks it bad, else -1.
  std::int32_t badBootStatus = -1;
  // Whether the boot sector's data is the filler of a sector the dumping
  // tool could not read.
  bool bootFiller = false;
  // For a recognised disk, each file of its table in order.
  std::vector<RunFacts> runs;
};

// One present track of an image, with every record as stored.
struct TrackFacts {
  std::int32_t track = 0;
  const TrackMap* map = nullptr;
};

// What d88cut writes of one file of the catalogue, from the file as a
// whole: a later image of a disk writes its files over an earlier one's,
// but a run that delivers nothing writes nothing.
struct OutputFacts {
  std::string_view name;
  bool written = false;     // d88cut writes it
  bool whole = false;       // written, of every byte of its size, each sector read soundly
  std::int32_t image = -1;  // the image it comes from
};

// Each file of the catalogue, Disk A's then Disk B's, in table order, none
// of them written.
std::vector<OutputFacts> NoOutputs();
// Whether d88cut writes every file of the catalogue whole.
bool AllWhole(const std::vector<OutputFacts>& outputs);

// What of the file could not be read, once every image was examined.
struct FileEnd {
  // The first read error the pass met.
  std::optional<d88::ReadError> firstReadError;
  d88::StreamProblem streamProblem;
  // Where images past the reader's 2 GiB reach start; -1 when none.
  std::int64_t unreadImagesOffset = -1;
  // Each file of the catalogue, Disk A's then Disk B's, in table order.
  std::vector<OutputFacts> outputs;

  // The code of the first of these, if any (FileError).
  std::optional<FileError> Error() const;
  // The code of the stream problem alone, if any.
  std::optional<FileError> StreamError() const;
};

// What renders the facts of a pass.
class FileSink {
 public:
  virtual ~FileSink() = default;
  virtual void BeginFile(const FileFacts& file) = 0;
  virtual void Image(const ImageFacts& image) = 0;
  virtual void Track(const TrackFacts& /*track*/) {}
  // `lastReadError`: the read error the image's examination met last.
  virtual void EndImage(const ImageFacts& /*image*/,
                        const std::optional<d88::ReadError>& /*lastReadError*/) {}
  virtual void EndFile(const FileEnd& end) = 0;
  // True to stop after the current image (its output failed, say).
  virtual bool Stopped() const { return false; }
};

// Passes over files, one after another, keeping its buffers from one to the
// next. Nothing is static: examiners may live side by side.
class Examiner {
 public:
  explicit Examiner(const Options& options) : options_(options) {}

  // Opens `source`, examines it and tells `sink`; false when it could not
  // be opened.
  bool Examine(Source source, FileSink& sink);

 private:
  bool Open(Source& source);
  void ExamineImage(std::int32_t index, ImageFacts& image);
  void WalkTracks(FileSink& sink);
  // Keeps `error` as the image's latest, and the file's first.
  void Note(const std::optional<d88::ReadError>& error);
  // Notes what d88cut writes of the image's runs.
  void NoteOutputs(const ImageFacts& image);

  Options options_;
  d88::D88Reader reader_;
  std::array<std::uint8_t, catalogue::kSectorBytes> boot_{};
  std::vector<std::vector<std::uint8_t>> runBuffers_;
  TrackMap map_;
  std::optional<d88::ReadError> first_;
  std::optional<d88::ReadError> latest_;
  std::vector<OutputFacts> outputs_;
  bool d88File_ = false;  // the file being examined is a D88 file
};

}  // namespace facts

#endif  // D88_FACTS_FILE_FACTS_H_
