// What d88info says of the images of one D88 file, as text.

#ifndef D88_REPORT_IMAGE_REPORT_H_
#define D88_REPORT_IMAGE_REPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "console/text_output.h"
#include "cut/cut_run.h"
#include "d88reader/d88_reader.h"
#include "d88reader/track_records.h"
#include "report/facts.h"
#include "report/track_map.h"

// Reports images of an open reader, each by the catalogue d88cut cuts by.
// Holds the buffers the reads land in, so that nothing is allocated per
// image.
class ImageReport {
 public:
  ImageReport();

  // One line for image `index`: its offset, size, media type, the format
  // of a file that is no D88 file read as one (raw 2D), write protection,
  // tracks present, a table of 160 tracks, name, whether d88cut
  // recognises it and why not, and a boot sector the image marks bad. For a
  // recognised disk a second line gives each file of its table as NAME
  // GOT/SIZE, GOT being the bytes d88cut would write, and the first sector
  // of its run that is missing, short or marked bad. With options.ids, one
  // line per present track lists its sector IDs in stored order; with
  // options.map instead, the line also gives the track's density and what
  // is odd about its records.
  void Write(d88::D88Reader& reader, std::int32_t index, const report::Options& options,
             console::TextOutput& out);

 private:
  void WriteCut(d88::D88Reader& reader, const DiskKind& disk, console::TextOutput& out);
  void WriteIds(d88::D88Reader& reader, console::TextOutput& out);
  void WriteMap(d88::D88Reader& reader, console::TextOutput& out);
  // Writes the line so far once it has grown long: a track of many odd
  // records makes a line of megabytes.
  void FlushLongLine(console::TextOutput& out);

  std::unique_ptr<SectorBuffer> run_;
  std::vector<std::uint8_t> ids_;
  report::TrackMap map_;
  std::string line_;  // keeps its room from one line to the next
};

#endif  // D88_REPORT_IMAGE_REPORT_H_
