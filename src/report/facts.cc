#include "report/facts.h"

#include <charconv>
#include <cstdint>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace report {
namespace {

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
  const auto [end, error] = std::from_chars(problem.data(), problem.data() + problem.size(), number);
  if (error != std::errc() || number < 0) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(problem.data() + problem.size() - end));
  if (unit == kMebibytes && number <= (INT64_MAX >> 20)) return number << 20;
  if (unit == kBytes) return number;
  return std::nullopt;
}

// Why an image is not recognised, in words; %s is the number of bytes.
constexpr std::string_view kNoBootSector = "no boot sector";
constexpr std::string_view kShortBootSector = "a boot sector of only %s bytes";
constexpr std::string_view kNoMark = "the boot sector carries neither disk's mark";
constexpr std::string_view kBootSectorSize = "track 0 sector 1 is %s bytes, not 256";
static_assert(kSectorBytes == 256, "the words name the boot sector's size");

// `pattern` with `number` for its %s.
std::string WithNumber(std::string_view pattern, std::int64_t number) {
  const std::size_t at = pattern.find("%s");
  return std::string(pattern.substr(0, at)) + std::to_string(number) + std::string(pattern.substr(at + 2));
}

}  // namespace

std::string_view FileFormatCode(d88::FileFormat format) {
  return format == d88::FileFormat::kRaw2D ? "raw_2d" : "d88";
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
    if (record.c != CylinderOf(kBootTrack) || record.h != HeadOf(kBootTrack) || record.r != kBootSector ||
        record.n == kSizeCode) {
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

std::string NotRecognisedText(const NotRecognised& reason) {
  switch (reason.why) {
    case NotRecognised::Why::kNoBootSector:
      return std::string(kNoBootSector);
    case NotRecognised::Why::kShortBootSector:
      return WithNumber(kShortBootSector, reason.bytes);
    case NotRecognised::Why::kBootSectorSize:
      return WithNumber(kBootSectorSize, reason.bytes);
    case NotRecognised::Why::kNoMark:
      break;
  }
  return std::string(kNoMark);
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
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) tracks += reader.HasTrack(track) ? 1 : 0;
  return tracks;
}

std::int32_t BadBootStatus(d88::D88Reader& reader, const BootSector& boot) {
  if (boot.delivered == 0) return -1;
  const std::int32_t status = BootSectorStatus(reader);
  if (status < 0 || !d88::IsBadStatus(static_cast<std::uint8_t>(status))) return -1;
  return status;
}

std::string RunProblemText(const RunProblem& problem) {
  std::string text = "track " + std::to_string(problem.track) + " sector " + std::to_string(problem.sector);
  const std::string status = problem.status >= 0 ? d88::StatusText(static_cast<std::uint8_t>(problem.status)) : "";
  switch (problem.why) {
    case RunProblem::Why::kMissing:
      return text + " missing";
    case RunProblem::Why::kShort:
      text += ": " + std::to_string(problem.bytes) + " of " + std::to_string(kSectorBytes) + " bytes";
      return status.empty() ? text : text + ", " + status;
    case RunProblem::Why::kReadError:
      return text + ": read error";
    case RunProblem::Why::kBad:
      break;
  }
  return text + ": " + status;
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
  if (errors.Any()) return FileError{FileError::Code::kReadError, errors.FirstOffset(), errors.FirstReason()};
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

std::string_view DensityName(Density density) {
  switch (density) {
    case Density::kMfm:
      return "MFM";
    case Density::kFm:
      return "FM";
    case Density::kMixed:
      break;
  }
  return "mixed";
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
