#include "report/facts.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"

namespace report {
namespace {

using console::Format;
using console::Number;

}  // namespace

const console::Messages& EnglishWords() {
  static const console::Messages english(console::Language::kEnglish);
  return english;
}

std::string MediaName(std::int32_t media) {
  if (const char* name = d88::MediaTypeName(media)) return name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, media);
  return text;
}

std::string NotRecognisedReason(std::int32_t delivered, const console::Messages& words) {
  if (delivered == 0) return std::string(words.Tr("no boot sector"));
  if (delivered < kSectorBytes) return Format(words.Tr("a boot sector of only %s bytes"), {Number(delivered)});
  return std::string(words.Tr("no mark"));
}

std::int32_t PresentTracks(const d88::D88Reader& reader) {
  std::int32_t tracks = 0;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) tracks += reader.HasTrack(track) ? 1 : 0;
  return tracks;
}

std::string BootSectorProblem(d88::D88Reader& reader, const BootSector& boot, const console::Messages& words) {
  if (boot.delivered == 0) return "";
  const std::int32_t status = BootSectorStatus(reader);
  if (status < 0 || !d88::IsBadStatus(static_cast<std::uint8_t>(status))) return "";
  return StatusWords(static_cast<std::uint8_t>(status), words);
}

std::string RunProblemText(const RunProblem& problem, const console::Messages& words) {
  const Number track(problem.track);
  const Number sector(problem.sector);
  const std::string status = problem.status >= 0 ? StatusWords(static_cast<std::uint8_t>(problem.status), words) : "";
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

std::string FileProblem(const d88::D88Reader& reader) {
  if (reader.GetReadErrorCount() > 0) {
    return "read error at offset " + std::to_string(reader.GetReadErrorOffset()) + ": " +
           reader.GetReadErrorReason();
  }
  return reader.GetStreamProblem();
}

std::string_view DensityName(std::int32_t fm, std::int32_t count, const console::Messages& words) {
  if (fm == 0) return "MFM";
  return fm == count ? "FM" : words.Tr("mixed");
}

}  // namespace report
