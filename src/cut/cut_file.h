// Cutting the files of a catalogue table out of the selected disk.

#ifndef D88_CUTTER_CUT_FILE_H_
#define D88_CUTTER_CUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "catalogue/cut_catalogue.h"
#include "cut/cut_run.h"
#include "console/text_output.h"
#include "cut/output_files.h"
#include "d88reader/d88_reader.h"

// What one d88cut run cuts with: the reader of its image file (named by
// `path`, as given), the buffer every sector read lands in (it keeps its
// bytes from one read to the next; only those a read reports as delivered
// are ever used), where its lines go, and where its files go.
struct CutContext {
  d88::D88Reader& reader;
  SectorBuffer& buffer;
  std::FILE* out;
  console::TextOutput& err;
  const char* path = "";
  std::int32_t readErrorsReported = 0;
  OutputFiles& files = CurrentDirectory();

  // "d88cut: PATH: what" on standard error, after what standard output holds.
  void Complain(const std::string& what);
  // One line for each read error of the reader not reported yet: "d88cut:
  // PATH: read error at offset N: REASON". True if there was one.
  bool ReportReadErrors();
};

// Reads the entry's run of the selected disk and writes its `size` bytes
// past `offset` to the file `name` in run.files (created or replaced whole),
// announced by "cutting ... NAME" on `out`.
//
// - Nothing delivered: false; nothing printed, no file.
// - Fewer bytes delivered than asked for: the file gets only the bytes that
//   arrived past `offset`, a warning goes to `err`, and the result is false.
// - A read error met the run: the file is not written (an existing one stays
//   as it was), the error gets its line, and the result is false.
// - The file cannot be written: a line with the system's reason goes to
//   `err`, an existing file is left as it was, and the result is false.
// - A request that does not fit the sector buffer, or an empty name: false,
//   nothing read or printed.
bool CutFile(CutContext& run, const CutEntry& entry);

// Cuts every entry of `table`, in order; a failed entry does not stop the
// table.
void CutTable(CutContext& run, std::span<const CutEntry> table);

#endif  // D88_CUTTER_CUT_FILE_H_
