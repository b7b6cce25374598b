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
#include "d88reader/d88_reader.h"
#include "facts/file_facts.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/words.h"

namespace d88info {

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
    "image header: a disk size from the header's 688 bytes to 2147483647, a\n"
    "write-protect byte of 0x00 or 0x10, and track offsets that are 0 or lie past\n"
    "the header and within the disk size. One that ends inside an image is a D88\n"
    "file cut short, which that image's line says. A file of exactly 327680 bytes\n"
    "without a sound header is a raw 2D image (40 cylinders, 2 heads, 16 sectors\n"
    "of 256 bytes), and one that starts with \"IMD \" an ImageDisk file; each is\n"
    "shown as the one-image D88 file it is. Of any other file, an archive too, the\n"
    "report is one line, FILE: not a D88 file: WHY.\n"
    "\n"
    "For each image: its index, file offset and disk size, media type (2D, 2DD,\n"
    "2HD, or the byte), raw 2D or ImageDisk, write protection, the number of\n"
    "tracks present, a track table of 160 entries, its name, and whether d88cut\n"
    "recognises it as Disk A or Disk B, or why not, and a boot sector the dump\n"
    "could not read. For a recognised disk, each file d88cut would write as NAME\n"
    "GOT/SIZE, and the first sector of its run that is missing, short, marked bad\n"
    "by the drive that made the dump (ID CRC error, data CRC error, no address\n"
    "mark, no data mark, or status 0xNN), or not read by the dumping tool: it\n"
    "holds the filler -=[BAD SECTOR]=-, which counts as a bad sector.\n"
    "\n"
    "  --ids      also list the sector IDs of each present track, in stored order\n"
    "  --map      also show each present track: its sectors, density (MFM, FM or\n"
    "             mixed), IDs, and what is odd about its records (replaces --ids)\n"
    "  --json     write the report as one JSON document (UTF-8), with a verdict\n"
    "             for scripts: each file's \"files\" (which of the six d88cut would\n"
    "             write, which whole) and \"whole\" (all six whole); with --map\n"
    "             or --ids it holds every record of every present track\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every FILE was reported (one that is no D88 file too),\n"
    "1 when any could not be opened or read or the report could not be written,\n"
    "2 for a usage error.\n");

// The report on standard output, and on standard error a line for each
// file that could not be opened, for its indexing and each image that met
// read errors (naming the last), and for what of a file was not read.
class Lines : public facts::FileSink {
 public:
  // `document`: the JSON report, flushed before each line, so that its
  // part about what the line is about goes out first; null for text.
  Lines(facts::FileSink& report, report::JsonReport* document, console::TextOutput& out,
        console::TextOutput& err)
      : report_(report),
        document_(document),
        out_(out),
        err_(err),
        complainer_(kProgramName, out, err, console::PathStyle::kEscaped) {}

  void BeginFile(const facts::FileFacts& file) override {
    path_ = file.name;
    if (!file.opened) {
      Complain(report::FileErrorWords(facts::OpenFailure(file.openError), err_.messages()));
      report_.BeginFile(file);
      return;
    }
    report_.BeginFile(file);
    if (file.indexError) ReadErrorLine(*file.indexError);
  }
  void Image(const facts::ImageFacts& image) override { report_.Image(image); }
  void Track(const facts::TrackFacts& track) override { report_.Track(track); }
  void EndImage(const facts::ImageFacts& image,
                const std::optional<d88::ReadError>& lastReadError) override {
    report_.EndImage(image, lastReadError);
    if (lastReadError) ReadErrorLine(*lastReadError);
  }
  void EndFile(const facts::FileEnd& end) override {
    // What a stream held past the limit, or past a failed copy, was never
    // seen; nor were images past the reader's reach.
    if (end.streamProblem) {
      Complain(report::FileErrorWords(*end.StreamError(), err_.messages()));
    }
    if (end.unreadImagesOffset >= 0) {
      const facts::FileError past{
          facts::FileError::Code::kImagesPast2GiB, end.unreadImagesOffset, {}, {}};
      Complain(report::FileErrorWords(past, err_.messages()));
    }
    report_.EndFile(end);
  }
  bool Stopped() const override { return out_.failed(); }

  // 1 when a file could not be opened or read, else 0.
  int Status() const { return status_; }

 private:
  void Complain(const std::string& what) {
    if (document_ != nullptr) document_->Flush();
    complainer_.Complain(path_, "%s", {console::TextOutput::Text(what)});
  }
  void ReadErrorLine(const d88::ReadError& error) {
    const facts::FileError read{facts::FileError::Code::kReadError, error.offset, error.system, {}};
    Complain(report::FileErrorWords(read, err_.messages()));
    status_ = 1;
  }

  facts::FileSink& report_;
  report::JsonReport* document_;
  console::TextOutput& out_;
  console::TextOutput& err_;
  console::Complainer complainer_;
  std::string_view path_;
  int status_ = 0;
};

// "d88info: " and `problem` (words with an argument of the command line).
int UsageError(console::TextOutput& err, std::string_view problem, std::string_view argument = {}) {
  console::Say(kProgramName, err, problem, {console::TextOutput::Escaped(argument)});
  err.WriteText(err.Tr(kUsage));
  err.WriteText(err.Tr("Try 'd88info --help' for more information.\n"));
  return 2;
}

// Standard output written out, or, the GNU way, one line for the first
// write that failed and status 1.
int Finish(console::TextOutput& out, console::TextOutput& err, int status = 0) {
  if (console::FinishOutput(kProgramName, out, err)) return status;
  std::fflush(nullptr);
  return 1;
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  console::TextOutput outText(out);
  console::TextOutput errText(err);
  struct {
    bool ids = false;  // the sector IDs of each track
    bool map = false;  // every record of each track, and what is odd about it
  } options;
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

  // The open failures count too: the report has said them.
  int status = 0;
  report::TextReport text(outText, options.map   ? report::TextReport::Tracks::kMap
                                   : options.ids ? report::TextReport::Tracks::kIds
                                                 : report::TextReport::Tracks::kNone);
  report::TextOutputDocument documentOutput(outText);
  report::JsonReport document(documentOutput, options.map || options.ids);
  Lines lines(json ? static_cast<facts::FileSink&>(document) : text, json ? &document : nullptr,
              outText, errText);
  facts::Examiner examiner(
      facts::Options{.imagesOfNoD88File = false, .tracks = options.map || options.ids});
  if (json) document.BeginDocument();
  for (const char* path : paths) {
    // Once standard output has failed, nothing more is worth working out.
    if (outText.failed()) break;
    // "-" is standard input, as everywhere on the command line.
    facts::Source source = std::strcmp(path, "-") == 0 ? facts::Source::StandardInput(path)
                                                       : facts::Source::Path(path);
    if (!examiner.Examine(std::move(source), lines)) status = 1;
  }
  if (lines.Status() != 0) status = 1;
  if (json) document.EndDocument();
  std::fflush(err);
  return Finish(outText, errText, status);
}

}  // namespace d88info
