// What the text and the JSON report say alike, worked out once: the text
// report words it, the JSON document gives it as codes and numbers.

#ifndef D88_REPORT_FACTS_H_
#define D88_REPORT_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/cut_catalogue.h"
#include "console/messages.h"
#include "cut/cut_run.h"
#include "cut/read_errors.h"
#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"

namespace report {

// The words for people are in English unless `words` are of another
// language; the JSON document has codes and numbers, never words.
const console::Messages& EnglishWords();

// What a report shows besides the images: with `map` (or `ids`) every
// present track of each image.
struct Options {
  bool ids = false;  // the sector IDs of each track (text)
  bool map = false;  // every record of each track, and what is odd about it
};

// "d88", "raw_2d" or "imd".
std::string_view FileFormatCode(d88::FileFormat format);
// Why a file is no D88 file: "empty", "no_header", "disk_size_below_header",
// "bad_write_protect", "bad_track_offset", "disk_size_past_end".
std::string_view FormatProblemCode(d88::FormatProblem::Code code);
// "raw 2D" for a raw 2D image (d88::FileFormatName in `words`), "ImageDisk"
// for an ImageDisk file.
std::string FileFormatWords(d88::FileFormat format,
                            const console::Messages& words = EnglishWords());
// Why a file is no D88 file, with its numbers (d88::FormatProblemText in
// `words`): "the file is empty", "its write-protect byte is 0x3A, neither
// 0x00 nor 0x10". Empty for kNone.
std::string FormatProblemWords(const d88::FormatProblem& problem,
                               const console::Messages& words = EnglishWords());

// "2D", "2DD", "2HD", or the byte as "0xNN".
std::string MediaName(std::int32_t media);
// "2d", "2dd", "2hd" or "other".
std::string_view MediaCode(std::int32_t media);

// The code of a status byte, by its high four bits: "normal", "deleted",
// "id_crc_error", "data_crc_error", "no_address_mark", "no_data_mark", or
// "other_error" for the drive's other complaints.
std::string_view StatusCode(std::uint8_t status);

// Why d88cut passes over an image of the selected disk: its boot sector
// read delivered too few bytes, or none because track 0's sector 1 has
// another size, or nothing in them says which disk it is.
struct NotRecognised {
  enum class Why { kNoBootSector, kShortBootSector, kNoMark, kBootSectorSize };
  Why why;
  // The boot sector's bytes; for kBootSectorSize those of track 0's sector
  // 1 (C 0, H 0, R 1) of another size code, as its record gives them.
  std::int32_t bytes;
};
// Of the selected disk, whose boot sector read (ReadBootSector) gave `boot`
// and recognised nothing. Only when that read found no sector does this
// read more: it walks track 0 for a sector 1 of another size that a read
// of its own ID would find.
NotRecognised NotRecognisedOf(d88::D88Reader& reader, const BootSector& boot);
// "no boot sector", "a boot sector of only N bytes", "the boot sector
// carries neither disk's mark", "track 0 sector 1 is N bytes, not 256".
std::string NotRecognisedText(const NotRecognised& reason,
                              const console::Messages& words = EnglishWords());
// "no_boot_sector", "short_boot_sector", "no_mark", "boot_sector_size".
std::string_view NotRecognisedCode(NotRecognised::Why why);

// Tracks of the selected disk that lead to records.
std::int32_t PresentTracks(const d88::D88Reader& reader);

// The boot sector's status byte when the image marks it bad, else -1.
std::int32_t BadBootStatus(d88::D88Reader& reader, const BootSector& boot);

// "track 45 sector 14 missing", "track 20 sector 1: 100 of 256 bytes",
// "track 23 sector 5: data CRC error", "track 23 sector 9: read error"; a
// short sector that is also marked bad has both: "track 20 sector 1: 100 of
// 256 bytes, data CRC error".
std::string RunProblemText(const RunProblem& problem,
                           const console::Messages& words = EnglishWords());
// "missing", "short", "bad", "read_error".
std::string_view RunProblemCode(RunProblem::Why why);

// What of a file could not be opened or read.
struct FileError {
  enum class Code { kCannotOpen, kReadError, kStreamCopyFailed, kStreamPastLimit, kImagesPast2GiB };
  Code code;
  // cannot_open: none; read_error: where the first one met the file;
  // stream_copy_failed: none; stream_past_limit: the limit in bytes;
  // images_past_2gib: where the first image the reader cannot reach starts.
  std::optional<std::int64_t> offset;
  // cannot_open and read_error: the system's words; stream_copy_failed:
  // the whole line for people; stream_past_limit: none.
  std::optional<std::string> reason;
};
// Why the reader's last Open failed.
FileError OpenFailure(const d88::D88Reader& reader);
// What of the reader's open file could not be read: the first read error
// that `errors`, the log of the file since it was opened, was told of, else
// what of a stream was left unread, else the images past the reader's
// reach; nullopt when nothing.
std::optional<FileError> FileProblem(const ReadErrorLog& errors, const d88::D88Reader& reader);
// "cannot_open", "read_error", "stream_copy_failed", "stream_past_limit",
// "images_past_2gib".
std::string_view FileErrorCode(FileError::Code code);

enum class Density { kMfm, kFm, kMixed };
// Of records of which `fm` of `count` are FM.
Density DensityOf(std::int32_t fm, std::int32_t count);
// "MFM", "FM" or "mixed".
std::string_view DensityName(Density density, const console::Messages& words = EnglishWords());
// "mfm", "fm" or "mixed".
std::string_view DensityCode(Density density);

}  // namespace report

#endif  // D88_REPORT_FACTS_H_
