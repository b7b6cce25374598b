#include "cut/cut_file.h"

#include <cstddef>
#include <string>

#include "console/messages.h"
#include "console/system_error_words.h"
#include "d88reader/track_records.h"

bool CutFile(const CutContext& run, const CutEntry& entry) {
  if (entry.name.empty()) return false;
  if (entry.offset < 0 || entry.size < 0 || entry.offset > kSectorBufferSize - entry.size)
    return false;

  const CutOutcome outcome = CutRun(run.reader, entry, run.buffer);
  // Bytes a failing disk would not give are not the file's: none is written.
  if (outcome.readError) {
    ReportReadErrors(run.errors, run.Complainer(), run.err.messages(), run.path);
    return false;
  }
  if (outcome.delivered <= 0) return false;
  const std::string name(entry.name);
  run.out.WriteNative("cutting ... " + name + "\n");
  // The bytes are what the dump holds, so the file is written; but the
  // drive that made the dump could not read this sector.
  if (outcome.badIndex >= 0) {
    run.out.Flush();
    run.err.WriteText("d88cut: " + name + ": ");
    const std::string_view pattern =
        // TRANSLATORS: a sector the drive that made the dump could not read;
        // the last argument is a status such as "data CRC error".
        run.err.Tr("track %s sector %s is marked in the image: %s");
    run.err.WriteText(console::Format(
        pattern, {console::Number(outcome.badTrack), console::Number(outcome.badSector),
                  StatusWords(outcome.badStatus, run.err.messages())}));
    run.err.WriteText("\n");
  }

  // The buffer past what was delivered holds bytes of earlier reads, or of
  // the short sector that ended the run; none of them belong to this file.
  const bool complete = outcome.Complete(entry);
  if (!complete) {
    run.out.Flush();  // keeps the lines in order where both streams meet
    run.err.WriteText("d88cut: " + name + ": ");
    const std::string_view pattern =
        // TRANSLATORS: the bytes read of the file, then the file's size.
        run.err.Tr("only %s of %s bytes could be read");
    run.err.WriteText(
        console::Format(pattern, {console::Number(outcome.usable), console::Number(entry.size)}));
    run.err.WriteText("\n");
  }

  d88::SystemError error;
  if (!run.files.Write(name, run.buffer.data() + entry.offset,
                       static_cast<std::size_t>(outcome.usable), error)) {
    run.out.Flush();
    run.err.WriteText("d88cut: ");
    const std::string why = console::SystemErrorWords(error, run.err.messages());
    // TRANSLATORS: the file's name, then the system's reason.
    run.err.WriteMessage(run.err.Tr("cannot write %s: %s"),
                         {console::TextOutput::Text(name), console::TextOutput::Text(why)});
    run.err.WriteText("\n");
    return false;
  }
  return complete;
}

void CutTable(const CutContext& run, std::span<const CutEntry> table) {
  // The result only tells about this file; the table goes on regardless.
  for (const CutEntry& entry : table) CutFile(run, entry);
}
