// What the page's worker calls: the report of one file the page was given,
// and d88cut's run over it in the page's language, with its lines and files
// kept in memory and handed to the worker's script (Module.result).
//
// The worker holds the file under a key of its own (port/file_web.cc), and
// gives its name apart: a name, of a zip's entry say, may hold anything, and
// only people read it, in the report and in d88cut's lines.

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "cutter/cut_images.h"
#include "cutter/output_files.h"
#include "facts/file_facts.h"
#include "port/platform_file.h"
#include "report/json_report.h"
#include "report/json_writer.h"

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

}  // namespace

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
