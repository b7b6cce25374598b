#include "report/facts.h"

#include <cinttypes>
#include <cstdio>

#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace report {

std::string MediaName(std::int32_t media) {
  if (const char* name = d88::MediaTypeName(media)) return name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, media);
  return text;
}

std::string NotRecognisedReason(std::int32_t delivered) {
  if (delivered == 0) return "no boot sector";
  if (delivered < kSectorBytes) return "a boot sector of only " + std::to_string(delivered) + " bytes";
  return "no mark";
}

std::int32_t PresentTracks(const d88::D88Reader& reader) {
  std::int32_t tracks = 0;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) tracks += reader.HasTrack(track) ? 1 : 0;
  return tracks;
}

std::string BootSectorProblem(d88::D88Reader& reader, const BootSector& boot) {
  if (boot.delivered == 0) return "";
  const std::int32_t status = BootSectorStatus(reader);
  if (status < 0 || !d88::IsBadStatus(static_cast<std::uint8_t>(status))) return "";
  return d88::StatusText(static_cast<std::uint8_t>(status));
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

std::string FileProblem(const ReadErrorLog& errors, const d88::D88Reader& reader) {
  if (errors.Any()) return errors.First();
  return reader.GetStreamProblem().value_or("");
}

std::string_view DensityName(std::int32_t fm, std::int32_t count) {
  if (fm == 0) return "MFM";
  return fm == count ? "FM" : "mixed";
}

}  // namespace report
