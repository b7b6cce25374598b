#include "d88merge/d88merge.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "combine/combine.h"
#include "console/complainer.h"
#include "console/messages.h"
#include "console/system_error_words.h"
#include "console/text_output.h"
#include "d88reader/d88_reader.h"
#include "d88reader/d88_writer.h"
#include "facts/file_facts.h"
#include "port/atomic_file.h"
#include "port/process.h"
#include "port/system_error.h"
#include "report/merge_report.h"
#include "report/words.h"

namespace d88merge {

namespace {

namespace fs = std::filesystem;

constexpr char kProgramName[] = "d88merge";
// What a merge started from Explorer writes, beside the first file dropped.
constexpr char kExplorerOutputName[] = "merged.d88";

constexpr std::string_view kUsage =
    console::TrNoop("Usage: d88merge [--json] -o OUT.d88 DUMP...\n");
constexpr std::string_view kHelp = console::TrNoop(
    "Merge dumps of the disks of the two-disk set into one D88 file, each sector\n"
    "from a dump that read it soundly. A DUMP is a D88 file of any number of\n"
    "images, a raw 2D image or an ImageDisk file; a DUMP of - is standard input\n"
    "(once; ./- names a file called -). One DUMP alone is converted.\n"
    "\n"
    "OUT.d88 gets one image for each disk: Disk A first, then Disk B, then any\n"
    "other disk. It is written to a temporary file and renamed into place, so an\n"
    "existing OUT.d88 is replaced whole or left as it was; it is never a DUMP.\n"
    "\n"
    "The report says, for each disk, the dumps combined and the sectors each\n"
    "gave, the sectors whose sound copies differ (conflict), those no dump read\n"
    "soundly (unsound) or holds at all (missing), the tracks to read again, and\n"
    "for each of the six files whether d88cut would cut it whole from OUT.d88.\n"
    "\n"
    "  -o OUT.d88  the D88 file to write\n"
    "  --json      write the report as one JSON document (UTF-8)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when OUT.d88 was written, whole or not; 1 for a usage error,\n"
    "a DUMP that cannot be opened or is no D88 file, or an OUT.d88 that cannot be\n"
    "written (then nothing is replaced), and for a read error in a DUMP (OUT.d88\n"
    "is written from what was read) or on standard output.\n");

// A dump as it was given, and its reader.
struct Dump {
  std::string path;
  bool standardInput = false;
  combine::FirstReadError readErrors;
  d88::D88Reader reader{&readErrors};
};

// The temporary file of the output, read back through a file of its own.
class WrittenFile : public d88::RandomAccessFile {
 public:
  explicit WrittenFile(port::AtomicFile& file) : file_(file) {}
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error) override {
    return file_.ReadAt(offset, dest, length, error);
  }
  std::int64_t Size() const override { return file_.Size(); }

 private:
  port::AtomicFile& file_;
};

// What the command line asks for.
struct Request {
  bool json = false;
  std::optional<std::string> output;
  std::vector<std::string> dumps;
};

class Merger {
 public:
  Merger(console::TextOutput& out, console::TextOutput& err)
      : out_(out), err_(err), complainer_(kProgramName, out, err, console::PathStyle::kEscaped) {}

  // The merge of `request`; the exit status.
  int Merge(const Request& request);

 private:
  bool RefuseSameFiles(const Request& request);
  bool OpenDumps();
  void SayStreamProblems();
  std::string WriteErrorWords(const d88::WriteError& error) const;
  void Complain(std::string_view path, const std::string& what) {
    complainer_.Complain(path, "%s", {console::TextOutput::Text(what)});
  }

  console::TextOutput& out_;
  console::TextOutput& err_;
  console::Complainer complainer_;
  std::vector<std::unique_ptr<Dump>> dumps_;
  int status_ = 0;
};

// Whether two paths name the same file: by the system's identity where both
// exist, and by their spelling where either does not.
bool SamePath(const std::string& a, const std::string& b) {
  return port::PathOfNative(a).lexically_normal() == port::PathOfNative(b).lexically_normal();
}

std::optional<port::FileIdentity> IdentityOf(const std::string& path, bool standardInput) {
  return standardInput ? port::IdentityOfStandardInput() : port::IdentityOfPath(path);
}

bool Merger::RefuseSameFiles(const Request& request) {
  bool refused = false;
  std::vector<std::optional<port::FileIdentity>> identities;
  for (const std::string& path : request.dumps) identities.push_back(IdentityOf(path, path == "-"));
  const std::string& output = *request.output;
  const std::optional<port::FileIdentity> outputIdentity = port::IdentityOfPath(output);
  for (std::size_t i = 0; i < request.dumps.size(); ++i) {
    const std::string& dump = request.dumps[i];
    const bool standardInput = dump == "-";
    if ((outputIdentity && identities[i] == outputIdentity) ||
        (!standardInput && SamePath(dump, output))) {
      complainer_.Complain(output,
                           // TRANSLATORS: the output file is one of the dumps, which it
                           // would replace; the dump as given ("-" for standard input).
                           err_.Tr("the output is the dump %s: name another file"),
                           {complainer_.Native(dump)});
      refused = true;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const std::string& earlier = request.dumps[j];
      const bool sameIdentity = identities[i] && identities[i] == identities[j];
      if (sameIdentity || (!standardInput && earlier != "-" && SamePath(dump, earlier))) {
        complainer_.Complain(dump,
                             // TRANSLATORS: a dump given twice, the second time as the dump
                             // named here ("-" for standard input).
                             err_.Tr("the same file as %s: each dump is given once"),
                             {complainer_.Native(earlier)});
        refused = true;
        break;
      }
    }
  }
  return refused;
}

bool Merger::OpenDumps() {
  bool opened = true;
  for (std::unique_ptr<Dump>& dump : dumps_) {
    d88::D88Reader& reader = dump->reader;
    if (!(dump->standardInput ? reader.OpenStandardInput() : reader.Open(dump->path.c_str()))) {
      Complain(dump->path,
               report::FileErrorWords(facts::OpenFailure(reader.GetOpenError()), err_.messages()));
      opened = false;
      continue;
    }
    if (const d88::FormatProblem& problem = reader.GetFormatProblem()) {
      complainer_.Complain(dump->path, err_.Tr("not a D88 file: %s"),
                           {console::TextOutput::Text(
                               report::FormatProblemWords(problem, dump->path, err_.messages()))});
      opened = false;
    }
  }
  return opened;
}

// What of a stream was not read, and images past the reader's reach: said,
// as d88info says them. A copy that failed lost bytes, as a read error does.
void Merger::SayStreamProblems() {
  for (const std::unique_ptr<Dump>& dump : dumps_) {
    const d88::D88Reader& reader = dump->reader;
    facts::FileEnd end;
    end.streamProblem = reader.GetStreamProblem();
    if (const std::optional<facts::FileError> stream = end.StreamError()) {
      Complain(dump->path, report::FileErrorWords(*stream, err_.messages()));
      if (stream->code == facts::FileError::Code::kStreamCopyFailed) status_ = 1;
    }
    if (reader.GetUnreadImagesOffset() >= 0) {
      const facts::FileError past{
          facts::FileError::Code::kImagesPast2GiB, reader.GetUnreadImagesOffset(), {}, {}};
      Complain(dump->path, report::FileErrorWords(past, err_.messages()));
    }
  }
}

std::string Merger::WriteErrorWords(const d88::WriteError& error) const {
  using Code = d88::WriteError::Code;
  const console::Messages& words = err_.messages();
  switch (error.code) {
    case Code::kWriteFailed:
      return console::SystemErrorWords(error.system, words);
    case Code::kFileTooLarge:
    case Code::kImageTooLarge:
      return std::string(words.Tr("the merged disks would not fit the 2 GiB of a D88 file"));
    case Code::kRecordCountOutOfRange:
      return console::Format(
          // TRANSLATORS: a track index; dumps that hold different sector IDs
          // there add up to more than 65535 records.
          words.Tr("track %s of the dumps holds more sector records than a D88 track can"),
          {console::Number(error.track)});
    default:
      break;
  }
  // TRANSLATORS: a code of the D88 writer's, for a report of a fault.
  return console::Format(words.Tr("the D88 writer refused the merged disk (code %s)"),
                         {console::Number(static_cast<std::int64_t>(error.code))});
}

int Merger::Merge(const Request& request) {
  const std::string& output = *request.output;
  if (RefuseSameFiles(request)) return 1;
  {
    std::error_code error;
    if (fs::is_directory(port::PathOfNative(output), error)) {
      Complain(output,
               console::SystemErrorWords(port::SystemErrorFromErrno(EISDIR), err_.messages()));
      return 1;
    }
  }
  for (const std::string& path : request.dumps) {
    dumps_.push_back(std::make_unique<Dump>());
    dumps_.back()->path = path;
    dumps_.back()->standardInput = path == "-";
  }
  if (!OpenDumps()) return 1;

  std::vector<d88::D88Reader*> readers;
  for (const std::unique_ptr<Dump>& dump : dumps_) readers.push_back(&dump->reader);
  const combine::Grouping grouping = combine::GroupImages(readers);
  if (grouping.disks.empty()) {
    Complain(output, std::string(err_.Tr("nothing to write: no dump holds a disk image")));
    SayStreamProblems();
    return 1;
  }

  report::MergeFacts facts;
  facts.output = output;
  facts.dumps = request.dumps;
  port::AtomicFile file;
  d88::SystemError systemError;
  if (!file.Create(output, systemError)) {
    Complain(output, console::SystemErrorWords(systemError, err_.messages()));
    return 1;
  }
  d88::D88Writer writer(file);
  if (const d88::WriteError error = report::MergeDisks(readers, grouping, writer, facts)) {
    Complain(output, WriteErrorWords(error));
    return 1;
  }
  const std::optional<d88::ReadError> readBack =
      report::ExamineMergedFile([&file]() { return std::make_unique<WrittenFile>(file); }, facts);
  if (readBack) {
    const facts::FileError error{
        facts::FileError::Code::kReadError, readBack->offset, readBack->system, {}};
    Complain(output, report::FileErrorWords(error, err_.messages()));
    return 1;
  }
  if (!file.Commit(systemError)) {
    Complain(output, console::SystemErrorWords(systemError, err_.messages()));
    return 1;
  }

  // Written: what of the dumps could not be read counts as missing from
  // them, and the status says so.
  for (const std::unique_ptr<Dump>& dump : dumps_) {
    if (!dump->readErrors.first) continue;
    const d88::ReadError& read = *dump->readErrors.first;
    const facts::FileError error{facts::FileError::Code::kReadError, read.offset, read.system, {}};
    Complain(dump->path, report::FileErrorWords(error, err_.messages()));
    status_ = 1;
  }
  SayStreamProblems();
  if (request.json) {
    report::TextOutputDocument document(out_);
    report::WriteMergeJson(facts, document);
  } else {
    report::WriteMergeText(facts, out_);
  }
  return status_;
}

// "d88merge: " and `problem` (words with an argument of the command line),
// then the usage line: status 1.
int UsageError(console::TextOutput& err, std::string_view problem, std::string_view argument = {}) {
  err.WriteText(std::string(kProgramName) + ": ");
  err.WriteMessage(problem, {console::TextOutput::Escaped(argument)});
  err.WriteText("\n");
  err.WriteText(err.Tr(kUsage));
  err.WriteText(err.Tr("Try 'd88merge --help' for more information.\n"));
  return 1;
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

// The output beside the first dump dropped onto the program: merged.d88 in
// its folder, said on `err`. Nothing, having said why, when that folder
// cannot be known.
std::optional<std::string> OutputBesideFirst(const std::string& first, console::TextOutput& err) {
  std::error_code error;
  const fs::path file = fs::absolute(port::PathOfNative(first), error).lexically_normal();
  if (error) {
    err.WriteText(std::string(kProgramName) + ": ");
    err.WriteMessage(
        err.Tr("cannot write into the folder of %s: %s\n"),
        {console::TextOutput::Escaped(first), console::TextOutput::Text(console::SystemErrorWords(
                                                  port::SystemErrorOf(error), err.messages()))});
    return std::nullopt;
  }
  const std::string output = port::NativeOfPath(file.parent_path() / kExplorerOutputName);
  err.WriteText(std::string(kProgramName) + ": ");
  err.WriteMessage(err.Tr("the merged disk goes into %s\n"),
                   {console::TextOutput::Escaped(output)});
  return output;
}

// How to use the program, for one started from Explorer without a dump.
void ExplorerHelp(console::TextOutput& err) {
  err.WriteText("\n");
  err.WriteText(err.Tr(
      // TRANSLATORS: d88merge.exe started from Explorer without a file.
      // "merged.d88" and the command line are typed as they are.
      "To merge dumps of a disk, select them all in Explorer and drop them onto\n"
      "d88merge.exe. The merged disk, merged.d88, is written into the folder of\n"
      "the first.\n"
      "\n"
      "In a command prompt, name the output file, then the dumps:\n"
      "  d88merge.exe -o merged.d88 dump1.d88 dump2.d88\n"
      "\n"));
}

// The command line read into `request`; the status of a usage error, or of
// --help and --version, which are answered here; nothing to go on with.
std::optional<int> ReadCommandLine(int argc, const char* const* argv, console::TextOutput& out,
                                   console::TextOutput& err, Request& request) {
  bool optionsEnded = false;
  bool standardInput = false;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      if (argument == "-") {
        if (standardInput) return UsageError(err, err.Tr("standard input (-) is given twice"));
        standardInput = true;
      }
      request.dumps.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--json") {
      request.json = true;
    } else if (argument.starts_with("-o")) {
      std::string_view value = argument.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
          return UsageError(err, err.Tr("option '%s' needs a file"), argument);
        }
        value = argv[++i];
      }
      if (request.output) return UsageError(err, err.Tr("more than one output is given"));
      if (value.empty() || value == "-") {
        return UsageError(err, err.Tr("the output must be a file: '%s'"), value);
      }
      request.output = std::string(value);
    } else if (argument == "--help") {
      out.WriteText(out.Tr(kUsage));
      out.WriteText(out.Tr(kHelp));
      return Finish(out, err);
    } else if (argument == "--version") {
      out.WriteNative(std::string(kProgramName) + " " + D88_VERSION + "\n");
      return Finish(out, err);
    } else {
      return UsageError(err, err.Tr("unknown option '%s'"), argument);
    }
  }
  return std::nullopt;
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const console::Launch& launch) {
  console::TextOutput outText(out);
  console::TextOutput errText(err);
  Request request;
  const std::optional<int> answered = ReadCommandLine(argc, argv, outText, errText, request);
  const auto end = [&](int status) {
    if (launch.fromExplorer) {
      std::fflush(out);
      console::WaitForEnter(errText, launch.in);
    }
    return status;
  };
  if (answered) {
    if (launch.fromExplorer && *answered != 0) ExplorerHelp(errText);
    return end(*answered);
  }
  if (request.dumps.empty()) {
    UsageError(errText, errText.Tr("no DUMP is given"));
    if (launch.fromExplorer) ExplorerHelp(errText);
    return end(1);
  }
  if (!request.output && launch.fromExplorer) {
    request.output = OutputBesideFirst(request.dumps.front(), errText);
    if (!request.output) return end(1);
  }
  if (!request.output) return UsageError(errText, errText.Tr("no output is given (-o OUT.d88)"));

  Merger merger(outText, errText);
  const int status = merger.Merge(request);
  std::fflush(err);
  return end(Finish(outText, errText, status));
}

}  // namespace d88merge
