// What d88info says of files, as one JSON document for scripts and web
// pages: the facts of each file (facts/file_facts.h) as codes and numbers,
// written as they are worked out.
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
#include <optional>
#include <string_view>
#include <vector>

#include "d88reader/d88_reader.h"
#include "facts/file_facts.h"
#include "report/json_writer.h"

namespace report {

// Renders the facts of files into one document; a sink of the examiner.
class JsonReport : public facts::FileSink {
 public:
  // The version of the document's members and codes.
  static constexpr int kVersion = 1;

  // `map`: each image's every present track, as the examiner walks them
  // (facts::Options::tracks).
  JsonReport(DocumentOutput& output, bool map);

  // {"version": 1, "files": [ ... ]} and a line end. Every file goes in
  // between.
  void BeginDocument();
  void EndDocument();

  void BeginFile(const facts::FileFacts& file) override;
  void Image(const facts::ImageFacts& image) override;
  void Track(const facts::TrackFacts& track) override;
  void EndImage(const facts::ImageFacts& image,
                const std::optional<d88::ReadError>& lastReadError) override;
  void EndFile(const facts::FileEnd& end) override;

  // Hands what is buffered to the output.
  void Flush() { json_.Flush(); }

 private:
  void WriteFormatProblem(const d88::FormatProblem& problem);
  void WriteStatus(std::int32_t status);
  void WriteStop(const catalogue::RunProblem& problem);
  void WriteFileError(const std::optional<facts::FileError>& error);
  void WriteOutputs(const std::vector<facts::OutputFacts>& outputs);

  JsonWriter json_;
  bool map_;
  bool mapOpen_ = false;
};

// The document for one file: for programs that report a file without a
// command line, such as a web page.
void WriteJsonReport(facts::Source source, DocumentOutput& output);

}  // namespace report

#endif  // D88_REPORT_JSON_REPORT_H_
