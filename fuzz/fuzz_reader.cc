// Fuzz target for d88::D88Reader.
//
// The input is a D88 file (or describes a raw 2D image: fuzz/fuzz_file.h).
// Its last fuzz::kParameterBytes bytes (sector data
// in any sensible image) also choose the arguments of the reads: a track index that
// may be out of range, a sector ID whose parts may lie outside a byte, buffer
// lengths that may be 0 or negative, and a sector range. Every image of the
// file is selected, out-of-range indexes are tried, and the reads run on a
// few of the images. Everything the interface promises is checked; a broken
// promise aborts.
//
// Then the same reads go through the file the input describes
// (fuzz/fuzz_file.h: perhaps a large sparse layout), once as it is and once
// with the faults the input asks for: a read error or a short read may cost
// bytes, never change them. Every result with faults is a prefix of the one
// without, and a read error is counted only where the bad stretch is; each
// call returns the first read error it met, the one its reporter heard of
// first during it, and none when the reporter heard of none. What
// the reader judges the file to be is what the rule says of its first bytes
// and its size, whether the reader knows the size or learns it by reading
// (an ImageDisk file by its signature and its comment's end; a file whose
// size it learns is read no further than one byte past a raw 2D image's
// size, and said to hold that many when it holds more); a raw 2D image's
// sectors are its bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d88reader/d88_format.h"
#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_arguments.h"
#include "support/faulty_file.h"

namespace {

using fuzz::Arguments;
using Bytes = std::vector<std::uint8_t>;

// Fills buffers before a read, so that bytes a read must not write show.
constexpr std::uint8_t kCanary = 0xA5;

// The tool's boot sector read.
constexpr std::int32_t kBootLength = d88::kSectorSizeBase << 1;

// A buffer of `length` canary bytes (none for a negative length), sized
// exactly so that AddressSanitizer sees any write past it.
Bytes CanaryBuffer(std::int32_t length) {
  return Bytes(static_cast<std::size_t>(std::max(length, 0)), kCanary);
}

bool UntouchedFrom(const Bytes& buffer, std::int32_t from) {
  const std::size_t start = std::min(static_cast<std::size_t>(std::max(from, 0)), buffer.size());
  if (start == buffer.size()) return true;
  // All bytes equal the first one when the range equals itself shifted by
  // one; memcmp, unlike a loop in this file, carries no coverage callbacks.
  const std::uint8_t* first = buffer.data() + start;
  const std::size_t rest = buffer.size() - start - 1;
  return *first == kCanary && std::memcmp(first, first + 1, rest) == 0;
}

// Bytes of one sector of size code n, or 0 where n names no sector size the
// reader can read.
std::int32_t SectorBytes(std::int32_t n) {
  constexpr std::int32_t kLargestShift = 24;  // beyond it 128 << n leaves 32 bits
  if (n < 0 || n >= kLargestShift) return 0;
  return d88::kSectorSizeBase << n;
}

void CheckReadSector(d88::D88Reader& reader, std::int32_t track, std::int32_t c, std::int32_t h,
                     std::int32_t r, std::int32_t n, std::int32_t maxLength) {
  Bytes dest = CanaryBuffer(maxLength);
  const d88::ReadResult read = reader.ReadSector(track, c, h, r, n, dest.data(), maxLength);
  fuzz::Check(!read.error, "a file on disk meets no read error");
  const std::int32_t got = read.bytes;
  fuzz::Check(got >= 0 && got <= std::max(maxLength, 0), "ReadSector result within 0..maxLength");
  fuzz::Check(UntouchedFrom(dest, got), "ReadSector leaves dest past its result untouched");

  // The index of the track agrees with the walk: the same read gives the
  // same bytes again.
  Bytes again = CanaryBuffer(maxLength);
  fuzz::Check(reader.ReadSector(track, c, h, r, n, again.data(), maxLength).bytes == got,
              "ReadSector repeats its result");
  fuzz::Check(again == dest, "ReadSector repeats its bytes");
}

void CheckReadSectors(d88::D88Reader& reader, const Arguments& a, d88::SectorRange range) {
  Bytes dest = CanaryBuffer(a.total);
  const d88::ReadResult read =
      reader.ReadSectors(a.track, a.c, a.h, a.r, a.n, dest.data(), a.total, range);
  fuzz::Check(!read.error, "a file on disk meets no read error");
  const std::int32_t got = read.bytes;
  fuzz::Check(got >= 0 && got <= std::max(a.total, 0), "ReadSectors result within 0..total");

  const std::int32_t sectorBytes = SectorBytes(a.n);
  if (sectorBytes == 0) {
    fuzz::Check(got == 0 && UntouchedFrom(dest, 0),
                "ReadSectors reads nothing for an unreadable n");
    return;
  }
  fuzz::Check(got == a.total || got % sectorBytes == 0, "ReadSectors counts whole sectors only");
  // A short sector that stops the run may land after the counted bytes, but
  // no further than one sector.
  const std::int64_t reach = static_cast<std::int64_t>(got) + sectorBytes;
  fuzz::Check(
      UntouchedFrom(dest, static_cast<std::int32_t>(std::min<std::int64_t>(reach, a.total))),
      "ReadSectors writes at most one sector past its result");

  // The run's first sector is what ReadSector finds.
  const std::int32_t firstChunk = std::min(sectorBytes, a.total);
  if (got >= firstChunk && firstChunk > 0) {
    Bytes first = CanaryBuffer(firstChunk);
    fuzz::Check(reader.ReadSector(a.track, a.c, a.h, a.r, a.n, first.data(), firstChunk).bytes ==
                    firstChunk,
                "ReadSectors' first sector is found by ReadSector");
    fuzz::Check(std::equal(first.begin(), first.end(), dest.begin()),
                "ReadSectors' first sector holds ReadSector's bytes");
  }
}

void CheckReadSectorIds(d88::D88Reader& reader, std::int32_t track, std::int32_t length) {
  Bytes buf = CanaryBuffer(length);
  const d88::ReadResult read = reader.ReadSectorIds(track, buf.data(), length);
  fuzz::Check(!read.error, "a file on disk meets no read error");
  const std::int32_t got = read.bytes;
  fuzz::Check(got >= 0 && got <= std::max(length, 0), "ReadSectorIds result within 0..length");
  fuzz::Check(got % d88::kSectorIdSize == 0, "ReadSectorIds writes whole IDs");
  fuzz::Check(UntouchedFrom(buf, got), "ReadSectorIds leaves buf past its result untouched");
}

// What holds whether or not a disk is selected.
void CheckSelection(const d88::D88Reader& reader, bool selected) {
  const char* name = reader.GetDiskName();
  fuzz::Check(name != nullptr, "GetDiskName gives a name");
  // memchr, not strlen: a name without its NUL must not be read past.
  fuzz::Check(std::memchr(name, '\0', d88::kNameLength + 1) != nullptr,
              "the disk name is NUL-terminated within its field");
  const std::int32_t mediaType = reader.GetMediaType();
  if (selected) {
    fuzz::Check(mediaType >= 0 && mediaType <= 0xFF, "a selected disk's media type is a byte");
  } else {
    fuzz::Check(mediaType == -1, "no disk selected: media type -1");
    fuzz::Check(name[0] == '\0', "no disk selected: empty name");
  }
}

// Reads that must yield nothing, with nothing written.
void CheckReadsYieldNothing(d88::D88Reader& reader, const Arguments& a, const char* state) {
  constexpr std::int32_t kLength = 4 * kBootLength;
  Bytes dest = CanaryBuffer(kLength);
  fuzz::Check(reader.ReadSector(0, 0, 0, 1, 1, dest.data(), kLength).bytes == 0, state);
  fuzz::Check(reader.ReadSector(a.track, a.c, a.h, a.r, a.n, dest.data(), kLength).bytes == 0,
              state);
  fuzz::Check(reader.ReadSectors(0, 0, 0, 1, 1, dest.data(), kLength).bytes == 0, state);
  fuzz::Check(reader.ReadSectorIds(0, dest.data(), kLength).bytes == 0, state);
  fuzz::Check(UntouchedFrom(dest, 0), state);
}

void ReadDisk(d88::D88Reader& reader, const Arguments& a) {
  const std::string name = reader.GetDiskName();
  const std::int32_t mediaType = reader.GetMediaType();

  CheckReadSector(reader, 0, 0, 0, 1, 1, kBootLength);
  CheckReadSector(reader, a.track, a.c, a.h, a.r, a.n, a.maxLength);
  CheckReadSectorIds(reader, a.track, a.idLength);
  CheckReadSectors(reader, a, d88::SectorRange{});
  CheckReadSectors(reader, a, d88::SectorRange{a.firstSector, a.lastSector});

  fuzz::Check(name == reader.GetDiskName() && mediaType == reader.GetMediaType(),
              "reads leave the selection as it was");
}

// A reader and the read errors its reporter heard of.
struct WatchedReader {
  d88test::ReportedErrors reported;
  d88::D88Reader reader{&reported};
  std::size_t heard = 0;  // errors heard of before the call being checked

  // The call just made returned `error`: the first its reporter heard of
  // during it, or none when it heard of none.
  void CheckReturned(const std::optional<d88::ReadError>& error) {
    const bool heardAny = reported.errors.size() > heard;
    fuzz::Check(error.has_value() == heardAny, "a call returns a read error when it reports one");
    if (error && heardAny) {
      const d88::ReadError& first = reported.errors[heard];
      fuzz::Check(error->offset == first.offset && error->system.number == first.system.number,
                  "a call returns the first read error it reported");
    }
    heard = reported.errors.size();
  }
};

// `faulty` delivered a prefix of what `sound` delivered: `got` bytes of
// `bytes` against `soundGot` of `soundBytes`.
void CheckPrefix(std::int32_t got, const Bytes& bytes, std::int32_t soundGot,
                 const Bytes& soundBytes, const char* what) {
  fuzz::Check(got >= 0 && got <= soundGot, what);
  fuzz::Check(std::equal(bytes.begin(), bytes.begin() + got, soundBytes.begin()), what);
}

// The reads of ReadDisk on two readers of the same layout, one of them with
// faults.
void CompareDisk(d88::D88Reader& sound, WatchedReader& faulty, const Arguments& a) {
  const auto prefixOf = [&faulty](const d88::ReadResult& got, const Bytes& bytes,
                                  const d88::ReadResult& soundGot, const Bytes& soundBytes,
                                  const char* what) {
    faulty.CheckReturned(got.error);
    fuzz::Check(!soundGot.error, "a file without faults meets no read error");
    CheckPrefix(got.bytes, bytes, soundGot.bytes, soundBytes, what);
  };
  for (const d88::SectorRange range :
       {d88::SectorRange{}, d88::SectorRange{a.firstSector, a.lastSector}}) {
    Bytes soundBytes = CanaryBuffer(a.total);
    Bytes bytes = CanaryBuffer(a.total);
    prefixOf(faulty.reader.ReadSectors(a.track, a.c, a.h, a.r, a.n, bytes.data(), a.total, range),
             bytes,
             sound.ReadSectors(a.track, a.c, a.h, a.r, a.n, soundBytes.data(), a.total, range),
             soundBytes, "faults cost a run bytes, never change them");
  }
  Bytes soundBytes = CanaryBuffer(kBootLength);
  Bytes bytes = CanaryBuffer(kBootLength);
  prefixOf(faulty.reader.ReadSector(0, 0, 0, 1, 1, bytes.data(), kBootLength), bytes,
           sound.ReadSector(0, 0, 0, 1, 1, soundBytes.data(), kBootLength), soundBytes,
           "faults cost a boot sector bytes, never change them");
  soundBytes = CanaryBuffer(a.maxLength);
  bytes = CanaryBuffer(a.maxLength);
  prefixOf(faulty.reader.ReadSector(a.track, a.c, a.h, a.r, a.n, bytes.data(), a.maxLength), bytes,
           sound.ReadSector(a.track, a.c, a.h, a.r, a.n, soundBytes.data(), a.maxLength),
           soundBytes, "faults cost a sector bytes, never change them");
  soundBytes = CanaryBuffer(a.idLength);
  bytes = CanaryBuffer(a.idLength);
  prefixOf(faulty.reader.ReadSectorIds(a.track, bytes.data(), a.idLength), bytes,
           sound.ReadSectorIds(a.track, soundBytes.data(), a.idLength), soundBytes,
           "faults cost a list of IDs entries, never change them");
  const d88::SectorStatus status = faulty.reader.GetSectorStatus(a.track, a.c, a.h, a.r, a.n);
  faulty.CheckReturned(status.error);
  fuzz::Check(status.status == sound.GetSectorStatus(a.track, a.c, a.h, a.r, a.n).status ||
                  (status.status == -1 && status.error),
              "faults change no sector's status, unless a read error hid the sector");
}

bool SameJudgement(const d88::D88Reader& reader, const d88::FileJudgement& judgement) {
  const d88::FormatProblem& problem = reader.GetFormatProblem();
  const d88::FormatProblem& wanted = judgement.problem;
  return reader.GetFileFormat() == judgement.format && problem.code == wanted.code &&
         problem.fileSize == wanted.fileSize && problem.diskSize == wanted.diskSize &&
         problem.byte == wanted.byte && problem.track == wanted.track &&
         problem.trackOffset == wanted.trackOffset;
}

// What the rule says of the file: an ImageDisk file by its signature and a
// comment's end among its first bytes, any other by its first bytes and
// its size.
d88::FileJudgement RuleOf(const fuzz::FileLayout& layout) {
  std::uint8_t start[d88::kHeaderSize];
  const std::int32_t head =
      static_cast<std::int32_t>(std::min<std::int64_t>(layout.size(), d88::kHeaderSize));
  if (head > 0) layout.Copy(0, start, head);
  if (head >= d88::kImageDiskSignatureSize &&
      std::memcmp(start, d88::kImageDiskSignature, d88::kImageDiskSignatureSize) == 0) {
    Bytes comment(static_cast<std::size_t>(
        std::min<std::int64_t>(layout.size(), d88::kImageDiskCommentLimit)));
    layout.Copy(0, comment.data(), static_cast<std::int32_t>(comment.size()));
    if (std::memchr(comment.data() + d88::kImageDiskSignatureSize, d88::kImageDiskCommentEnd,
                    comment.size() - d88::kImageDiskSignatureSize) != nullptr) {
      d88::FileJudgement imageDisk;
      imageDisk.format = d88::FileFormat::kImageDisk;
      return imageDisk;
    }
  }
  return d88::JudgeFile(start, layout.size());
}

// The reader's judgement is the rule's of the file's first bytes and size;
// faults that cost no bytes (short reads, an unknown size) change nothing,
// but that a file of unknown size is read no further than the rule needs:
// one that holds more than a raw 2D image is said to hold one byte more.
// The sectors of a raw 2D image are its bytes.
void CheckJudgement(const fuzz::FileLayout& layout, d88::D88Reader& sound,
                    const d88::D88Reader& faulty, const d88test::Faults& faults,
                    const Arguments& a) {
  const d88::FileJudgement judgement = RuleOf(layout);
  fuzz::Check(SameJudgement(sound, judgement), "the reader judges a file as the rule says");
  d88::FileJudgement unmeasured = judgement;
  if (!faults.knownSize && unmeasured.problem) {
    unmeasured.problem.fileSize =
        std::min<std::int64_t>(unmeasured.problem.fileSize, std::int64_t{d88::kRaw2DFileSize} + 1);
  }
  if (faults.badFrom < 0) {
    fuzz::Check(SameJudgement(faulty, unmeasured), "short reads and an unknown size judge alike");
  }
  if (judgement.format != d88::FileFormat::kRaw2D) return;
  fuzz::Check(sound.GetDiskCount() == 1 && sound.SelectDisk(0).done, "a raw 2D image is one disk");
  const std::int32_t track = (a.track & 0x7FFFFFFF) % d88::kRaw2DTracks;
  const std::int32_t r = (a.r & 0x7FFFFFFF) % d88::kRaw2DSectors + 1;
  Bytes sector(d88::kRaw2DSectorSize);
  Bytes raw(d88::kRaw2DSectorSize);
  layout.Copy((track * d88::kRaw2DSectors + r - 1) * std::int64_t{d88::kRaw2DSectorSize},
              raw.data(), d88::kRaw2DSectorSize);
  fuzz::Check(sound.ReadSector(track, track >> 1, track & 1, r, d88::kRaw2DSizeCode, sector.data(),
                               d88::kRaw2DSectorSize)
                          .bytes == d88::kRaw2DSectorSize &&
                  sector == raw,
              "a raw 2D image's sector is its bytes");
}

void CompareLayouts(const std::uint8_t* data, std::size_t size, const Arguments& a) {
  const fuzz::FileLayout layout = fuzz::FileLayout::Of(data, size);
  const d88test::Faults faults = fuzz::FaultsOf(data, size, layout.size());
  d88test::ReportedErrors soundErrors;
  d88::D88Reader sound(&soundErrors);
  WatchedReader faulty;
  fuzz::Check(sound.Open(std::make_unique<fuzz::LayoutFile>(layout, d88test::Faults{})),
              "Open succeeds on a file in memory");
  fuzz::Check(faulty.reader.Open(std::make_unique<fuzz::LayoutFile>(layout, faults)),
              "Open succeeds on a failing file in memory");
  fuzz::Check(!sound.GetIndexError(), "a file without faults is indexed without a read error");
  faulty.CheckReturned(faulty.reader.GetIndexError());
  CheckJudgement(layout, sound, faulty.reader, faults, a);
  // A read error that keeps the judgement from being made reads a raw 2D
  // image as the D88 file it is not: nothing to compare.
  if (faulty.reader.GetFileFormat() != sound.GetFileFormat()) {
    fuzz::Check(!faulty.reported.errors.empty(), "only a read error changes how a file is read");
    return;
  }
  const std::int32_t count = faulty.reader.GetDiskCount();
  fuzz::Check(count <= sound.GetDiskCount(), "faults find no image that is not there");
  fuzz::Check(count == sound.GetDiskCount() || faulty.reader.GetIndexError(),
              "only a read error leaves images unindexed");
  const std::int32_t chosen = count > 0 ? a.chosenDisk % count : 0;
  // A read error while an ImageDisk file's track records are walked, when
  // it is opened, shows another disk: of the tracks the walk read, those of
  // the whole one, or their first sectors; the others meet the error again
  // (a prefix of every read, below); perhaps of other media and size.
  const bool fewerTracks = faulty.reader.GetFileFormat() == d88::FileFormat::kImageDisk &&
                           !faulty.reported.errors.empty();
  for (const std::int32_t index : {0, chosen, count - 1}) {
    if (index < 0) continue;
    const d88::ReadOutcome selected = faulty.reader.SelectDisk(index);
    faulty.CheckReturned(selected.error);
    if (!selected) continue;
    fuzz::Check(sound.SelectDisk(index).done, "faults select no image that cannot be selected");
    fuzz::Check(std::strcmp(sound.GetDiskName(), faulty.reader.GetDiskName()) == 0 &&
                    (fewerTracks || (sound.GetMediaType() == faulty.reader.GetMediaType() &&
                                     sound.GetDiskSize() == faulty.reader.GetDiskSize())),
                "faults change no header that was read");
    CompareDisk(sound, faulty, a);
  }
  fuzz::Check(soundErrors.errors.empty(), "a file without faults has no read error");
  if (faults.badFrom < 0) {
    fuzz::Check(faulty.reported.errors.empty(), "short reads are no read errors");
  }
  for (const d88::ReadError& error : faulty.reported.errors) {
    fuzz::Check(error.offset >= faults.badFrom && error.offset < faults.badTo,
                "a read error is where the bad stretch is");
    fuzz::Check(error.system.number == d88test::kBadRead.number &&
                    error.system.native == d88test::kBadRead.native,
                "a read error keeps the system's error");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz::WriteInputFile(data, size);
  const Arguments a = fuzz::ParseArguments(data, size);

  // One reader for the whole process, as in the tool: each input reopens
  // it, and the check below shows that nothing of the last input is left.
  static d88::D88Reader reader;
  CheckReadsYieldNothing(reader, a, "a reader without a file reads nothing");
  fuzz::Check(reader.Open(path), "Open succeeds on a readable file");
  const std::int32_t count = reader.GetDiskCount();
  fuzz::Check(count >= 0 && count <= d88::kMaxDisks, "disk count within 0..64");
  CheckSelection(reader, false);
  CheckReadsYieldNothing(reader, a, "no disk selected after Open: reads yield nothing");

  for (const std::int32_t outside : {-1, count, count + 1, d88::kMaxDisks}) {
    const d88::ReadOutcome selected = reader.SelectDisk(outside);
    fuzz::Check(!selected && !selected.error, "SelectDisk out of range fails, reading nothing");
    CheckSelection(reader, false);
    CheckReadsYieldNothing(reader, a, "a failed selection reads nothing");
  }

  const std::int32_t chosen = count > 0 ? a.chosenDisk % count : 0;
  for (std::int32_t index = 0; index < count; ++index) {
    const d88::ReadOutcome outcome = reader.SelectDisk(index);
    fuzz::Check(!outcome.error, "a file on disk meets no read error");
    const bool selected = outcome.done;
    CheckSelection(reader, selected);
    if (!selected) {
      CheckReadsYieldNothing(reader, a, "a failed selection reads nothing");
      continue;
    }
    // Reads cost a walk of the track each; selection runs on every image,
    // reads on three of them.
    if (index == 0 || index == chosen || index == count - 1) ReadDisk(reader, a);
  }

  fuzz::Check(!reader.GetIndexError(), "a file on disk is indexed without a read error");
  // Open(nullptr) and Close alike leave nothing of the file.
  if (a.chosenDisk & 1) {
    fuzz::Check(reader.Open(nullptr), "Open(nullptr) succeeds");
  } else {
    reader.Close();
  }
  fuzz::Check(reader.GetDiskCount() == 0, "closing leaves no disk");
  CheckSelection(reader, false);
  fuzz::Check(!reader.SelectDisk(0), "SelectDisk fails without a file");
  CheckReadsYieldNothing(reader, a, "a closed reader reads nothing");

  CompareLayouts(data, size, a);
  return 0;
}
