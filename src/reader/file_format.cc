/*
 * Sorts a file's bytes into a D88 disk image, a known archive, a raw 2D image or a format problem.
 * JudgeFile picks a check by file size and runs JudgeFirstHeader on the header bytes. Only when
 * that finds a problem does it ask ArchiveOf whether the first bytes carry an archive signature. A
 * failing file of exactly the raw 2D size is then taken as a raw image with no problem recorded.
 */
#include "d88reader/file_format.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "d88reader/track_records.h"
#include "reader/coding.h"

namespace d88 {

namespace {

// Whether `size` bytes at `start` begin with `signature` from `at` on.
bool HasAt(const std::uint8_t* start, std::int64_t size, std::int64_t at,
           std::string_view signature) {
  // Checking the length first keeps std::equal inside the buffer; for example, size 3 with a
  // four-byte signature at 0 returns false.
  if (size < at + static_cast<std::int64_t>(signature.size())) return false;
  return std::equal(
      signature.begin(), signature.end(), start + at,
      [](char text, std::uint8_t byte) { return static_cast<std::uint8_t>(text) == byte; });
}

}  // namespace

Archive ArchiveOf(const std::uint8_t* start, std::int64_t size) {
  using namespace std::string_view_literals;
  if (HasAt(start, size, 0, "PK\x03\x04"sv) || HasAt(start, size, 0, "PK\x05\x06"sv)) {
    return Archive::kZip;
  }
  // The method's third letter names how it packs.
  if (size >= 7 && (HasAt(start, size, 2, "-lh"sv) || HasAt(start, size, 2, "-lz"sv)) &&
      start[6] == '-') {
    return Archive::kLzh;
  }
  // The sv literal keeps the four zero bytes as part of the signature, where a plain C string
  // would end at the first one.
  if (HasAt(start, size, 0, "MSCF\0\0\0\0"sv)) return Archive::kCab;
  if (HasAt(start, size, 0, "7z\xBC\xAF\x27\x1C"sv)) return Archive::k7z;
  if (HasAt(start, size, 0, "Rar!\x1A\x07"sv)) return Archive::kRar;
  return Archive::kNone;
}

FormatProblem JudgeFirstHeader(const std::uint8_t* header) {
  using Code = FormatProblem::Code;
  FormatProblem problem;
  const std::uint32_t diskSize = DecodeFixed32(header + kDiskSizeOffset);
  // A size outside these bounds stops the check before the track table is read.
  if (diskSize < static_cast<std::uint32_t>(kHeaderSize) || diskSize > kMaxDiskSize) {
    problem.code = diskSize < kHeaderSize ? Code::kDiskSizeBelowHeader : Code::kDiskSizePastReach;
    problem.diskSize = diskSize;
    return problem;
  }
  const std::int32_t writeProtect = header[kWriteProtectOffset];
  if (writeProtect != kWriteProtectOff && writeProtect != kWriteProtectOn) {
    problem.code = Code::kBadWriteProtect;
    problem.byte = writeProtect;
    return problem;
  }
  std::array<std::int32_t, kTrackCount> table;
  for (std::int32_t track = 0; track < kTrackCount; ++track) {
    table[static_cast<std::size_t>(track)] =
        DecodeSigned32(header + kTrackTableOffset + track * kTrackEntrySize);
  }
  // A table of 160 entries ends the header at its first track: the bytes
  // past it are that track's, not entries.
  const std::int32_t entries = TrackTableEntries(table, static_cast<std::int32_t>(diskSize));
  const std::uint32_t headerEnd =
      static_cast<std::uint32_t>(kTrackTableOffset + entries * kTrackEntrySize);
  for (std::int32_t track = 0; track < entries; ++track) {
    const std::uint32_t entry = static_cast<std::uint32_t>(table[static_cast<std::size_t>(track)]);
    // Zero marks an absent track; any other offset must lie from the header's end up to the disk
    // size, both ends allowed.
    if (entry != 0 && (entry < headerEnd || entry > diskSize)) {
      problem.code = Code::kBadTrackOffset;
      problem.track = track;
      problem.trackOffset = entry;
      problem.diskSize = diskSize;
      return problem;
    }
  }
  return problem;
}

FileJudgement JudgeFile(const std::uint8_t* start, std::int64_t fileSize) {
  using Code = FormatProblem::Code;
  FileJudgement judgement;
  FormatProblem& problem = judgement.problem;
  if (fileSize <= 0) {
    problem.code = Code::kEmpty;
  } else if (fileSize < kHeaderSize) {
    problem.code = Code::kNoHeader;
  } else {
    problem = JudgeFirstHeader(start);
  }
  // An archive is no D88 file, and no raw 2D image, whatever its size; a
  // sound D88 header that starts like one is a D88 file.
  if (problem && fileSize > 0) {
    // Only the first bytes up to the header size are searched, or fewer when the file is shorter.
    if (const Archive archive = ArchiveOf(start, std::min<std::int64_t>(fileSize, kHeaderSize));
        archive != Archive::kNone) {
      // A fresh problem drops the header details found earlier, so only the archive kind and file
      // size are reported.
      problem = FormatProblem();
      problem.code = Code::kArchive;
      problem.archive = archive;
      problem.fileSize = fileSize;
      return judgement;
    }
  }
  if (problem) problem.fileSize = fileSize;
  // Only a file that failed as D88 and did not match an archive reaches this raw 2D fallback.
  if (problem && fileSize == kRaw2DFileSize)
    judgement = FileJudgement{FileFormat::kRaw2D, FormatProblem(), ImageDiskProblem()};
  return judgement;
}

}  // namespace d88
