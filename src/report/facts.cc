#include "report/facts.h"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "cut/cut_run.h"
#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace report {
namespace {

using console::Format;
using console::Number;

// The limit in bytes that the reader's line for a stream that went on past
// it names ("only the first 256 MiB of a stream are read"); nullopt for any
// other line. The reader gives the line alone.
std::optional<std::int64_t> StreamLimitOf(std::string_view problem) {
  constexpr std::string_view kBefore = "only the first ";
  constexpr std::string_view kMebibytes = " MiB of a stream are read";
  constexpr std::string_view kBytes = " bytes of a stream are read";
  if (problem.substr(0, kBefore.size()) != kBefore) return std::nullopt;
  problem.remove_prefix(kBefore.size());
  std::int64_t number = 0;
  const auto [end, error] =
      std::from_chars(problem.data(), problem.data() + problem.size(), number);
  if (error != std::errc() || number < 0) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(problem.data() + problem.size() - end));
  if (unit == kMebibytes && number <= (INT64_MAX >> 20)) return number << 20;
  if (unit == kBytes) return number;
  return std::nullopt;
}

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
    case Code::kDiskSizeBelowHeader:
      return "disk_size_below_header";
    case Code::kBadWriteProtect:
      return "bad_write_protect";
    case Code::kBadTrackOffset:
      return "bad_track_offset";
    case Code::kDiskSizePastEnd:
      return "disk_size_past_end";
  }
  return "";
}

std::string FileFormatWords(d88::FileFormat format, const console::Messages& words) {
  if (format == d88::FileFormat::kRaw2D) return std::string(words.Tr("raw 2D"));
  // "ImageDisk" is the format's name, the same in every language.
  return d88::FileFormatName(format);
}

// The words are d88::FormatProblemText's, which a test holds them to.
std::string FormatProblemWords(const d88::FormatProblem& problem, const console::Messages& words) {
  using Code = d88::FormatProblem::Code;
  const Number header(d88::kHeaderSize);
  switch (problem.code) {
    case Code::kNone:
      break;
    case Code::kEmpty:
      return std::string(words.Tr("the file is empty"));
    case Code::kNoHeader:
      // TRANSLATORS: the file's bytes, then the bytes of an image header.
      return Format(words.Tr("it holds only %s bytes, fewer than the %s of an image header"),
                    {Number(problem.fileSize), header});
    case Code::kDiskSizeBelowHeader:
      // TRANSLATORS: the disk size its image header gives, then the bytes of
      // an image header.
      return Format(words.Tr("its disk size is %s bytes, less than the %s of its header"),
                    {Number(problem.diskSize), header});
    case Code::kBadWriteProtect: {
      char byte[16];
      std::snprintf(byte, sizeof byte, "0x%02" PRIX32, static_cast<std::uint32_t>(problem.byte));
      // TRANSLATORS: the write-protect byte of the image header, as 0xNN.
      return Format(words.Tr("its write-protect byte is %s, neither 0x00 nor 0x10"), {byte});
    }
    case Code::kBadTrackOffset:
      // A flagged entry lies either before the header's end, which is at
      // most kHeaderSize, or past a disk size of at least kHeaderSize.
      if (problem.trackOffset < d88::kHeaderSize) {
        // TRANSLATORS: a track, then the file offset its table entry gives.
        return Format(words.Tr("its track table puts track %s at offset %s, inside the header"),
                      {Number(problem.track), Number(problem.trackOffset)});
      }
      return Format(
          // TRANSLATORS: a track, the file offset its table entry gives, then
          // the disk size the image header gives.
          words.Tr("its track table puts track %s at offset %s, past the disk size of %s bytes"),
          {Number(problem.track), Number(problem.trackOffset), Number(problem.diskSize)});
    case Code::kDiskSizePastEnd:
      // TRANSLATORS: the disk size the image header gives, then the file's
      // bytes.
      return Format(words.Tr("its disk size is %s bytes, but the file holds only %s"),
                    {Number(problem.diskSize), Number(problem.fileSize)});
  }
  return "";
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

NotRecognised NotRecognisedOf(d88::D88Reader& reader, const BootSector& boot) {
  if (boot.delivered >= kSectorBytes) return {NotRecognised::Why::kNoMark, boot.delivered};
  if (boot.delivered > 0) return {NotRecognised::Why::kShortBootSector, boot.delivered};
  // Disks of other systems have a sector 1 of 128 or 1024 bytes where this
  // set's disks have one of 256: that is no damage, and worth telling apart.
  d88::TrackRecordWalk walk(reader, kBootTrack);
  for (d88::TrackRecord record; walk.Next(record);) {
    if (record.c != CylinderOf(kBootTrack) || record.h != HeadOf(kBootTrack) ||
        record.r != kBootSector || record.n == kSizeCode) {
      continue;
    }
    // The walk goes on past a record whose count ends a read's walk: a
    // sector past it is none a read finds.
    if (reader.GetSectorStatus(kBootTrack, record.c, record.h, record.r, record.n) < 0) break;
    // A record whose data is 256 bytes all the same is only an odd ID.
    if (record.dataSize == kSectorBytes) break;
    return {NotRecognised::Why::kBootSectorSize, record.dataSize};
  }
  return {NotRecognised::Why::kNoBootSector, 0};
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

std::int32_t PresentTracks(const d88::D88Reader& reader) {
  std::int32_t tracks = 0;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track)
    tracks += reader.HasTrack(track) ? 1 : 0;
  return tracks;
}

std::int32_t BadBootStatus(d88::D88Reader& reader, const BootSector& boot) {
  if (boot.delivered == 0) return -1;
  const std::int32_t status = BootSectorStatus(reader);
  if (status < 0 || !d88::IsBadStatus(static_cast<std::uint8_t>(status))) return -1;
  return status;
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
    case RunProblem::Why::kBad:
      break;
  }
  return "bad";
}

FileError OpenFailure(const d88::D88Reader& reader) {
  if (std::optional<std::string> stream = reader.GetStreamProblem()) {
    return {FileError::Code::kStreamCopyFailed, std::nullopt, std::move(*stream)};
  }
  return {FileError::Code::kCannotOpen, std::nullopt, reader.GetOpenError()};
}

std::optional<FileError> FileProblem(const ReadErrorLog& errors, const d88::D88Reader& reader) {
  if (errors.Any())
    return FileError{FileError::Code::kReadError, errors.FirstOffset(), errors.FirstReason()};
  std::optional<std::string> stream = reader.GetStreamProblem();
  if (!stream) {
    const std::int64_t unread = reader.GetUnreadImagesOffset();
    if (unread < 0) return std::nullopt;
    return FileError{FileError::Code::kImagesPast2GiB, unread, std::nullopt};
  }
  if (const std::optional<std::int64_t> limit = StreamLimitOf(*stream)) {
    return FileError{FileError::Code::kStreamPastLimit, limit, std::nullopt};
  }
  return FileError{FileError::Code::kStreamCopyFailed, std::nullopt, std::move(*stream)};
}

std::string_view FileErrorCode(FileError::Code code) {
  switch (code) {
    case FileError::Code::kCannotOpen:
      return "cannot_open";
    case FileError::Code::kReadError:
      return "read_error";
    case FileError::Code::kStreamCopyFailed:
      return "stream_copy_failed";
    case FileError::Code::kStreamPastLimit:
      return "stream_past_limit";
    case FileError::Code::kImagesPast2GiB:
      break;
  }
  return "images_past_2gib";
}

Density DensityOf(std::int32_t fm, std::int32_t count) {
  if (fm == 0) return Density::kMfm;
  return fm == count ? Density::kFm : Density::kMixed;
}

std::string_view DensityName(Density density, const console::Messages& words) {
  switch (density) {
    case Density::kMfm:
      return "MFM";
    case Density::kFm:
      return "FM";
    case Density::kMixed:
      break;
  }
  return words.Tr("mixed");
}

std::string_view DensityCode(Density density) {
  switch (density) {
    case Density::kMfm:
      return "mfm";
    case Density::kFm:
      return "fm";
    case Density::kMixed:
      break;
  }
  return "mixed";
}

}  // namespace report
