#include "d88info/d88info.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "console/text_output.h"
#include "d88reader/d88_reader.h"
#include "report/facts.h"
#include "report/image_report.h"
#include "report/json_report.h"

namespace {

constexpr char kProgramName[] = "d88info";
constexpr std::string_view kUsage = console::TrNoop("Usage: d88info [--ids] [--map] [--json] FILE...\n");
constexpr std::string_view kHelp = console::TrNoop(
    "Show what the disk images of each D88 file are, and what d88cut would cut\n"
    "from them. Files are only read.\n"
    "\n"
    "For each image: its index, file offset and disk size, media type (2D, 2DD,\n"
    "2HD, or the byte), write protection, the number of tracks present, a track\n"
    "table of 160 entries, its name, and whether d88cut recognises it as Disk A\n"
    "or Disk B, or why not, and a boot sector the dump marks bad. For a\n"
    "recognised disk, each file d88cut would write as NAME GOT/SIZE, and the\n"
    "first sector of its run that is missing, short, or marked bad by the drive\n"
    "that made the dump (ID CRC error, data CRC error, no address mark, no data\n"
    "mark, or status 0xNN).\n"
    "\n"
    "  --ids      also list the sector IDs of each present track, in stored order\n"
    "  --map      also show each present track: its sectors, density (MFM, FM or\n"
    "             mixed), IDs, and what is odd about its records (replaces --ids)\n"
    "  --json     write the report as one JSON document (UTF-8); with --map or\n"
    "             --ids it holds every record of every present track\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every FILE was reported, 1 when any could not be opened\n"
    "or read or the report could not be written, 2 for a usage error.\n");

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

// "d88info: PATH: what" on standard error, after what standard output holds:
// `what` is the system's or the reader's words.
void Complain(console::TextOutput& err, std::FILE* out, const char* path, const std::string& what) {
  std::fflush(out);
  err.WriteEscapedNative(std::string(kProgramName) + ": " + path + ": " + what);
  err.WriteNative("\n");
}

// One line for each read error of `reader` not reported yet; true if there
// was one.
bool ReportReadErrors(console::TextOutput& err, std::FILE* out, const char* path,
                      const d88::D88Reader& reader, std::int32_t& reported) {
  if (reader.GetReadErrorCount() == reported) return false;
  reported = reader.GetReadErrorCount();
  std::fflush(out);
  err.WriteEscapedNative(std::string(kProgramName) + ": " + path + ": ");
  err.WriteMessage(err.Tr("read error at offset %s: %s"),
                   {console::TextOutput::Text(console::Number(reader.GetLastReadErrorOffset())),
                    console::TextOutput::Escaped(reader.GetLastReadErrorReason())});
  err.WriteText("\n");
  return true;
}

// Standard output written out, or, the GNU way, one line for the first
// write that failed and status 1.
int Finish(console::TextOutput& out, console::TextOutput& err, int status = 0) {
  if (out.Finish()) return status;
  err.WriteText(std::string(kProgramName) + ": ");
  err.WriteMessage(err.Tr("write error: %s"), {console::TextOutput::Native(std::strerror(out.error()))});
  err.WriteText("\n");
  std::fflush(nullptr);
  return 1;
}

}  // namespace

int RunD88Info(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  console::TextOutput outText(out, console::TextOutput::Style::kLocale);
  console::TextOutput errText(err, console::TextOutput::Style::kLocale);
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
  if (json) document.BeginDocument();
  int status = 0;
  for (const char* path : paths) {
    // Once standard output has failed, nothing more is worth working out.
    if (outText.failed()) break;
    if (!reader.Open(path)) {
      document.Flush();
      Complain(errText, out, path, reader.GetOpenError());
      if (json) document.WriteUnopened(path, reader.GetOpenError());
      status = 1;
      continue;
    }
    const std::int32_t count = reader.GetDiskCount();
    if (json) {
      document.BeginFile(path);
    } else {
      outText.WriteEscapedNative(path);
      outText.WriteText(": ");
      outText.WriteMessage(outText.TrPlural("%s image\n", "%s images\n", count),
                           {console::TextOutput::Text(console::Number(count))});
    }
    std::int32_t errorsReported = 0;
    if (ReportReadErrors(errText, out, path, reader, errorsReported)) status = 1;
    for (std::int32_t index = 0; index < count && !outText.failed(); ++index) {
      if (json) {
        document.WriteImage(reader, index);
        if (reader.GetReadErrorCount() != errorsReported) document.Flush();
      } else {
        text.Write(reader, index, options, outText);
      }
      if (ReportReadErrors(errText, out, path, reader, errorsReported)) status = 1;
    }
    // What a stream held past the limit, or past a failed copy, was never seen.
    if (reader.GetStreamProblem()[0] != '\0') {
      document.Flush();
      Complain(errText, out, path, reader.GetStreamProblem());
    }
    if (json) document.EndFile(report::FileProblem(reader));
  }
  if (json) document.EndDocument();
  std::fflush(err);
  return Finish(outText, errText, status);
}
