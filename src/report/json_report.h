// What d88info says of D88 files, as one JSON document for scripts and web
// pages: the same facts as the text report, as codes and numbers, written as
// they are worked out.
//
//   {"version": 1, "files": [
//   {"path": ..., "format": "d88", "problem": null, "images": [
//   {"index": 0, "offset": 0, ..., "cut": [...], "map": [...]}
//   ], "error": null}
//   ]}
//
// A file that is no D88 file has "format": null, why in "problem", and no
// images.
//
// The members and codes are described in doc/d88info.1, and
// doc/d88info.schema.json holds them as a JSON Schema. A change to either is
// a new version.

#ifndef D88_REPORT_JSON_REPORT_H_
#define D88_REPORT_JSON_REPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/cut_catalogue.h"
#include "cut/cut_run.h"
#include "cut/read_errors.h"
#include "d88reader/d88_reader.h"
#include "report/facts.h"
#include "report/json_writer.h"
#include "report/track_map.h"

class JsonReport {
 public:
  // The version of the document's members and codes.
  static constexpr int kVersion = 1;

  JsonReport(report::DocumentOutput& output, const report::Options& options);
  ~JsonReport();
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // {"version": 1, "files": [ ... ]} and a line end. Everything else goes
  // in between.
  void BeginDocument();
  void EndDocument();

  // A whole file, opened by `reader` from `path`: what it is, every image
  // of a D88 file or raw 2D image, and the first read error (of `errors`,
  // the log of the file since before it was opened) or what of a stream was
  // not read.
  void WriteFile(d88::D88Reader& reader, const ReadErrorLog& errors, std::string_view path);
  // A file that could not be opened, and why.
  void WriteUnopened(std::string_view path, const report::FileError& error);

  // The pieces of WriteFile, for a caller that reports between images:
  // BeginFile says what the file is; images go only into a file without a
  // format problem.
  void BeginFile(const d88::D88Reader& reader, std::string_view path);
  void WriteImage(d88::D88Reader& reader, std::int32_t index);
  void EndFile(const std::optional<report::FileError>& error);

  // Hands what is buffered to the output.
  void Flush() { json_.Flush(); }

 private:
  // `reader` null for a file that was not opened.
  void BeginFile(const d88::D88Reader* reader, std::string_view path);
  void WriteFormatProblem(const d88::FormatProblem& problem);
  void WriteStatus(std::int32_t status);
  void WriteCut(d88::D88Reader& reader, const DiskKind& disk);
  void WriteStop(const RunProblem& problem);
  void WriteMap(d88::D88Reader& reader);

  report::JsonWriter json_;
  report::Options options_;
  std::unique_ptr<SectorBuffer> run_;
  report::TrackMap map_;
  bool firstFile_ = true;
  bool firstImage_ = true;
};

// The document for one file that `reader` holds, opened from `path` with
// `errors` logging its read errors: for programs that report a file without
// a command line, such as a web page.
void WriteJsonReport(d88::D88Reader& reader, const ReadErrorLog& errors, std::string_view path,
                     const report::Options& options, report::DocumentOutput& output);

#endif  // D88_REPORT_JSON_REPORT_H_
