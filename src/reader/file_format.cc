#include "d88reader/file_format.h"

#include <array>

#include "d88reader/track_records.h"
#include "reader/coding.h"

namespace d88 {

FormatProblem JudgeFirstHeader(const std::uint8_t* header) {
  using Code = FormatProblem::Code;
  FormatProblem problem;
  const std::int32_t diskSize = DecodeSigned32(header + kDiskSizeOffset);
  if (diskSize < kHeaderSize) {
    problem.code = Code::kDiskSizeBelowHeader;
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
  const std::int32_t entries = TrackTableEntries(table, diskSize);
  const std::int32_t headerEnd = kTrackTableOffset + entries * kTrackEntrySize;
  for (std::int32_t track = 0; track < entries; ++track) {
    const std::int32_t entry = table[static_cast<std::size_t>(track)];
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
    problem.fileSize = fileSize;
  } else {
    problem = JudgeFirstHeader(start);
    const std::int32_t diskSize = DecodeSigned32(start + kDiskSizeOffset);
    if (!problem && diskSize > fileSize) {
      problem.code = Code::kDiskSizePastEnd;
      problem.diskSize = diskSize;
      problem.fileSize = fileSize;
    }
  }
  if (problem && fileSize == kRaw2DFileSize)
    judgement = FileJudgement{FileFormat::kRaw2D, FormatProblem(), ImageDiskProblem()};
  return judgement;
}

}  // namespace d88
