// What the page's worker calls: the report of one file the page was given,
// and d88cut's run over it in the page's language, with its lines and files
// kept in memory and handed to the worker's script (Module.result); and
// d88merge's merge of several dumps into one D88 file in memory, with its
// JSON document.
//
// The worker holds each file under a key of its own (port/file_web.cc), and
// gives its name apart: a name, of a zip's entry say, may hold anything, and
// only people read it, in the reports and in d88cut's lines.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combine/combine.h"
#include "cutter/cut_images.h"
#include "cutter/output_files.h"
#include "d88reader/d88_reader.h"
#include "d88reader/d88_writer.h"
#include "d88reader/memory_file.h"
#include "facts/file_facts.h"
#include "port/platform_file.h"
#include "report/json_report.h"
#include "report/json_writer.h"
#include "report/merge_report.h"

namespace {

// The bodies of EM_JS are JavaScript, which clang-format takes for C++.
// clang-format off

EM_JS(void, PutReport, (const char* json, int length), {
  Module.result.report = UTF8ToString(json, length);
});

// d88cut's lines in `language`, as UTF-8.
EM_JS(void, PutLines, (const char* language, const char* text, int length), {
  Module.result.lines[UTF8ToString(language)] = UTF8ToString(text, length);
});

EM_JS(void, PutFile, (const char* name, const std::uint8_t* bytes, int length), {
  Module.result.files.push({ name: UTF8ToString(name), bytes: HEAPU8.slice(bytes, bytes + length) });
});

// The merged D88 file.
EM_JS(void, PutMerged, (const std::uint8_t* bytes, int length), {
  Module.result.merged = HEAPU8.slice(bytes, bytes + length);
});

// Why the dumps could not be merged: a code for the page's words, and the
// dump or the track it concerns (-1: none).
EM_JS(void, PutMergeFailure, (const char* code, int dump, int track), {
  Module.result.failure = { code: UTF8ToString(code), dump, track };
});

// Dump `dump` could not be read past `offset`: what lies past it counts as
// missing from it.
EM_JS(void, PutDumpStop, (int dump, double offset), {
  Module.result.stops.push({ dump, offset });
});

// clang-format on

// The files of a run whose lines alone are wanted.
class DiscardedFiles final : public cutter::OutputFiles {
 public:
  bool Write(std::string_view /*name*/, const std::uint8_t* /*data*/, std::size_t /*size*/,
             d88::SystemError& /*error*/) override {
    return true;
  }
};

// The page's file `key`, named `name`.
facts::Source PageFile(const char* key, const char* name) {
  port::OpenedPath opened;
  d88::SystemError error;
  // The worker gives no key it does not hold; if it did, the report would
  // say that the key cannot be opened.
  if (!port::OpenPath(key, opened, error) || !opened.file) return facts::Source::Path(key);
  return facts::Source::File(name, std::move(opened.file));
}

// d88cut's words in `language` ("ja", else English) and its text in UTF-8,
// which the page decodes, whatever languages the browser gives the worker:
// the locale's name says both (console/text_output.h, console/messages.h),
// and nothing needs the locale installed.
void UseLanguage(std::string_view language) {
  setenv("LC_ALL", language == "ja" ? "ja_JP.UTF-8" : "en_US.UTF-8", 1);
  unsetenv("LANGUAGE");
}

// Runs d88cut over the page's file into `files`, and hands on its lines:
// standard output and standard error as one stream, in the order d88cut
// prints them. Returns d88cut's exit status.
int Cut(const char* key, const char* name, const char* language, cutter::OutputFiles& files) {
  UseLanguage(language);
  char* lines = nullptr;
  std::size_t linesSize = 0;
  std::FILE* stream = open_memstream(&lines, &linesSize);
  if (stream == nullptr) return 1;
  const int status = cutter::CutImages(PageFile(key, name), stream, stream, files);
  std::fclose(stream);
  PutLines(language, lines, static_cast<int>(linesSize));
  std::free(lines);
  return status;
}

// A dump of a merge: the page's file of `key`, named `name`.
struct Dump {
  std::string key;
  std::string name;
  combine::FirstReadError readErrors;
  d88::D88Reader reader{&readErrors};
};

// The dumps of the next merge, in the order the worker gives them.
std::vector<std::unique_ptr<Dump>>& GivenDumps() {
  static std::vector<std::unique_ptr<Dump>> dumps;
  return dumps;
}

// The merged file as the writer left it, read back for the report.
class WrittenBytes final : public d88::RandomAccessFile {
 public:
  explicit WrittenBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& /*error*/) override {
    const std::int64_t size = Size();
    if (offset < 0 || offset >= size || length <= 0) return 0;
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(length, size - offset));
    std::memcpy(dest, bytes_.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// The page's code for what the writer refused, or failed at, of the merged
// disks.
const char* WriteFailureCode(const d88::WriteError& error) {
  using Code = d88::WriteError::Code;
  switch (error.code) {
    case Code::kWriteFailed:
      return "write_failed";  // memory ran out
    case Code::kFileTooLarge:
    case Code::kImageTooLarge:
      return "too_large";
    case Code::kRecordCountOutOfRange:
      return "too_many_records";
    default:
      return "refused";
  }
}

}  // namespace

// Adds the page's file `key` (see port/file_web.cc), named `name`, to the
// dumps of the next merge (MergeDumps).
extern "C" EMSCRIPTEN_KEEPALIVE void AddMergeDump(const char* key, const char* name) {
  auto dump = std::make_unique<Dump>();
  dump->key = key;
  dump->name = name;
  GivenDumps().push_back(std::move(dump));
}

// Merges the dumps added since the last merge as d88merge merges them into
// one D88 file named `output`, kept in memory: hands on the file and
// d88merge's JSON document of the merge, and of each dump whose reading
// stopped short, where. Returns 0 when the file was made from every byte of
// the dumps, 1 when it was made but a dump could not be read whole, and 2
// when it could not be made (the failure's code is handed on); the dumps are
// forgotten either way.
extern "C" EMSCRIPTEN_KEEPALIVE int MergeDumps(const char* output) {
  const std::vector<std::unique_ptr<Dump>> dumps = std::exchange(GivenDumps(), {});
  std::vector<d88::D88Reader*> readers;
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    d88::D88Reader& reader = dumps[i]->reader;
    // The page gives only files it has read as disk images: one that now
    // opens as none went away or changed since.
    if (!reader.Open(dumps[i]->key.c_str()) || reader.GetFormatProblem()) {
      PutMergeFailure("cannot_open", static_cast<int>(i), -1);
      return 2;
    }
    readers.push_back(&reader);
  }
  const combine::Grouping grouping = combine::GroupImages(readers);
  if (grouping.disks.empty()) {
    PutMergeFailure("no_disk", -1, -1);
    return 2;
  }

  report::MergeFacts facts;
  facts.output = output;
  for (const std::unique_ptr<Dump>& dump : dumps) facts.dumps.push_back(dump->name);
  d88::MemoryOutput file;
  d88::D88Writer writer(file);
  if (const d88::WriteError error = report::MergeDisks(readers, grouping, writer, facts)) {
    PutMergeFailure(WriteFailureCode(error), -1, error.track);
    return 2;
  }
  // Bytes in memory: reading them back cannot fail.
  report::ExamineMergedFile([&file]() { return std::make_unique<WrittenBytes>(file.Bytes()); },
                            facts);

  std::string document;
  report::FunctionOutput json([&document](std::string_view text) { document += text; });
  report::WriteMergeJson(facts, json);
  PutReport(document.data(), static_cast<int>(document.size()));
  PutMerged(file.Bytes().data(), static_cast<int>(file.Bytes().size()));
  int status = 0;
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    if (const std::optional<d88::ReadError>& error = dumps[i]->readErrors.first) {
      PutDumpStop(static_cast<int>(i), static_cast<double>(error->offset));
      status = 1;
    }
  }
  return status;
}

// Reports and cuts the page's file `key` (see port/file_web.cc), named
// `name`, with d88cut's lines in `language`; returns d88cut's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int ExamineFile(const char* key, const char* name,
                                                const char* language) {
  std::string report;
  report::FunctionOutput output([&report](std::string_view text) { report += text; });
  report::WriteJsonReport(PageFile(key, name), output);
  PutReport(report.data(), static_cast<int>(report.size()));

  cutter::MemoryFiles files;
  const int status = Cut(key, name, language, files);
  for (const cutter::MemoryFiles::File& file : files.files()) {
    PutFile(file.name.c_str(), file.bytes.data(), static_cast<int>(file.bytes.size()));
  }
  return status;
}

// d88cut's lines alone over the page's file `key`, in `language`: the
// page keeps them in each of its languages, to show them in whichever the
// person switches to.
extern "C" EMSCRIPTEN_KEEPALIVE void CutLines(const char* key, const char* name,
                                              const char* language) {
  DiscardedFiles files;
  Cut(key, name, language, files);
}
