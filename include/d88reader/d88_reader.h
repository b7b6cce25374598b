/// @file
/// Random access to the disk images of one D88 file.
///
/// Open indexes the images of a file; SelectDisk makes one of them current;
/// the reads find sectors of the current image by track index and sector ID.
/// Failures are reported by results: false, or a byte count short of what
/// was asked; a read error besides to the Reporter, during the call that met
/// it.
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
///   read errors reach a d88::D88Reader::Reporter.
/// - d88reader/track_records.h: every record of a track as it is stored
///   (d88::TrackRecordWalk), and what a record's status byte means.
/// - d88reader/d88_format.h: the layout of the format, for programs that
///   read its bytes themselves.
/// - d88reader/file.h and d88reader/memory_file.h: the files the reader
///   reads, for a program that gives it bytes of its own.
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
///         const std::int32_t got = reader.ReadSector(0, 0, 0, 1, 1, boot, sizeof boot);
///         // ...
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

/// A sector's place in a run of consecutive sectors: its track index and ID.
struct RunSector {
  std::int32_t track;  ///< the track index: the entry of the track table
  std::int32_t c;      ///< C of the sector ID: the cylinder
  std::int32_t h;      ///< H of the sector ID: the head
  std::int32_t r;      ///< R of the sector ID: the sector number
  std::int32_t n;      ///< N of the sector ID: the size code
};

/// The sector after `at` in a run over sector numbers first..last of each
/// track: the next R, or after `last` sector `first` of the next track index,
/// on the other head, one cylinder on after head 1. This is how ReadSectors
/// steps, for a caller that names the sectors of a run.
constexpr RunSector NextRunSector(RunSector at, std::int32_t first, std::int32_t last) {
  if (at.r != last) {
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
  at.r = first;
  return at;
}

/// Random access to the disk images of one D88 file, one image at a time.
///
/// It reads through a buffer and never loads an image whole, so a file of
/// any size costs the same memory. Not for sharing between threads: every
/// call moves the one position of its file.
class D88Reader {
 public:
  /// A reader without a file: every read yields nothing until Open.
  D88Reader();
  D88Reader(const D88Reader&) = delete;
  D88Reader& operator=(const D88Reader&) = delete;
  /// Closes the file.
  ~D88Reader();

  /// Opens a D88 file and indexes up to kMaxDisks images; closes a file
  /// held before. True also when the file holds no image. A null path only
  /// closes the file and yields true. A path that cannot be read at any
  /// position (a pipe) is read through a temporary copy (GetStreamProblem).
  bool Open(const char* path);
  /// Opens a file that is already open, such as a MemoryFile, and
  /// indexes it as Open(path) does. False for a null file.
  bool Open(std::unique_ptr<RandomAccessFile> file);
  /// Opens the process's standard input and indexes it as Open(path) does.
  bool OpenStandardInput();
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

  /// Sets the sector numbers that start and end a track when a run steps on
  /// (ReadSectors): 1 and 16 until set; selecting a disk leaves them.
  void SetSectorRange(std::int32_t first, std::int32_t last);
  /// The sector number a run starts the next track at.
  std::int32_t GetFirstSector() const { return firstSector_; }
  /// The sector number after which a run goes on to the next track.
  std::int32_t GetLastSector() const { return lastSector_; }

  /// Makes image `index` (0-based, file order) the selected disk. On failure
  /// no disk is selected and every read yields 0.
  bool SelectDisk(std::int32_t index);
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
  /// True if the selected disk's track table entry for `track` leads to
  /// records: not 0, not negative, not past the disk size.
  bool HasTrack(std::int32_t track) const;
  /// Entries of the selected disk's track table that are the table: 164, or
  /// fewer for a table of 160 entries whose first track starts inside the
  /// usual header (TrackTableEntries). The entries past them are absent.
  std::int32_t GetTrackTableEntries() const { return tableEntries_; }

  /// Why the last Open of a path failed, in the system's words; "" after one
  /// that succeeded.
  const char* GetOpenError() const;

  /// A path that cannot be read at any position (a pipe) is read through a
  /// temporary copy of its bytes, at most the first 256 MiB of them.
  /// What of such a stream was not read and why, as a line for people:
  /// the copy could not be made (Open then fails) or written, or the stream
  /// went on past the limit. None when nothing was left unread.
  std::optional<std::string> GetStreamProblem() const;

  /// Told of the read errors the reader meets (a failing disk, a pipe that
  /// broke). A read that meets one yields what arrived before it, as at the
  /// end of the file; the reporter is how its caller tells the two apart.
  class Reporter {
   public:
    virtual ~Reporter();
    /// A read at file offset `offset` failed for `reason`, in the system's
    /// words. The offset is that of the file opened: of a raw 2D image or an
    /// ImageDisk file, not of the D88 file it is read as. Called during the call of the reader that
    /// met the error, once for each distinct error of that call: a later call that needs the same
    /// bytes meets the error again and reports it again, since what it returns is short for that
    /// reason too.
    virtual void ReadError(std::int64_t offset, const std::string& reason) = 0;
  };
  /// Tells `reporter` (not owned; null for none) of the read errors met from
  /// now on, in files opened later too.
  void SetReporter(Reporter* reporter);
  /// The reporter set last, for one that passes errors on to it.
  Reporter* GetReporter() const;

  /// Reads the first sector of `track` whose ID is (c, h, r, n) into `dest`,
  /// at most `maxLength` bytes. Returns the bytes that arrived: below
  /// maxLength when the sector is shorter or the file ends inside it; 0 when
  /// there is no such sector. The track ends at a record whose count of
  /// sectors is 0, or after the first whose position (from 0) reaches its
  /// own count - 1: however its records disagree, a track ends within
  /// kMaxTrackRecords records.
  std::int32_t ReadSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* dest, std::int32_t maxLength);

  /// The status byte of the record that ReadSector(track, c, h, r, n, ...)
  /// reads, found the same way (and as cheaply after it), or -1 when there is
  /// no such sector: a program asks whether the dumping drive could read
  /// what it was given (IsBadStatus).
  std::int32_t GetSectorStatus(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                               std::int32_t n);

  /// Reads `total` bytes of consecutive sectors from (c, h, r, n) on, going on
  /// to the next track (and head, then cylinder) after the last sector number.
  /// Returns the bytes of the whole sectors, or final part sector, delivered
  /// before a missing or short one.
  std::int32_t ReadSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::uint8_t* dest, std::int32_t total);

  /// Lists the C, H, R, N of the records of `track` in stored order, four
  /// bytes each, as many as fit in `length`. Returns the bytes written.
  /// Unlike a read, a record whose count of sectors is 0 does not end the
  /// list, which ends after the record whose position (from 0) equals its
  /// own count - 1, or where the file or `length` does. The list of the
  /// last call is kept: a track whose records another listed track shares
  /// is not walked again.
  std::int32_t ReadSectorIds(std::int32_t track, std::uint8_t* buf, std::int32_t length);

  /// Reads the record at `position` (from 0, in stored order) of `track`
  /// whole into `record`; false past the end of the walk that
  /// TrackRecordWalk (track_records.h) makes, which this is the way in of.
  /// Positions asked for one after the other, from 0, cost one record each;
  /// any other position walks again from the track's first record.
  bool ReadTrackRecord(std::int32_t track, std::int32_t position, TrackRecord& record);

 private:
  void ResetSelection();
  // Judges the file just opened and indexes its images.
  void IndexImages();
  // The file offset of the first record of `track` of the selected disk;
  // -1 when no disk is selected or the track is absent.
  std::int64_t TrackStart(std::int32_t track) const;

  // The buffered file, and what walks along its tracks keep for later
  // calls: d88_reader.cc.
  struct Rep;
  std::unique_ptr<Rep> rep_;
  FileJudgement judgement_;
  std::int32_t diskCount_ = 0;
  std::int64_t unreadImagesOffset_ = -1;
  std::int32_t firstSector_ = 1;
  std::int32_t lastSector_ = 16;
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
