#include "d88info/d88info.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/complainer.h"
#include "console/messages.h"
#include "console/system_error_words.h"
#include "console/text_output.h"
#include "cut/read_errors.h"
#include "d88reader/d88_reader.h"
#include "report/facts.h"
#include "report/image_report.h"
#include "report/json_report.h"

namespace {

constexpr char kProgramName[] = "d88info";
constexpr std::string_view kUsage =
    console::TrNoop("Usage: d88info [--ids] [--map] [--json] FILE...\n");
constexpr std::string_view kHelp = console::TrNoop(
    "Show what the disk images of each D88 file are, and what d88cut would cut\n"
    "from them. Files are only read. A FILE of - is standard input (./- names a\n"
    "file called -).\n"
    "\n"
    "What a file is, its bytes tell, not its name. A D88 file starts with a sound\n"
    "image header: a disk size of at least the header's 688 bytes that the file\n"
    "holds, a write-protect byte of 0x00 or 0x10, and track offsets that are 0 or\n"
    "lie past the header and within the disk size. A file of exactly 327680 bytes\n"
    "that is not one is a raw 2D image (40 cylinders, 2 heads, 16 sectors of 256\n"
    "bytes), shown as the one-image D88 file it is. Of any other file the report\n"
    "is one line, FILE: not a D88 file: WHY.\n"
    "\n"
    "For each image: its index, file offset and disk size, media type (2D, 2DD,\n"
    "2HD, or the byte), raw 2D for a raw 2D image, write protection, the number\n"
    "of tracks present, a track table of 160 entries, its name, and whether\n"
    "d88cut recognises it as Disk A or Disk B, or why not, and a boot sector the\n"
    "dump marks bad. For a recognised disk, each file d88cut would write as NAME\n"
    "GOT/SIZE, and the first sector of its run that is missing, short, or marked\n"
    "bad by the drive that made the dump (ID CRC error, data CRC error, no\n"
    "address mark, no data mark, or status 0xNN).\n"
    "\n"
    "  --ids      also list the sector IDs of each present track, in stored order\n"
    "  --map      also show each present track: its sectors, density (MFM, FM or\n"
    "             mixed), IDs, and what is odd about its records (replaces --ids)\n"
    "  --json     write the report as one JSON document (UTF-8); with --map or\n"
    "             --ids it holds every record of every present track\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every FILE was reported (one that is no D88 file too),\n"
    "1 when any could not be opened or read or the report could not be written,\n"
    "2 for a usage error.\n");

// Hands the JSON document to standard output as it is made.
class StandardOutputDocument : public report::DocumentOutput {
 public:
  explicit StandardOutputDocument(console::TextOutput& out) : out_(out) {}
  void Write(std::string_view text) override { out_.WriteUtf8(text); }

 private:
  console::TextOutput& out_;
};

// "d88info: " and `problem` (words with an argument of the command line).
int UsageError(console::TextOutput& err, std::string_view problem, std::string_view argument = {}) {
  err.WriteText(std::string(kProgramName) + ": ");
  err.WriteMessage(problem, {console::TextOutput::Escaped(argument)});
  err.WriteText("\n");
  err.WriteText(err.Tr(kUsage));
  err.WriteText(err.Tr("Try 'd88info --help' for more information.\n"));
  return 2;
}

// Standard output written out, or, the GNU way, one line for the first
// write that failed and status 1.
int Finish(console::TextOutput& out, console::TextOutput& err, int status = 0) {
  if (out.Finish()) return status;
  err.WriteText(std::string(kProgramName) + ": ");
  err.WriteMessage(
      err.Tr("write error: %s"),
      {console::TextOutput::Text(console::SystemErrorWords(out.error(), err.messages()))});
  err.WriteText("\n");
  std::fflush(nullptr);
  return 1;
}

}  // namespace

int RunD88Info(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  console::TextOutput outText(out);
  console::TextOutput errText(err);
  report::Options options;
  bool json = false;
  bool optionsEnded = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      paths.push_back(argv[i]);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--ids") {
      options.ids = true;
    } else if (argument == "--map") {
      options.map = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--help") {
      outText.WriteText(outText.Tr(kUsage));
      outText.WriteText(outText.Tr(kHelp));
      return Finish(outText, errText);
    } else if (argument == "--version") {
      outText.WriteNative(std::string(kProgramName) + " " + D88_VERSION + "\n");
      return Finish(outText, errText);
    } else {
      return UsageError(errText, errText.Tr("unknown option '%s'"), argument);
    }
  }
  if (paths.empty()) return UsageError(errText, errText.Tr("no FILE given"));

  d88::D88Reader reader;
  ImageReport text;
  StandardOutputDocument documentOutput(outText);
  JsonReport document(documentOutput, options);
  const console::Complainer complainer(kProgramName, outText, errText,
                                       console::PathStyle::kEscaped);
  if (json) document.BeginDocument();
  int status = 0;
  for (const char* path : paths) {
    // Once standard output has failed, nothing more is worth working out.
    if (outText.failed()) break;
    ReadErrorLog errors(reader);
    // "-" is standard input, as everywhere on the command line.
    if (!(std::strcmp(path, "-") == 0 ? reader.OpenStandardInput() : reader.Open(path))) {
      document.Flush();
      complainer.Complain(path, reader.GetOpenError());
      if (json) document.WriteUnopened(path, report::OpenFailure(reader));
      status = 1;
      continue;
    }
    // A file that is no D88 file has no images to show: what its bytes
    // would make of them is noise.
    const bool d88 = !reader.GetFormatProblem();
    const std::int32_t count = d88 ? reader.GetDiskCount() : 0;
    if (json) {
      document.BeginFile(reader, path);
    } else {
      outText.WriteEscapedNative(path);
      outText.WriteText(": ");
      if (d88) {
        outText.WriteMessage(outText.TrPlural("%s image\n", "%s images\n", count),
                             {console::TextOutput::Text(console::Number(count))});
      } else {
        // TRANSLATORS: why the file is no D88 file, such as "the file is
        // empty".
        outText.WriteMessage(outText.Tr("not a D88 file: %s\n"),
                             {console::TextOutput::Text(report::FormatProblemWords(
                                 reader.GetFormatProblem(), outText.messages()))});
      }
    }
    // A line for the indexing and for each image that met read errors.
    if (ReportReadErrors(errors, complainer, errText.messages(), path)) status = 1;
    for (std::int32_t index = 0; index < count && !outText.failed(); ++index) {
      if (json) {
        document.WriteImage(reader, index);
        // The image's part of the document goes out before the line.
        if (errors.Pending()) document.Flush();
      } else {
        text.Write(reader, index, options, outText);
      }
      if (ReportReadErrors(errors, complainer, errText.messages(), path)) status = 1;
    }
    // What a stream held past the limit, or past a failed copy, was never
    // seen; nor were images past the reader's reach.
    if (const std::optional<std::string> problem = reader.GetStreamProblem()) {
      document.Flush();
      complainer.Complain(path, *problem);
    }
    if (reader.GetUnreadImagesOffset() >= 0) {
      document.Flush();
      complainer.Complain(path, errText.Tr(kImagesPast2GiB), {});
    }
    if (json) document.EndFile(report::FileProblem(errors, reader));
  }
  if (json) document.EndDocument();
  std::fflush(err);
  return Finish(outText, errText, status);
}
