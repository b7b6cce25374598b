// Random access to the disk images of one D88 file.
//
// Open indexes the images of a file; SelectDisk makes one of them current;
// the reads find sectors of the current image by track index and sector ID.
// Failures are reported by results: false, or a byte count short of what
// was asked; a read error besides to the Reporter, during the call that met
// it.
//
// A sector read walks its track's records through the file's buffer, and
// notes each record it passes in an index of the track (its ID, where it
// is, its data size). A later read of the same track looks the index up and
// walks on only past its end, so a run over one track walks it once, and a
// track of 65535 records, or one that many tracks share, costs one walk
// instead of one per sector. The walk still stops at the sector it looks
// for, so no read reaches further into the file than a walk from the first
// record would.

#ifndef D88_READER_D88_READER_H_
#define D88_READER_D88_READER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "d88_format.h"
#include "file.h"

namespace d88 {

struct TrackRecord;

// A sector's place in a run of consecutive sectors: its track index and ID.
struct RunSector {
  std::int32_t track;
  std::int32_t c;
  std::int32_t h;
  std::int32_t r;
  std::int32_t n;
};

// The sector after `at` in a run over sector numbers first..last of each
// track: the next R, or after `last` sector `first` of the next track index,
// on the other head, one cylinder on after head 1. This is how ReadSectors
// steps.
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

class D88Reader {
 public:
  D88Reader();
  D88Reader(const D88Reader&) = delete;
  D88Reader& operator=(const D88Reader&) = delete;
  ~D88Reader();  // closes the file

  // Opens a D88 file and indexes up to kMaxDisks images; closes a file
  // held before. True also when the file holds no image. A null path only
  // closes the file and yields true.
  bool Open(const char* path);
  // Opens a file that is already open, such as a MemoryFile, and
  // indexes it as Open(path) does. False for a null file.
  bool Open(std::unique_ptr<RandomAccessFile> file);
  std::int32_t GetDiskCount() const { return diskCount_; }

  // Sector numbers that start and end a track when a run steps on.
  void SetSectorRange(std::int32_t first, std::int32_t last);
  std::int32_t GetFirstSector() const { return firstSector_; }
  std::int32_t GetLastSector() const { return lastSector_; }

  // Makes image `index` (0-based, file order) the selected disk. On failure
  // no disk is selected and every read yields 0.
  bool SelectDisk(std::int32_t index);
  const char* GetDiskName() const { return diskName_; }
  std::int32_t GetMediaType() const { return mediaType_; }
  // The selected disk's write-protect byte (0..255), or -1.
  std::int32_t GetWriteProtect() const { return writeProtect_; }
  // File offset and disk size of the selected disk; -1 and 0 when none.
  std::int32_t GetDiskStart() const { return diskStart_; }
  std::int32_t GetDiskSize() const { return diskSize_; }
  // True if the selected disk's track table entry for `track` leads to
  // records: not 0, not negative, not past the disk size.
  bool HasTrack(std::int32_t track) const;
  // Entries of the selected disk's track table that are the table: 164, or
  // fewer for a table of 160 entries whose first track starts inside the
  // usual header (track_records.h). The entries past them are absent.
  std::int32_t GetTrackTableEntries() const { return tableEntries_; }

  // Why the last Open of a path failed, in the system's words; "" after one
  // that succeeded.
  const char* GetOpenError() const;

  // A path that cannot be read at any position (a pipe) is read through a
  // temporary copy of its bytes, at most the first 256 MiB of them.
  // What of such a stream was not read and why, as a line for people:
  // the copy could not be made (Open then fails) or written, or the stream
  // went on past the limit. None when nothing was left unread.
  std::optional<std::string> GetStreamProblem() const;

  // Told of the read errors the reader meets (a failing disk, a pipe that
  // broke). A read that meets one yields what arrived before it, as at the
  // end of the file; the reporter is how its caller tells the two apart.
  class Reporter {
   public:
    virtual ~Reporter();
    // A read at file offset `offset` failed for `reason`, in the system's
    // words. Called during the call of the reader that met the error, once
    // for each distinct error of that call: a later call that needs the
    // same bytes meets the error again and reports it again, since what it
    // returns is short for that reason too.
    virtual void ReadError(std::int64_t offset, const std::string& reason) = 0;
  };
  // Tells `reporter` (not owned; null for none) of the read errors met from
  // now on, in files opened later too.
  void SetReporter(Reporter* reporter);
  Reporter* GetReporter() const;

  // Reads the first sector of `track` whose ID is (c, h, r, n) into `dest`,
  // at most `maxLength` bytes. Returns the bytes that arrived: below
  // maxLength when the sector is shorter or the file ends inside it; 0 when
  // there is no such sector.
  std::int32_t ReadSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* dest, std::int32_t maxLength);

  // The status byte of the record that ReadSector(track, c, h, r, n, ...)
  // reads, found the same way (and as cheaply after it), or -1 when there is
  // no such sector. What the byte means: track_records.h.
  std::int32_t GetSectorStatus(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                               std::int32_t n);

  // Reads `total` bytes of consecutive sectors from (c, h, r, n) on, going on
  // to the next track (and head, then cylinder) after the last sector number.
  // Returns the bytes of the whole sectors, or final part sector, delivered
  // before a missing or short one.
  std::int32_t ReadSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::uint8_t* dest, std::int32_t total);

  // Lists the C, H, R, N of the records of `track` in stored order, four
  // bytes each, as many as fit in `length`. Returns the bytes written. The
  // list of the last call is kept: a track whose records another listed
  // track shares is not walked again.
  std::int32_t ReadSectorIds(std::int32_t track, std::uint8_t* buf, std::int32_t length);

  // Reads the record at `position` (from 0, in stored order) of `track`
  // whole into `record`; false past the end of the walk that
  // TrackRecordWalk (track_records.h) makes, which this is the way in of.
  // Positions asked for one after the other, from 0, cost one record each;
  // any other position walks again from the track's first record.
  bool ReadTrackRecord(std::int32_t track, std::int32_t position, TrackRecord& record);

 private:
  void ResetSelection();
  // Indexes the images of the file just opened.
  void IndexImages();
  // The file offset of the first record of `track` of the selected disk;
  // -1 when no disk is selected or the track is absent.
  std::int64_t TrackStart(std::int32_t track) const;

  // The buffered file, and what walks along its tracks keep for later
  // calls: d88_reader.cc.
  struct Rep;
  std::unique_ptr<Rep> rep_;
  std::int32_t diskCount_ = 0;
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
