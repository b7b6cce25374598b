// d88cut's lines and files, rendered from the facts of a file
// (facts/file_facts.h): "Disk A を認識しました." for each recognised disk,
// "cutting ... NAME" and the file for each run that delivered bytes, and on
// standard error what kept a file from being whole, or from being written.

#ifndef D88_CUTTER_CUT_SINK_H_
#define D88_CUTTER_CUT_SINK_H_

#include <string_view>

#include "console/complainer.h"
#include "console/text_output.h"
#include "cutter/output_files.h"
#include "facts/file_facts.h"

namespace cutter {

class CutSink : public facts::FileSink {
 public:
  // `path` names the file as it was given, `out` and `err` are d88cut's
  // standard output and error, and the files go to `files`.
  CutSink(std::string_view path, console::TextOutput& out, console::TextOutput& err,
          OutputFiles& files);

  // A file that cannot be opened: "ファイルをオープンできません." and why.
  void BeginFile(const facts::FileFacts& file) override;
  // A recognised disk: its announcement, then each file of its table:
  // - a run that delivered nothing: nothing at all;
  // - a read error met the run: a line names it, and no file is written
  //   (an existing one stays as it was);
  // - else "cutting ... NAME", a line for a sector the dump marks bad and
  //   for a file shorter than its size, and the file, of the bytes that
  //   arrived; a file that cannot be written gets a line with the reason.
  void Image(const facts::ImageFacts& image) override;
  // What kept images from being seen, and where nothing was recognised,
  // where to look.
  void EndFile(const facts::FileEnd& end) override;

  // d88cut's exit status for the file: 1 when it could not be opened, a
  // read error lost bytes of it, or a file could not be written; else 0.
  int Status() const { return status_; }

 private:
  void Cut(const facts::RunFacts& run);
  // "d88cut: PATH: read error at offset N: REASON".
  void ReadErrorLine(const d88::ReadError& error);

  std::string_view path_;
  console::TextOutput& out_;
  console::TextOutput& err_;
  OutputFiles& files_;
  console::Complainer complainer_;
  bool recognised_ = false;
  // The image the file ends inside, if it does, and the disk it is.
  std::int32_t cutShortImage_ = -1;
  const catalogue::DiskKind* cutShortDisk_ = nullptr;
  facts::FileFacts file_;
  int status_ = 0;
};

}  // namespace cutter

#endif  // D88_CUTTER_CUT_SINK_H_
