#include "cut/cut_images.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/cut_catalogue.h"
#include "console/complainer.h"
#include "console/system_error_words.h"
#include "console/text_output.h"
#include "cut/cut_file.h"
#include "cut/cut_run.h"
#include "cut/read_errors.h"

namespace {

// The Japanese messages are Shift_JIS bytes, with an ASCII full stop.
// "ファイルをオープンできません."
constexpr char kOpenFailedMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B"      // ファイルをオー
    "\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";  // プンできません.

// The run over the file `open` opens with the reader it is given.
template <typename Opener>
int Cut(const char* path, Opener open, std::FILE* out, std::FILE* err, OutputFiles& files) {
  console::TextOutput outText(out);
  console::TextOutput errText(err);
  // The run's state. The buffer is static so that a run allocates no more
  // than its reader does.
  static SectorBuffer buffer;
  d88::D88Reader imageReader;
  ReadErrorLog errors(imageReader);
  const CutContext run{imageReader, errors, buffer, outText, errText, path, files};
  const console::Complainer complainer = run.Complainer();
  if (!open(imageReader)) {
    errText.WriteShiftJis(kOpenFailedMessage);
    // A stream whose temporary copy could not be made says why itself.
    if (const std::optional<std::string> problem = imageReader.GetStreamProblem()) {
      complainer.Complain(path, *problem);
    } else {
      complainer.Complain(path, imageReader.GetOpenError());
    }
    std::fflush(err);
    return 1;
  }
  // A header that could not be read ends the indexing there.
  ReportReadErrors(errors, complainer, errText.messages(), path);

  bool recognised = false;
  const std::int32_t count = imageReader.GetDiskCount();
  for (std::int32_t index = 0; index < count; ++index) {
    // An image that cannot be selected has no boot sector either.
    if (!imageReader.SelectDisk(index)) {
      ReportReadErrors(errors, complainer, errText.messages(), path);
      continue;
    }
    const DiskKind* disk = ReadBootSector(imageReader, buffer).disk;
    if (ReportReadErrors(errors, complainer, errText.messages(), path)) continue;
    if (disk != nullptr) {
      recognised = true;
      outText.WriteShiftJis(disk->announcement);
      CutTable(run, disk->table);
    }
  }

  // Images the reader cannot reach were never seen.
  const bool unreached = imageReader.GetUnreadImagesOffset() >= 0;
  if (unreached) complainer.Complain(path, errText.Tr(kImagesPast2GiB), {});
  // Nor was what a stream held past the limit, or past a failed copy.
  const std::optional<std::string> streamProblem = imageReader.GetStreamProblem();
  if (streamProblem) complainer.Complain(path, *streamProblem);
  // A person who gave a file in which nothing was found learns where to look.
  // The lines above, if any, have said what kept images from being seen.
  if (!recognised && !errors.Any() && !unreached && !streamProblem) {
    const console::TextOutput::Piece again = console::TextOutput::Echoed(path);
    if (imageReader.GetFormatProblem()) {
      // TRANSLATORS: after "d88cut: FILE: "; the argument is FILE again.
      complainer.Complain(path, errText.Tr("not a D88 file (d88info %s shows why)"), {again});
    } else {
      // TRANSLATORS: after "d88cut: FILE: ": no disk image of the file is
      // one of the set d88cut cuts; the argument is FILE again.
      complainer.Complain(path, errText.Tr("no image is Disk A or Disk B (d88info %s shows why)"),
                          {again});
    }
  }

  // A read error lost bytes that the image has: the run did not do its job.
  int status = errors.Any() ? 1 : 0;
  // Nor did it when its lines were lost; the files were written all the same.
  if (!outText.Finish()) {
    errText.WriteText("d88cut: ");
    errText.WriteMessage(errText.Tr("write error: %s"),
                         {console::TextOutput::Text(
                             console::SystemErrorWords(outText.error(), errText.messages()))});
    errText.WriteText("\n");
    status = 1;
  }
  std::fflush(err);
  return status;
}

}  // namespace

int CutImages(const char* path, std::unique_ptr<d88::RandomAccessFile> file, std::FILE* out,
              std::FILE* err, OutputFiles& files) {
  const auto open = [path, &file](d88::D88Reader& reader) {
    return file ? reader.Open(std::move(file)) : reader.Open(path);
  };
  return Cut(path, open, out, err, files);
}

int CutStandardInput(const char* name, std::FILE* out, std::FILE* err, OutputFiles& files) {
  return Cut(
      name, [](d88::D88Reader& reader) { return reader.OpenStandardInput(); }, out, err, files);
}
