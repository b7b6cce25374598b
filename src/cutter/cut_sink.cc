#include "cutter/cut_sink.h"

#include <string>

#include "console/messages.h"
#include "console/system_error_words.h"
#include "report/words.h"

namespace cutter {
namespace {

// The Japanese messages are Shift_JIS bytes, with an ASCII full stop.
// "ファイルをオープンできません."
constexpr char kOpenFailedMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B"      // ファイルをオー
    "\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";  // プンできません.

constexpr char kProgramName[] = "d88cut";

}  // namespace

CutSink::CutSink(std::string_view path, console::TextOutput& out, console::TextOutput& err,
                 OutputFiles& files)
    : path_(path),
      out_(out),
      err_(err),
      files_(files),
      complainer_(kProgramName, out, err, console::PathStyle::kEchoed) {}

void CutSink::ReadErrorLine(const d88::ReadError& error) {
  const facts::FileError read{facts::FileError::Code::kReadError, error.offset, error.system, {}};
  complainer_.Complain(path_, "%s",
                       {console::TextOutput::Text(report::FileErrorWords(read, err_.messages()))});
  status_ = 1;
}

void CutSink::BeginFile(const facts::FileFacts& file) {
  file_ = file;
  if (!file.opened) {
    err_.WriteShiftJis(kOpenFailedMessage);
    complainer_.Complain(path_, "%s",
                         {console::TextOutput::Text(report::FileErrorWords(
                             facts::OpenFailure(file.openError), err_.messages()))});
    status_ = 1;
    return;
  }
  // A header that could not be read ends the indexing there.
  if (file.indexError) ReadErrorLine(*file.indexError);
  // What of an ImageDisk file is not shown is not cut either; a read error
  // has been said.
  if (file.imageDisk && file.imageDisk.code != d88::ImageDiskProblem::Code::kReadFailed) {
    complainer_.Complain(
        path_, "%s",
        {console::TextOutput::Text(report::ImageDiskWords(file.imageDisk, err_.messages()))});
  }
}

void CutSink::Image(const facts::ImageFacts& image) {
  // An image that cannot be selected has no boot sector either; one whose
  // boot sector a read error cut short is not worth guessing at.
  if (image.selectError) ReadErrorLine(*image.selectError);
  if (!image.selected) return;
  if (image.CutShort()) {
    cutShortImage_ = image.index;
    cutShortDisk_ = image.boot.disk;
  }
  if (image.boot.error) {
    ReadErrorLine(*image.boot.error);
    return;
  }
  if (image.boot.disk == nullptr) return;
  recognised_ = true;
  out_.WriteShiftJis(image.boot.disk->announcement);
  // A file that cannot be cut does not stop the table.
  for (const facts::RunFacts& run : image.runs) Cut(run);
}

void CutSink::Cut(const facts::RunFacts& run) {
  const catalogue::CutEntry& entry = *run.entry;
  const catalogue::RunOutcome& outcome = run.outcome;
  // Bytes a failing disk would not give are not the file's: none is written.
  if (outcome.readError) {
    ReadErrorLine(*outcome.readError);
    return;
  }
  const std::string name(entry.name);
  // A run that yields no sector writes no file; an older file of the name
  // stays, which its owner is told.
  if (outcome.delivered <= 0) {
    if (const catalogue::RunProblem* problem = outcome.First()) {
      complainer_.Complain(
          name,
          // TRANSLATORS: the file is not written; the argument says why,
          // such as "track 23 sector 1 missing".
          err_.Tr("not written: %s"),
          {console::TextOutput::Text(report::RunProblemText(*problem, err_.messages()))});
    }
    return;
  }
  // Three pieces rather than one string made for the line: a file of many
  // images costs no allocation a file.
  out_.WriteNative("cutting ... ");
  out_.WriteNative(name);
  out_.WriteNative("\n");
  const console::Complainer& complainer = complainer_;
  // The bytes are what the dump holds, so the file is written; but the
  // drive or the tool that made the dump could not read this sector.
  if (const catalogue::RunProblem* unread = outcome.FirstUnread()) {
    const console::Number track(unread->track);
    const console::Number sector(unread->sector);
    if (unread->status >= 0) {
      const std::string status =
          report::StatusWords(static_cast<std::uint8_t>(unread->status), err_.messages());
      complainer.Complain(name,
                          // TRANSLATORS: a sector the drive that made the dump could not read;
                          // the last argument is a status such as "data CRC error".
                          err_.Tr("track %s sector %s is marked in the image: %s"),
                          {console::TextOutput::Text(track), console::TextOutput::Text(sector),
                           console::TextOutput::Text(status)});
    } else {
      complainer.Complain(
          name,
          // TRANSLATORS: a sector whose data is the text that the dumping
          // tool writes into a sector it could not read.
          err_.Tr("track %s sector %s holds the filler of a sector the dumping tool could not "
                  "read"),
          {console::TextOutput::Text(track), console::TextOutput::Text(sector)});
    }
  }
  // The run's bytes past what was delivered belong to no file.
  if (!outcome.Complete(entry)) {
    complainer.Complain(name,
                        // TRANSLATORS: the bytes read of the file, then the file's size.
                        err_.Tr("only %s of %s bytes could be read"),
                        {console::TextOutput::Text(console::Number(outcome.usable)),
                         console::TextOutput::Text(console::Number(entry.size))});
  }

  const std::span<const std::uint8_t> bytes = run.FileBytes();
  d88::SystemError error;
  if (!files_.Write(name, bytes.data(), bytes.size(), error)) {
    complainer_.Say(
        // TRANSLATORS: the file's name, then the system's reason.
        err_.Tr("cannot write %s: %s"),
        {console::TextOutput::Text(name),
         console::TextOutput::Text(console::SystemErrorWords(error, err_.messages()))});
    // The other files are cut all the same; the run did not do its job.
    status_ = 1;
  }
}

void CutSink::EndFile(const facts::FileEnd& end) {
  if (!file_.opened) return;
  // Images the reader cannot reach were never seen.
  const bool unreached = end.unreadImagesOffset >= 0;
  if (unreached) {
    const facts::FileError past{
        facts::FileError::Code::kImagesPast2GiB, end.unreadImagesOffset, {}, {}};
    complainer_.Complain(
        path_, "%s", {console::TextOutput::Text(report::FileErrorWords(past, err_.messages()))});
  }
  // Nor was what a stream held past the limit, or past a failed copy.
  if (end.streamProblem) {
    complainer_.Complain(
        path_, "%s",
        {console::TextOutput::Text(report::FileErrorWords(*end.StreamError(), err_.messages()))});
  }
  if (end.firstReadError) status_ = 1;
  // Files missing from a dump that is cut short are a copy's fault, not the
  // disk's: its owner is told to get it again.
  if (cutShortImage_ >= 0) {
    const console::Number image(cutShortImage_);
    if (cutShortDisk_ != nullptr) {
      complainer_.Complain(
          path_,
          // TRANSLATORS: after "d88cut: FILE: "; the number of the image
          // (from 0) that the file ends inside, then which disk it is.
          err_.Tr("the file is cut short: it ends inside image #%s (%s)"),
          {console::TextOutput::Text(image), console::TextOutput::Text(cutShortDisk_->label)});
    } else {
      complainer_.Complain(path_,
                           // TRANSLATORS: after "d88cut: FILE: "; the number of the image
                           // (from 0) that the file ends inside.
                           err_.Tr("the file is cut short: it ends inside image #%s"),
                           {console::TextOutput::Text(image)});
    }
  }
  // A person who gave a file in which nothing was found learns where to look.
  // The lines above, if any, have said what kept images from being seen.
  if (!recognised_ && !end.firstReadError && !unreached && !end.streamProblem) {
    // A name that starts like an option is one to d88info: "./" before it
    // makes it a path again.
    const std::string asPath =
        path_.size() > 1 && path_[0] == '-' ? "./" + std::string(path_) : std::string(path_);
    const console::TextOutput::Piece again = console::TextOutput::Echoed(asPath);
    if (file_.problem.code == d88::FormatProblem::Code::kArchive) {
      // An archive needs no d88info to tell it.
      complainer_.Complain(path_,
                           // TRANSLATORS: after "d88cut: FILE: "; why the file is no D88 file.
                           err_.Tr("not a D88 file: %s"),
                           {console::TextOutput::Text(
                               report::FormatProblemWords(file_.problem, path_, err_.messages()))});
    } else if (file_.problem) {
      // TRANSLATORS: after "d88cut: FILE: "; the argument is FILE again.
      complainer_.Complain(path_, err_.Tr("not a D88 file (d88info %s shows why)"), {again});
    } else {
      complainer_.Complain(path_,
                           // TRANSLATORS: after "d88cut: FILE: ": no disk image of the file is
                           // one of the set d88cut cuts; the argument is FILE again.
                           err_.Tr("no image is Disk A or Disk B (d88info %s shows why)"), {again});
    }
  }
}

}  // namespace cutter
