// Random access to the disk images of one D88 file.
//
// Open indexes the images of a file; SelectDisk makes one of them current;
// the reads find sectors of the current image by track index and sector ID.
// Failures are reported by results alone: false, or a byte count of 0.
//
// A sector read walks its track's records through ImageFile's buffer, and
// notes each record it passes in an index of the track (its ID, where it
// is, its data size). A later read of the same track looks the index up and
// walks on only past its end, so a run over one track walks it once, and a
// track of 65535 records, or one that many tracks share, costs one walk
// instead of one per sector. The walk still stops at the sector it looks
// for, so no read reaches further into the file than a walk from the first
// record would.

#ifndef D88_READER_D88_READER_H_
#define D88_READER_D88_READER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "d88_format.h"
#include "file.h"
#include "file_format.h"

namespace d88 {

class BufferedFile;
class TrackRecordWalk;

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
  // Opens the process's standard input and indexes it as Open(path) does.
  bool OpenStandardInput();
  std::int32_t GetDiskCount() const { return diskCount_; }

  // What the open file is, judged by its bytes when it was opened
  // (file_format.h): how it is read, a D88 file or a raw 2D image read as
  // the D88 file it is; and, for a file that is neither, why it is no D88
  // file (it is still read as one). kD88 without a problem when no file is
  // open, or what was not read kept the judgement from being made.
  FileFormat GetFileFormat() const { return judgement_.format; }
  const FormatProblem& GetFormatProblem() const { return judgement_.problem; }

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
  // went on past the limit. "" when nothing was left unread.
  const char* GetStreamProblem() const;

  // Read errors since Open (a failing disk, a pipe that broke): a read that
  // meets one yields what arrived before it, as at the end of the file, and
  // is counted here. A caller tells the two apart by comparing the count
  // before and after a read. The first and the latest error's file offset
  // and reason in the system's words; -1 and "" when there was none.
  std::int32_t GetReadErrorCount() const;
  std::int64_t GetReadErrorOffset() const;
  const char* GetReadErrorReason() const;
  std::int64_t GetLastReadErrorOffset() const;
  const char* GetLastReadErrorReason() const;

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

 private:
  void ResetSelection();
  // Judges the file just opened and indexes its images.
  void IndexImages();
  // Seeks to the first record of `track` of the selected disk; false when
  // no disk is selected or the track is absent.
  bool SeekTrack(std::int32_t track);

  // The records of the track walked last, as far as walks have gone. Keyed
  // by the file offset of the track's first record: images and tracks whose
  // entries lead to the same records share what one walk found.
  struct IndexedRecord {
    std::int64_t dataOffset;
    std::int32_t dataSize;
    std::uint8_t status;
  };
  struct TrackIndex {
    std::int64_t start = -1;  // -1: nothing indexed
    std::int64_t next = 0;    // the record the walk goes on with
    bool complete = false;    // the walk has ended: no record follows
    std::vector<std::uint32_t> ids;  // PackId of each record, stored order
    std::vector<IndexedRecord> records;
  };
  // The first record of the track starting at `start` whose packed ID is
  // `id`, walking on from the index's end as far as needed; nullptr when
  // the track has none (or a read error ended the walk).
  const IndexedRecord* FindRecord(std::int64_t start, std::uint32_t id);
  // The record ReadSector reads for (c, h, r, n) on `track`, or nullptr.
  const IndexedRecord* FindSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                                  std::int32_t n);

  TrackIndex index_;

  // What the last ReadSectorIds listed, for which track start and length:
  // images and tracks that share records list them with one walk.
  struct IdList {
    std::int64_t start = -1;  // -1: nothing listed
    std::int32_t length = 0;
    std::vector<std::uint8_t> ids;
  };
  IdList idList_;

  // Walks whole records through the file and the track table.
  friend class TrackRecordWalk;

  std::unique_ptr<BufferedFile> file_;
  FileJudgement judgement_;
  std::int32_t diskCount_ = 0;
  std::int32_t firstSector_ = 1;
  std::int32_t lastSector_ = 16;
  std::int32_t diskStarts_[kMaxDisks] = {};
  std::int32_t diskSize_ = 0;
  std::int32_t diskStart_ = -1;  // -1: no disk selected
  std::int32_t trackTable_[kTrackCount] = {};
  std::int32_t tableEntries_ = kTrackCount;
  std::int32_t mediaType_ = -1;
  std::int32_t writeProtect_ = -1;
  char diskName_[kNameLength + 1] = {};
};

}  // namespace d88

#endif  // D88_READER_D88_READER_H_
