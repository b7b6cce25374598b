#include "report/words.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/system_error_words.h"
#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace report {
namespace {

using catalogue::kSectorBytes;
using catalogue::RunProblem;
using console::Format;
using console::Number;
using facts::FileError;
using facts::NotRecognised;

// d88::kStatusNormal and kStatusDeleted aside, the status values with a
// name of their own, marked for translation.
struct StatusName {
  std::uint8_t value;
  std::string_view words;
};
constexpr StatusName kStatusNames[] = {
    {d88::kStatusIdCrcError, console::TrNoop("ID CRC error")},
    {d88::kStatusDataCrcError, console::TrNoop("data CRC error")},
    {d88::kStatusNoAddressMark, console::TrNoop("no address mark")},
    {d88::kStatusNoDataMark, console::TrNoop("no data mark")},
};

static_assert(kSectorBytes == 256, "the words for a sector 1 of another size name 256");

}  // namespace

const console::Messages& EnglishWords() {
  static const console::Messages english(console::Language::kEnglish);
  return english;
}

std::string_view FileFormatCode(d88::FileFormat format) {
  switch (format) {
    case d88::FileFormat::kD88:
      break;
    case d88::FileFormat::kRaw2D:
      return "raw_2d";
    case d88::FileFormat::kImageDisk:
      return "imd";
  }
  return "d88";
}

std::string_view FormatProblemCode(d88::FormatProblem::Code code) {
  using Code = d88::FormatProblem::Code;
  switch (code) {
    case Code::kNone:
      break;
    case Code::kEmpty:
      return "empty";
    case Code::kNoHeader:
      return "no_header";
    case Code::kArchive:
      return "archive";
    case Code::kDiskSizeBelowHeader:
      return "disk_size_below_header";
    case Code::kDiskSizePastReach:
      return "disk_size_past_reach";
    case Code::kBadWriteProtect:
      return "bad_write_protect";
    case Code::kBadTrackOffset:
      return "bad_track_offset";
  }
  return "";
}

namespace {

// Each kind of archive, by the code the JSON gives it and the name people
// know it by.
struct ArchiveKind {
  d88::Archive archive;
  std::string_view code;
  std::string_view name;
};

constexpr ArchiveKind kArchiveKinds[] = {
    {d88::Archive::kZip, "zip", "zip"}, {d88::Archive::kLzh, "lzh", "LZH"},
    {d88::Archive::kCab, "cab", "CAB"}, {d88::Archive::k7z, "7z", "7z"},
    {d88::Archive::kRar, "rar", "RAR"},
};

const ArchiveKind* KindOf(d88::Archive archive) {
  for (const ArchiveKind& kind : kArchiveKinds) {
    if (kind.archive == archive) return &kind;
  }
  return nullptr;
}

}  // namespace

std::string_view ArchiveCode(d88::Archive archive) {
  const ArchiveKind* kind = KindOf(archive);
  return kind != nullptr ? kind->code : "";
}

std::string FileFormatWords(d88::FileFormat format, const console::Messages& words) {
  if (format == d88::FileFormat::kRaw2D) return std::string(words.Tr("raw 2D"));
  // "ImageDisk" is the format's name, the same in every language.
  return d88::FileFormatName(format);
}

namespace {

std::string_view ArchiveName(d88::Archive archive) {
  const ArchiveKind* kind = KindOf(archive);
  return kind != nullptr ? kind->name : "";
}

// Whether `name` ends in ".2d", as raw 2D images are named.
bool NamedRaw2D(std::string_view name) {
  constexpr std::string_view kSuffix = ".2d";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  return end[0] == '.' && end[1] == '2' && (end[2] == 'd' || end[2] == 'D');
}

}  // namespace

std::string FormatProblemWords(const d88::FormatProblem& problem, std::string_view name,
                               const console::Messages& words) {
  using Code = d88::FormatProblem::Code;
  switch (problem.code) {
    case Code::kNone:
      return "";
    case Code::kEmpty:
      return std::string(words.Tr("the file is empty"));
    case Code::kNoHeader:
      // TRANSLATORS: the file's bytes.
      return Format(words.Tr("it holds only %s bytes, too few for a disk image"),
                    {Number(problem.fileSize)});
    case Code::kArchive:
      // TRANSLATORS: the kind of archive: zip, LZH, CAB, 7z or RAR.
      return Format(words.Tr("it is an archive (%s): unpack it first"),
                    {ArchiveName(problem.archive)});
    case Code::kDiskSizeBelowHeader:
    case Code::kDiskSizePastReach:
    case Code::kBadWriteProtect:
    case Code::kBadTrackOffset:
      break;
  }
  // What is wrong with the header is for scripts (the JSON); a person can
  // check the file's name and size.
  if (NamedRaw2D(name)) {
    if (problem.fileSize > d88::kRaw2DFileSize) {
      return Format(
          // TRANSLATORS: the size of a raw 2D image in bytes; the file is larger.
          words.Tr("a raw 2D image is %s bytes, and this file is larger"),
          {Number(d88::kRaw2DFileSize)});
    }
    return Format(
        // TRANSLATORS: the size of a raw 2D image in bytes, then the file's.
        words.Tr("a raw 2D image is %s bytes, and this file is %s"),
        {Number(d88::kRaw2DFileSize), Number(problem.fileSize)});
  }
  return std::string(words.Tr("it does not start with the header of a D88 disk image"));
}

std::string MediaName(std::int32_t media) {
  if (const char* name = d88::MediaTypeName(media)) return name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, media);
  return text;
}

std::string_view MediaCode(std::int32_t media) {
  switch (media) {
    case d88::kMedia2D:
      return "2d";
    case d88::kMedia2DD:
      return "2dd";
    case d88::kMedia2HD:
      return "2hd";
  }
  return "other";
}

std::string_view StatusCode(std::uint8_t status) {
  switch (status & d88::kStatusMask) {
    case d88::kStatusNormal:
      return "normal";
    case d88::kStatusDeleted:
      return "deleted";
    case d88::kStatusIdCrcError:
      return "id_crc_error";
    case d88::kStatusDataCrcError:
      return "data_crc_error";
    case d88::kStatusNoAddressMark:
      return "no_address_mark";
    case d88::kStatusNoDataMark:
      return "no_data_mark";
  }
  return "other_error";
}

std::string StatusWords(std::uint8_t status, const console::Messages& words) {
  for (const StatusName& name : kStatusNames) {
    if ((status & d88::kStatusMask) == name.value) return std::string(words.Tr(name.words));
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02" PRIX8, status);
  // TRANSLATORS: a status byte of a sector record, in two hexadecimal digits.
  return Format(words.Tr("status 0x%s"), {hex});
}

std::string NotRecognisedText(const NotRecognised& reason, const console::Messages& words) {
  switch (reason.why) {
    case NotRecognised::Why::kNoBootSector:
      return std::string(words.Tr("no boot sector"));
    case NotRecognised::Why::kShortBootSector:
      return Format(words.Tr("a boot sector of only %s bytes"), {Number(reason.bytes)});
    case NotRecognised::Why::kBootSectorSize:
      // TRANSLATORS: the size in bytes of track 0's sector 1 (the boot
      // sector), which this set's disks have of 256 bytes.
      return Format(words.Tr("track 0 sector 1 is %s bytes, not 256"), {Number(reason.bytes)});
    case NotRecognised::Why::kNoMark:
      break;
  }
  // TRANSLATORS: the boot sector holds neither the text that marks Disk A
  // nor the one that marks Disk B: another disk.
  return std::string(words.Tr("the boot sector carries neither disk's mark"));
}

std::string_view NotRecognisedCode(NotRecognised::Why why) {
  switch (why) {
    case NotRecognised::Why::kNoBootSector:
      return "no_boot_sector";
    case NotRecognised::Why::kShortBootSector:
      return "short_boot_sector";
    case NotRecognised::Why::kBootSectorSize:
      return "boot_sector_size";
    case NotRecognised::Why::kNoMark:
      break;
  }
  return "no_mark";
}

std::string RunProblemText(const RunProblem& problem, const console::Messages& words) {
  const Number track(problem.track);
  const Number sector(problem.sector);
  const std::string status =
      problem.status >= 0 ? StatusWords(static_cast<std::uint8_t>(problem.status), words) : "";
  switch (problem.why) {
    case RunProblem::Why::kMissing:
      return Format(words.Tr("track %s sector %s missing"), {track, sector});
    case RunProblem::Why::kShort:
      // TRANSLATORS: the track, the sector, the bytes the image holds of
      // the sector, the bytes a sector has; then, in the second, what the
      // dump says of the sector ("data CRC error").
      if (status.empty()) {
        return Format(words.Tr("track %s sector %s: %s of %s bytes"),
                      {track, sector, Number(problem.bytes), Number(kSectorBytes)});
      }
      return Format(words.Tr("track %s sector %s: %s of %s bytes, %s"),
                    {track, sector, Number(problem.bytes), Number(kSectorBytes), status});
    case RunProblem::Why::kReadError:
      return Format(words.Tr("track %s sector %s: read error"), {track, sector});
    case RunProblem::Why::kFiller:
      return Format(
          // TRANSLATORS: a sector whose data is the text a dumping tool
          // writes into a sector it could not read.
          words.Tr("track %s sector %s: not read by the dumping tool"), {track, sector});
    case RunProblem::Why::kBad:
      break;
  }
  return Format(words.Tr("track %s sector %s: %s"), {track, sector, status});
}

std::string_view RunProblemCode(RunProblem::Why why) {
  switch (why) {
    case RunProblem::Why::kMissing:
      return "missing";
    case RunProblem::Why::kShort:
      return "short";
    case RunProblem::Why::kReadError:
      return "read_error";
    case RunProblem::Why::kFiller:
      return "filler";
    case RunProblem::Why::kBad:
      break;
  }
  return "bad";
}

std::string FileErrorWords(const FileError& error, const console::Messages& words) {
  const std::string system = console::SystemErrorWords(error.system, words);
  switch (error.code) {
    case FileError::Code::kCannotOpen:
      return system;
    case FileError::Code::kReadError:
      // TRANSLATORS: the file offset, then the system's reason.
      return Format(words.Tr("read error at offset %s: %s"),
                    {Number(error.offset.value_or(0)), system});
    case FileError::Code::kScratchFile:
      // TRANSLATORS: a stream (a pipe) is read through a temporary copy; the
      // folder it was to be made in, then the system's reason.
      return Format(words.Tr("cannot create a temporary file in %s: %s"), {error.folder, system});
    case FileError::Code::kStreamCopyFailed:
      // TRANSLATORS: the system's reason.
      return Format(words.Tr("cannot copy the stream to a temporary file: %s"), {system});
    case FileError::Code::kStreamPastLimit: {
      const std::int64_t limit = error.offset.value_or(0);
      if (limit % (std::int64_t{1} << 20) == 0) {
        // TRANSLATORS: how much of a stream (a pipe) is read, in MiB.
        return Format(words.Tr("only the first %s MiB of a stream are read"),
                      {Number(limit >> 20)});
      }
      // TRANSLATORS: how much of a stream (a pipe) is read, in bytes.
      return Format(words.Tr("only the first %s bytes of a stream are read"), {Number(limit)});
    }
    case FileError::Code::kImagesPast2GiB:
      break;
  }
  return std::string(words.Tr("images past 2 GiB into the file are not read"));
}

std::string_view FileErrorCode(FileError::Code code) {
  switch (code) {
    case FileError::Code::kCannotOpen:
      return "cannot_open";
    case FileError::Code::kReadError:
      return "read_error";
    case FileError::Code::kScratchFile:
    case FileError::Code::kStreamCopyFailed:
      return "stream_copy_failed";
    case FileError::Code::kStreamPastLimit:
      return "stream_past_limit";
    case FileError::Code::kImagesPast2GiB:
      break;
  }
  return "images_past_2gib";
}

std::string_view DensityName(facts::Density density, const console::Messages& words) {
  switch (density) {
    case facts::Density::kMfm:
      return "MFM";
    case facts::Density::kFm:
      return "FM";
    case facts::Density::kMixed:
      break;
  }
  return words.Tr("mixed");
}

std::string_view DensityCode(facts::Density density) {
  switch (density) {
    case facts::Density::kMfm:
      return "mfm";
    case facts::Density::kFm:
      return "fm";
    case facts::Density::kMixed:
      break;
  }
  return "mixed";
}

std::string ImageDiskWords(const d88::ImageDiskProblem& problem, const console::Messages& words) {
  using Code = d88::ImageDiskProblem::Code;
  const Number at(problem.at);
  const Number offset(problem.offset);
  const Number cylinder(problem.cylinder);
  const Number head(problem.head);
  char value[8];
  std::snprintf(value, sizeof value, "0x%02" PRIX32, static_cast<std::uint32_t>(problem.value));
  switch (problem.code) {
    case Code::kNone:
      return "";
    case Code::kCutShort:
      return Format(
          // TRANSLATORS: an ImageDisk file ends early; the byte it ends in,
          // then the cylinder and head of the track it ends in.
          words.Tr("the file is cut short at byte %s, in the track of cylinder %s head %s"),
          {at, cylinder, head});
    case Code::kReadFailed:
      // TRANSLATORS: a read error in an ImageDisk file, at this byte.
      return Format(words.Tr("a read error at byte %s ends the tracks shown"), {at});
    case Code::kBadMode:
      return Format(
          // TRANSLATORS: an ImageDisk track record's first byte, its mode,
          // is none the format has; its offset, then the byte.
          words.Tr(
              "the track record at byte %s has an unknown mode, %s: what follows is not shown"),
          {offset, value});
    case Code::kBadSizeCode:
      return Format(
          // TRANSLATORS: an ImageDisk track record's sector size code is
          // none the format has; its offset, then the byte.
          words.Tr("the track record at byte %s has an unknown sector size, %s: what follows is "
                   "not shown"),
          {offset, value});
    case Code::kBadRecordType:
      return Format(
          // TRANSLATORS: an ImageDisk sector's record type is none the
          // format has; where it is, then the byte.
          words.Tr("the sector record at byte %s has an unknown type, %s: what follows is not "
                   "shown"),
          {at, value});
    case Code::kTrackPastTable:
      return Format(
          // TRANSLATORS: an ImageDisk file holds a track that a D88 image
          // has no place for; its cylinder and head.
          words.Tr("the track of cylinder %s head %s is past what a D88 image holds: it is not "
                   "shown"),
          {cylinder, head});
    case Code::kRepeatedTrack:
      return Format(
          // TRANSLATORS: an ImageDisk file holds the same track twice; its
          // cylinder and head.
          words.Tr("it holds the track of cylinder %s head %s twice: the second is not shown"),
          {cylinder, head});
    case Code::kPastOffsetRange:
      return Format(
          // TRANSLATORS: an ImageDisk file too large for a D88 image; the
          // cylinder and head of the first track left out.
          words.Tr("it is too large for a D88 image: the tracks from cylinder %s head %s on are "
                   "not shown"),
          {cylinder, head});
  }
  return "";
}

std::string_view ImageDiskCode(d88::ImageDiskProblem::Code code) {
  using Code = d88::ImageDiskProblem::Code;
  switch (code) {
    case Code::kNone:
      break;
    case Code::kCutShort:
      return "cut_short";
    case Code::kReadFailed:
      return "read_error";
    case Code::kBadMode:
      return "bad_mode";
    case Code::kBadSizeCode:
      return "bad_size_code";
    case Code::kBadRecordType:
      return "bad_record_type";
    case Code::kTrackPastTable:
      return "track_past_table";
    case Code::kRepeatedTrack:
      return "repeated_track";
    case Code::kPastOffsetRange:
      return "past_offset_range";
  }
  return "";
}

std::string_view OddCode(facts::Odd odd) {
  switch (odd) {
    case facts::Odd::kBadStatus:
      return "bad_status";
    case facts::Odd::kFiller:
      return "filler";
    case facts::Odd::kDeleted:
      return "deleted";
    case facts::Odd::kIdNotTrack:
      return "id_not_track";
    case facts::Odd::kDuplicateId:
      return "duplicate_id";
    case facts::Odd::kShortData:
      return "short_data";
    case facts::Odd::kCountMismatch:
      break;
  }
  return "count_mismatch";
}

}  // namespace report
