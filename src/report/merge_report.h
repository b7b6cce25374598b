// What d88merge says of a merge: what each disk's dumps gave, what still
// lacks, and what d88cut would cut from the merged D88 file, worked out
// once (MergeFacts) and rendered as text in the user's language or as one
// JSON document for scripts and web pages.
//
// The JSON document's members and codes are described in doc/d88merge.1,
// and doc/d88merge.schema.json holds them as a JSON Schema. A change to
// either is a new version.

#ifndef D88_REPORT_MERGE_REPORT_H_
#define D88_REPORT_MERGE_REPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combine/combine.h"
#include "console/text_output.h"
#include "d88reader/d88_reader.h"
#include "facts/file_facts.h"
#include "report/json_writer.h"

namespace report {

// A sector of the runs of a disk's files that no dump holds, so that the
// merged disk lacks it.
struct MissingSector {
  std::int32_t track = 0;
  std::int32_t c = 0;
  std::int32_t h = 0;
  std::int32_t r = 0;
  std::int32_t n = 0;
  std::vector<std::string_view> files;  // the files whose runs read it
};

// One disk of the merged file, its image at the same index.
struct MergedDisk {
  combine::DiskMerge merge;
  std::vector<MissingSector> missing;
  // The tracks to read again, as cylinder and head: those that hold an
  // unsound sector (the merge's) or a missing one, in order.
  std::vector<std::pair<std::int32_t, std::int32_t>> reread;
  // What d88cut writes of each file of the disk's table, in table order,
  // from the merged file; empty for a disk that is not of the set.
  std::vector<facts::OutputFacts> files;
};

struct MergeFacts {
  std::string output;              // the merged file's path as given
  std::vector<std::string> dumps;  // each dump's path as given, "-" for standard input
  std::vector<MergedDisk> disks;   // in the order of the merged file's images
  std::vector<combine::ImageRef> passedOver;
  // Whether d88cut writes all six files whole from the merged file.
  bool whole = false;
};

// Merges each disk of `grouping` (GroupImages of `dumps`) into `writer`, an
// image each, and finishes the file; the merges go to `facts.disks` and the
// images passed over to `facts.passedOver`. Returns the writer's refusal or
// failure, if any, after which the file is not to be used.
d88::WriteError MergeDisks(std::span<d88::D88Reader* const> dumps,
                           const combine::Grouping& grouping, d88::D88Writer& writer,
                           MergeFacts& facts);

// Opens the merged file for reading, once for each look at it.
using OpenMergedFile = std::function<std::unique_ptr<d88::RandomAccessFile>()>;

// Fills in what the merged file holds of the six files, from the file
// itself: for each disk, what d88cut writes of each of its files (as it
// would, by facts::Examiner), the sectors of their runs the disk lacks, and
// the tracks to read again; and whether all six are whole. `facts.disks`
// holds each disk's merge, in the order of the file's images. Returns the
// first read error met, if any.
std::optional<d88::ReadError> ExamineMergedFile(const OpenMergedFile& open, MergeFacts& facts);

// The report as text, in the words of `out`:
//
//   merged.d88: 1 image
//   Disk A: 2 dumps combined, 800 sectors
//     dump 1: dump1.d88 #0: gave 799 sectors
//     dump 2: dump2.2d #0: gave 1 sector
//     conflict: track 23 sector 5: dumps 2 / 1
//     unsound: track 24 sector 2 (MAIN): no data mark
//     missing: track 14 sector 6 (OP)
//     read again: cylinder 7 head 0, cylinder 12 head 0
//     DRIVER whole  MAIN not whole  OP not whole  ED whole
//   passed over: other.d88 #1
//   2 of the six files whole
void WriteMergeText(const MergeFacts& facts, console::TextOutput& out);

// The report as one JSON document and a line end:
//
//   {"version": 1, "output": "merged.d88", "disks": [
//   {"disk": "A", "dumps": [{"path": "dump1.d88", "image": 0, "sectors": 799}, ...],
//    "sectors": 800, "conflicts": [...], "unsound": [...], "missing": [...],
//    "reread": [...], "files": [...]}
//   ], "passed_over": [], "whole": false}
void WriteMergeJson(const MergeFacts& facts, DocumentOutput& output);

// The version of the JSON document's members and codes.
inline constexpr int kMergeJsonVersion = 1;

}  // namespace report

#endif  // D88_REPORT_MERGE_REPORT_H_
