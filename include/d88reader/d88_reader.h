/// @file
/// Random access to the disk images of one D88 file.
///
/// Open indexes the images of a file; SelectDisk makes one of them current;
/// the reads find sectors of the current image by track index and sector ID.
/// Failures are reported by results: false, or a byte count short of what
/// was asked, with the read error that cut the call short where one did
/// (ReadError), so that a caller tells a failing disk from a missing sector
/// by what it was given back.
///
/// A sector read walks its track's records through the file's buffer, and
/// notes each record it passes in an index of the track (its ID, where it
/// is, its data size). A later read of the same track looks the index up and
/// walks on only past its end, so a run over one track walks it once, and a
/// track of 65535 records, or one that many tracks share, costs one walk
/// instead of one per sector. The walk still stops at the sector it looks
/// for, so no read reaches further into the file than a walk from the first
/// record would.

/// @mainpage d88reader
///
/// Random access to the disk images of D88 files, the container of floppy
/// disk images that emulators use, without loading an image whole.
///
/// - d88reader/d88_reader.h: d88::D88Reader opens a file, indexes its images
///   and reads sectors of one of them by track index and sector ID, singly,
///   as runs that go on from track to track, or as a track's list of IDs;
///   each read returns the read error that cut it short, if one did.
/// - d88reader/track_records.h: every record of a track as it is stored
///   (d88::TrackRecordWalk), and what a record's status byte means.
/// - d88reader/d88_writer.h: d88::D88Writer writes records, a track at a
///   time, into D88 files of one or several images.
/// - d88reader/d88_format.h: the layout of the format, for programs that
///   read its bytes themselves.
/// - d88reader/file.h and d88reader/memory_file.h: the files the reader
///   reads and the writer writes, for a program that gives them files of its
///   own or bytes in memory, and the errors
///   the system reports (d88::SystemError).
/// - d88reader/file_format.h: what a file is, judged by its bytes.
///
/// Everything is in namespace d88; the headers need C++17. A program finds
/// the library with CMake (`find_package(d88reader)`, target
/// `d88reader::d88reader`) or with pkg-config (`d88reader`).
///
///     d88::D88Reader reader;
///     if (reader.Open("disks.d88")) {
///       for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
///         if (!reader.SelectDisk(index)) continue;
///         std::uint8_t boot[256];
///         const d88::ReadResult got = reader.ReadSector(0, 0, 0, 1, 1, boot, sizeof boot);
///         if (got.error) { /* the disk failed at got.error->offset */ }
///         // got.bytes of boot are the sector's ...
///       }
///     }

#ifndef D88_READER_D88_READER_H_
#define D88_READER_D88_READER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "d88_format.h"
#include "file.h"
#include "file_format.h"

namespace d88 {

struct TrackRecord;

/// A read of the file that failed: where, and what the system said.
struct ReadError {
  /// The offset the failed read started at in the file opened: of a raw 2D
  /// image or an ImageDisk file, not of the D88 file it is read as.
  std::int64_t offset = 0;
  SystemError system;  ///< the system's error
};

/// What a read delivered, and the read error that cut it short, if one did.
/// Without an error, fewer bytes than asked for are what the file holds.
struct ReadResult {
  std::int32_t bytes = 0;          ///< bytes delivered into the caller's buffer
  std::optional<ReadError> error;  ///< the read error met, if any
};

/// Whether a call that reads did what it was asked, and the read error that
/// kept it from doing so, if one did. Tests true when it did.
struct ReadOutcome {
  bool done = false;               ///< whether the call did what it was asked
  std::optional<ReadError> error;  ///< the read error met, if any

  /// The same as `done`.
  explicit operator bool() const { return done; }
};

/// The status byte of a sector's record, as D88Reader::GetSectorStatus
/// finds it.
struct SectorStatus {
  std::int32_t status = -1;  ///< the status byte (0..255); -1 when there is no such sector
  /// Whether its data, held whole, is the filler of a sector the dumping
  /// tool could not read (IsFiller, track_records.h), whatever the status.
  bool filler = false;
  std::optional<ReadError> error;  ///< the read error that ended the search, if one did
};

/// How much of an image the file holds, as D88Reader::MeasureDisk finds.
struct DiskExtent {
  /// The bytes of the image the file holds, its header's among them: its
  /// disk size, or fewer where the file ends inside it.
  std::int64_t held = 0;
  std::optional<ReadError> error;  ///< the read error that kept it from being known, if one did

  /// Whether the file ends inside an image of `diskSize` bytes.
  bool CutShort(std::int32_t diskSize) const { return !error && held < diskSize; }
};

/// Why D88Reader::Open failed.
struct OpenError {
  /// What could not be done.
  enum class Code {
    kNone,         ///< the last Open succeeded, or none was made
    kNoFile,       ///< Open was given no file
    kCannotOpen,   ///< the path (or standard input) could not be opened: `system`
    kScratchFile,  ///< a stream's temporary copy could not be made in `folder`: `system`
  };
  Code code = Code::kNone;  ///< what could not be done
  SystemError system;       ///< the system's error, for kCannotOpen and kScratchFile
  /// For kScratchFile, the folder the copy was to be made in, as the
  /// platform names it (UTF-8 on Windows); empty where it names none.
  std::string folder;

  /// True when Open failed.
  explicit operator bool() const { return code != Code::kNone; }
};

/// What of a stream (a file that can only be read in order, such as a pipe)
/// the reader did not read, and why. A stream is read through a temporary
/// copy of its bytes, at most D88Reader::kStreamLimit of them.
struct StreamProblem {
  /// Why bytes of the stream were not read.
  enum class Code {
    kNone,        ///< every byte of the stream that reads wanted was read
    kPastLimit,   ///< the stream goes on past the first `limit` bytes, which alone are read
    kCopyFailed,  ///< its temporary copy could not be written (`system`): it reads as if it ended
                  ///< there
  };
  Code code = Code::kNone;  ///< why
  std::int64_t limit = 0;   ///< for kPastLimit, the bytes read of the stream
  SystemError system;       ///< for kCopyFailed, the system's error

  /// True when bytes of the stream were not read.
  explicit operator bool() const { return code != Code::kNone; }
};

/// The sector numbers that start and end each track of a run: after `last`
/// a run goes on at `first` of the next track.
struct SectorRange {
  std::int32_t first = 1;  ///< the sector number a run starts the next track at
  std::int32_t last = 16;  ///< the sector number after which a run goes on to the next track
};

/// A sector's place in a run of consecutive sectors: its track index and ID.
struct RunSector {
  std::int32_t track;  ///< the track index: the entry of the track table
  std::int32_t c;      ///< C of the sector ID: the cylinder
  std::int32_t h;      ///< H of the sector ID: the head
  std::int32_t r;      ///< R of the sector ID: the sector number
  std::int32_t n;      ///< N of the sector ID: the size code
};

/// The sector after `at` in a run over the sector numbers of `range` on each
/// track: the next R, or after range.last sector range.first of the next
/// track index, on the other head, one cylinder on after head 1. This is how
/// ReadSectors steps, for a caller that names the sectors of a run.
constexpr RunSector NextRunSector(RunSector at, SectorRange range) {
  if (at.r != range.last) {
    ++at.r;
    return at;
  }
  ++at.track;
  if (at.h == 0) {
    at.h = 1;
  } else {
    at.h = 0;
    ++at.c;
  }
  at.r = range.first;
  return at;
}

/// Random access to the disk images of one D88 file, one image at a time.
///
/// It reads through a buffer and never loads an image whole, so a file of
/// any size costs the same memory. Not for sharing between threads: every
/// call moves the one position of its file.
class D88Reader {
 public:
  /// Told of each read error as the reader meets it, for a log: every call
  /// that meets one also returns it.
  class Reporter {
   public:
    virtual ~Reporter();
    /// A read failed. Called during the call that met it, once for each
    /// distinct error of that call: a later call that needs the same bytes
    /// meets the error again and reports it again.
    virtual void Report(const ReadError& error) = 0;
  };

  /// How much of a stream is read: far more than 64 images of the largest
  /// floppy disks.
  static constexpr std::int64_t kStreamLimit = std::int64_t{256} << 20;

  /// A reader without a file: every read yields nothing until Open. Tells
  /// `reporter` (not owned; null for none) of every read error for its whole
  /// life.
  explicit D88Reader(Reporter* reporter = nullptr);
  D88Reader(const D88Reader&) = delete;
  D88Reader& operator=(const D88Reader&) = delete;
  /// Closes the file.
  ~D88Reader();

  /// Opens a D88 file, judges what it is (GetFileFormat) and indexes up to
  /// kMaxDisks images; closes a file held before. True also when the file
  /// holds no image; false with the reason in GetOpenError. A null path
  /// only closes the file and yields true. A path that cannot be read at
  /// any position (a pipe) is read through a temporary copy
  /// (GetStreamProblem).
  bool Open(const char* path);
  /// Opens a file given as it is, such as a MemoryFile, and indexes it as
  /// Open(path) does. False for a null file (OpenError::Code::kNoFile).
  bool Open(std::unique_ptr<RandomAccessFile> file);
  /// Opens a stream given as it is, such as a decompressor's output, and
  /// reads it through a temporary copy, as Open(path) reads a pipe. False
  /// for a null stream, or when the copy cannot be made.
  bool Open(std::unique_ptr<SequentialFile> stream);
  /// Opens the process's standard input and indexes it as Open(path) does.
  bool OpenStandardInput();
  /// Closes the file: every read yields nothing until the next Open.
  void Close();

  /// Why the last Open failed; OpenError::Code::kNone after one that
  /// succeeded.
  const OpenError& GetOpenError() const { return openError_; }
  /// The read error that met Open as it judged and indexed the file, if
  /// one did: the images from there on are not indexed.
  const std::optional<ReadError>& GetIndexError() const { return indexError_; }
  /// What of a stream was not read, and why: its copy could not be written,
  /// or it went on past kStreamLimit. Code kNone when nothing was left
  /// unread.
  const StreamProblem& GetStreamProblem() const;

  /// The images Open indexed: those whose header the file holds whole, each
  /// found by the disk size of the one before it.
  std::int32_t GetDiskCount() const { return diskCount_; }
  /// Where the image after the last one indexed starts, when indexing
  /// stopped only because that is past the reach of the reader's signed
  /// 32-bit offsets (beyond 2^31 - 1 bytes into the file) and the file holds
  /// its header whole there; -1 otherwise. Such an image and those after it
  /// are not read. A stream is never read that far (GetStreamProblem).
  std::int64_t GetUnreadImagesOffset() const { return unreadImagesOffset_; }

  /// What the open file is, judged by its bytes when it was opened
  /// (file_format.h): how it is read, a D88 file, or a raw 2D image or an
  /// ImageDisk file read as the D88 file of its disk.
  FileFormat GetFileFormat() const { return judgement_.format; }
  /// For a file that is no D88 file, raw 2D image or ImageDisk file, why it is no
  /// D88 file (it is still read as one). FormatProblem::Code::kNone when no
  /// file is open, or when what was not read kept the judgement from being
  /// made.
  const FormatProblem& GetFormatProblem() const { return judgement_.problem; }
  /// For an ImageDisk file, what of its track records the disk read does
  /// not show, and why (file_format.h); ImageDiskProblem::Code::kNone when
  /// it shows them all, and for any other file.
  const ImageDiskProblem& GetImageDiskProblem() const { return judgement_.imageDisk; }

  /// Makes image `index` (0-based, file order) the selected disk. On failure
  /// (no such image, its header not read whole) no disk is selected and
  /// every read yields 0.
  ReadOutcome SelectDisk(std::int32_t index);
  /// The selected disk's name: at most 16 characters, bytes as the file has
  /// them (perhaps Shift_JIS, perhaps control bytes); "" when none.
  const char* GetDiskName() const { return diskName_; }
  /// The selected disk's media type byte (0..255, MediaTypeName), or -1.
  std::int32_t GetMediaType() const { return mediaType_; }
  /// The selected disk's write-protect byte (0..255), or -1.
  std::int32_t GetWriteProtect() const { return writeProtect_; }
  /// The selected disk's file offset; -1 when none.
  std::int32_t GetDiskStart() const { return diskStart_; }
  /// The selected disk's size, as its header gives it; 0 when none.
  std::int32_t GetDiskSize() const { return diskSize_; }
  /// How much of the selected disk the file holds: all its disk size, or
  /// less where the file is cut short (a download or a copy that stopped).
  /// A stream's copy is read as far as it needs, a byte here and there.
  DiskExtent MeasureDisk();
  /// True if the selected disk's track table entry for `track` leads to
  /// records: not 0, not negative, not past the disk size.
  bool HasTrack(std::int32_t track) const;
  /// Entries of the selected disk's track table that are the table: 164, or
  /// fewer for a table of 160 entries whose first track starts inside the
  /// usual header (TrackTableEntries). The entries past them are absent.
  std::int32_t GetTrackTableEntries() const { return tableEntries_; }

  /// Reads the first sector of `track` whose ID is (c, h, r, n) into `dest`,
  /// at most `maxLength` bytes. Delivers the bytes that arrived: below
  /// maxLength when the sector is shorter, the file ends inside it, or a
  /// read error cut it short; 0 when there is no such sector. The track ends
  /// at a record whose count of sectors is 0, or after the first whose
  /// position (from 0) reaches its own count - 1: however its records
  /// disagree, a track ends within kMaxTrackRecords records.
  ReadResult ReadSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                        std::int32_t n, std::uint8_t* dest, std::int32_t maxLength);

  /// The status byte of the record that ReadSector(track, c, h, r, n, ...)
  /// reads, found the same way (and as cheaply after it), or -1 when there is
  /// no such sector, and whether its data is filler: a program asks whether
  /// the dump read what it was given (IsBadStatus, IsFiller).
  SectorStatus GetSectorStatus(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                               std::int32_t n);

  /// Reads `total` bytes of consecutive sectors from (c, h, r, n) on, going on
  /// to the next track (and head, then cylinder) after `range.last`, at
  /// `range.first` (NextRunSector). Delivers the bytes of the whole sectors,
  /// or final part sector, read before a missing or short one.
  ReadResult ReadSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                         std::int32_t n, std::uint8_t* dest, std::int32_t total,
                         SectorRange range = {});

  /// Lists the C, H, R, N of the records of `track` in stored order, four
  /// bytes each, as many as fit in `length`; delivers the bytes written.
  /// Unlike a read, a record whose count of sectors is 0 does not end the
  /// list, which ends after the record whose position (from 0) equals its
  /// own count - 1, or where the file or `length` does. The list of the
  /// last call is kept: a track whose records another listed track shares
  /// is not walked again.
  ReadResult ReadSectorIds(std::int32_t track, std::uint8_t* buf, std::int32_t length);

  /// Reads the record at `position` (from 0, in stored order) of `track`
  /// whole into `record`; not done past the end of the walk that
  /// TrackRecordWalk (track_records.h) makes, which this is the way in of.
  /// Positions asked for one after the other, from 0, cost one record each;
  /// any other position walks again from the track's first record.
  ReadOutcome ReadTrackRecord(std::int32_t track, std::int32_t position, TrackRecord& record);

  /// Reads the data of `record`, as ReadTrackRecord gave it of the open
  /// file, into `dest`, at most `maxLength` bytes. ReadSector finds only the
  /// first record of an ID; this reads any record, those that repeat an ID
  /// too. Delivers the bytes that arrived: record.held of them, unless
  /// `maxLength` is smaller or a read error cuts it short.
  ReadResult ReadRecordData(const TrackRecord& record, std::uint8_t* dest, std::int32_t maxLength);

 private:
  void ResetSelection();
  // Judges the file just opened and indexes its images; true.
  bool IndexImages();
  // The file offset of the first record of `track` of the selected disk;
  // -1 when no disk is selected or the track is absent.
  std::int64_t TrackStart(std::int32_t track) const;

  // The buffered file, and what walks along its tracks keep for later
  // calls: d88_reader.cc.
  struct Rep;
  std::unique_ptr<Rep> rep_;
  FileJudgement judgement_;
  OpenError openError_;
  std::optional<ReadError> indexError_;
  std::int32_t diskCount_ = 0;
  std::int64_t unreadImagesOffset_ = -1;
  std::int32_t diskStarts_[kMaxDisks] = {};
  std::int32_t diskSize_ = 0;
  std::int32_t diskStart_ = -1;  // -1: no disk selected
  std::array<std::int32_t, kTrackCount> trackTable_ = {};
  std::int32_t tableEntries_ = kTrackCount;
  std::int32_t mediaType_ = -1;
  std::int32_t writeProtect_ = -1;
  char diskName_[kNameLength + 1] = {};
};

}  // namespace d88

#endif  // D88_READER_D88_READER_H_
