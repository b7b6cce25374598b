#include "cut/cut_file.h"

#include <cstddef>
#include <string>

#include "d88reader/track_records.h"

bool CutFile(const CutContext& run, const CutEntry& entry) {
  if (entry.name.empty()) return false;
  if (entry.offset < 0 || entry.size < 0 || entry.offset > kSectorBufferSize - entry.size) return false;

  const CutOutcome outcome = CutRun(run.reader, entry, run.buffer);
  // Bytes a failing disk would not give are not the file's: none is written.
  if (outcome.readError) {
    ReportReadErrors(run.errors, run.Complainer(), run.path);
    return false;
  }
  if (outcome.delivered <= 0) return false;
  const std::string name(entry.name);
  run.out.WriteNative("cutting ... " + name + "\n");
  // The bytes are what the dump holds, so the file is written; but the
  // drive that made the dump could not read this sector.
  if (outcome.badIndex >= 0) {
    run.out.Flush();
    run.err.WriteNative("d88cut: " + name + ": track " + std::to_string(outcome.badTrack) + " sector " +
                        std::to_string(outcome.badSector) +
                        " is marked in the image: " + d88::StatusText(outcome.badStatus) + "\n");
  }

  // The buffer past what was delivered holds bytes of earlier reads, or of
  // the short sector that ended the run; none of them belong to this file.
  const bool complete = outcome.Complete(entry);
  if (!complete) {
    run.out.Flush();  // keeps the lines in order where both streams meet
    run.err.WriteNative("d88cut: " + name + ": only " + std::to_string(outcome.usable) + " of " +
                        std::to_string(entry.size) + " bytes could be read\n");
  }

  std::string reason;
  if (!run.files.Write(name, run.buffer.data() + entry.offset,
                      static_cast<std::size_t>(outcome.usable), reason)) {
    run.out.Flush();
    run.err.WriteNative("d88cut: cannot write " + name + ": " + reason + "\n");
    return false;
  }
  return complete;
}

void CutTable(const CutContext& run, std::span<const CutEntry> table) {
  // The result only tells about this file; the table goes on regardless.
  for (const CutEntry& entry : table) CutFile(run, entry);
}
