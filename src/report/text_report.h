// What d88info says of files as text: the facts of each file
// (facts/file_facts.h) in the user's language, a line or two per image.

#ifndef D88_REPORT_TEXT_REPORT_H_
#define D88_REPORT_TEXT_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text_output.h"
#include "facts/file_facts.h"

namespace report {

// Renders the facts of files as d88info's text; a sink of the examiner.
class TextReport : public facts::FileSink {
 public:
  // What is shown of each present track, as the examiner walks them
  // (facts::Options::tracks).
  enum class Tracks { kNone, kIds, kMap };

  TextReport(console::TextOutput& out, Tracks tracks);

  // "PATH: N images", or "PATH: not a D88 file: WHY"; nothing for a file
  // that could not be opened.
  void BeginFile(const facts::FileFacts& file) override;
  // One line for the image: its index, offset, size, media type, the
  // format of a file that is no D88 file read as one (raw 2D), write
  // protection, tracks present, a table of 160 tracks, name, whether d88cut
  // recognises it and why not, and a boot sector the image marks bad. For a
  // recognised disk a second line gives each file of its table as NAME
  // GOT/SIZE, GOT being the bytes d88cut would write, and the first sector
  // of its run that is missing, short or marked bad.
  void Image(const facts::ImageFacts& image) override;
  // One line for the track: its sector IDs in stored order; with kMap also
  // its density and what is odd about its records.
  void Track(const facts::TrackFacts& track) override;
  void EndFile(const facts::FileEnd& end) override;
  bool Stopped() const override { return out_.failed(); }

 private:
  void WriteCut(const facts::ImageFacts& image);
  // Writes the line so far once it has grown long: a track of many odd
  // records makes a line of megabytes.
  void FlushLongLine();

  console::TextOutput& out_;
  Tracks tracks_;
  std::vector<std::uint8_t> ids_;
  std::string line_;  // keeps its room from one line to the next
};

}  // namespace report

#endif  // D88_REPORT_TEXT_REPORT_H_
