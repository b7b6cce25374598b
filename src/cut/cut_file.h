// Cutting the files of a catalogue table out of the selected disk.

#ifndef D88_CUTTER_CUT_FILE_H_
#define D88_CUTTER_CUT_FILE_H_

#include <cstdint>
#include <span>
#include <string>

#include "catalogue/cut_catalogue.h"
#include "console/complainer.h"
#include "console/text_output.h"
#include "cut/cut_run.h"
#include "cut/output_files.h"
#include "cut/read_errors.h"
#include "d88reader/d88_reader.h"

// What one d88cut run cuts with: the reader of its image file (named by
// `path`, as given) and the log of its read errors, the buffer every sector
// read lands in (it keeps its bytes from one read to the next; only those a
// read reports as delivered are ever used), where its lines go, and where
// its files go.
struct CutContext {
  d88::D88Reader& reader;
  ReadErrorLog& errors;
  SectorBuffer& buffer;
  console::TextOutput& out;
  console::TextOutput& err;
  const char* path;
  OutputFiles& files = CurrentDirectory();

  // "d88cut: PATH: what" lines (console::Complainer).
  console::Complainer Complainer() const {
    return console::Complainer("d88cut", out, err, console::PathStyle::kEchoed);
  }
};

// Reads the entry's run of the selected disk and writes its `size` bytes
// past `offset` to the file `name` in run.files (created or replaced whole),
// announced by "cutting ... NAME" on `out`.
//
// - Nothing delivered: false; nothing printed, no file.
// - Fewer bytes delivered than asked for: the file gets only the bytes that
//   arrived past `offset`, a warning goes to `err`, and the result is false.
// - A read error met the run: the file is not written (an existing one stays
//   as it was), a line names the error (ReportReadErrors), and the result is
//   false.
// - The file cannot be written: a line with the system's reason goes to
//   `err`, an existing file is left as it was, and the result is false.
// - A request that does not fit the sector buffer, or an empty name: false,
//   nothing read or printed.
bool CutFile(const CutContext& run, const CutEntry& entry);

// Cuts every entry of `table`, in order; a failed entry does not stop the
// table.
void CutTable(const CutContext& run, std::span<const CutEntry> table);

#endif  // D88_CUTTER_CUT_FILE_H_
