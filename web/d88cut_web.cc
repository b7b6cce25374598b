// What the page's worker calls: the report of one file the page was given,
// and d88cut's run over it, with its lines and files kept in memory and
// handed to the worker's script (Module.result).

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cutter/cut_images.h"
#include "cutter/output_files.h"
#include "facts/file_facts.h"
#include "report/json_report.h"
#include "report/json_writer.h"

namespace {

EM_JS(void, PutReport, (const char* json, int length),
      { Module.result.report = UTF8ToString(json, length); });

// d88cut's lines as it writes them: Shift_JIS bytes.
EM_JS(void, PutLines, (const char* bytes, int length),
      { Module.result.lines = HEAPU8.slice(bytes, bytes + length); });

EM_JS(void, PutFile, (const char* name, const std::uint8_t* bytes, int length), {
  Module.result.files.push(
      {name : UTF8ToString(name), bytes : HEAPU8.slice(bytes, bytes + length)});
});

// d88info's JSON document for the file `name`.
std::string JsonDocument(const char* name) {
  std::string document;
  report::FunctionOutput output([&document](std::string_view text) { document += text; });
  report::WriteJsonReport(facts::Source::Path(name), output);
  return document;
}

}  // namespace

// Reports and cuts the page's file `name` (see reader/file_web.cc); returns
// d88cut's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int ExamineFile(const char* name) {
  const std::string report = JsonDocument(name);
  PutReport(report.data(), static_cast<int>(report.size()));

  // Standard output and standard error as one stream: the lines in the
  // order d88cut prints them, in the C locale's bytes, which the page
  // decodes. The environment a worker is given names the browser's language
  // with UTF-8, which the lines would follow.
  setenv("LC_ALL", "C", 1);
  char* lines = nullptr;
  std::size_t linesSize = 0;
  std::FILE* stream = open_memstream(&lines, &linesSize);
  if (stream == nullptr) return 1;
  cutter::MemoryFiles files;
  const int status = cutter::CutImages(facts::Source::Path(name), stream, stream, files);
  std::fclose(stream);
  PutLines(lines, static_cast<int>(linesSize));
  std::free(lines);
  for (const cutter::MemoryFiles::File& file : files.files()) {
    PutFile(file.name.c_str(), file.bytes.data(), static_cast<int>(file.bytes.size()));
  }
  return status;
}
