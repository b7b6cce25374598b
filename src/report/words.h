// The facts of a file (facts/file_facts.h) as people and scripts read them:
// words in the user's language for the text a person reads, and fixed
// codes for the JSON document, which never changes with the locale.

#ifndef D88_REPORT_WORDS_H_
#define D88_REPORT_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/cut_run.h"
#include "console/messages.h"
#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"
#include "facts/file_facts.h"
#include "facts/track_map.h"

namespace report {

// The words for people are in English unless `words` are of another
// language.
const console::Messages& EnglishWords();

// "d88", "raw_2d" or "imd".
std::string_view FileFormatCode(d88::FileFormat format);
// Why a file is no D88 file: "empty", "no_header", "archive",
// "disk_size_below_header", "disk_size_past_reach", "bad_write_protect",
// "bad_track_offset".
std::string_view FormatProblemCode(d88::FormatProblem::Code code);
// "zip", "lzh", "cab", "7z", "rar"; "" for none.
std::string_view ArchiveCode(d88::Archive archive);
// "D88", or "raw 2D" for a raw 2D image.
std::string FileFormatWords(d88::FileFormat format,
                            const console::Messages& words = EnglishWords());
// Why the file named `name` is no D88 file, in words a person can act on:
// "the file is empty", "it is a zip archive: unpack it first", for a name
// that ends in .2d "a raw 2D image is 327680 bytes, and this file is
// 300000", else "it does not start with the header of a D88 disk image"
// (what is wrong with the header, the JSON says). Empty for kNone.
std::string FormatProblemWords(const d88::FormatProblem& problem, std::string_view name,
                               const console::Messages& words = EnglishWords());

// "2D", "2DD", "2HD", or the byte as "0xNN".
std::string MediaName(std::int32_t media);
// "2d", "2dd", "2hd" or "other".
std::string_view MediaCode(std::int32_t media);

// The code of a status byte, by its high four bits: "normal", "deleted",
// "id_crc_error", "data_crc_error", "no_address_mark", "no_data_mark", or
// "other_error" for the drive's other complaints.
std::string_view StatusCode(std::uint8_t status);
// What a bad status byte says: "data CRC error", or "status 0xNN" for a
// value without a name of its own.
std::string StatusWords(std::uint8_t status, const console::Messages& words = EnglishWords());

// "no boot sector", "a boot sector of only N bytes", "the boot sector
// carries neither disk's mark", "track 0 sector 1 is N bytes, not 256".
std::string NotRecognisedText(const facts::NotRecognised& reason,
                              const console::Messages& words = EnglishWords());
// "no_boot_sector", "short_boot_sector", "no_mark", "boot_sector_size".
std::string_view NotRecognisedCode(facts::NotRecognised::Why why);

// "track 45 sector 14 missing", "track 20 sector 1: 100 of 256 bytes",
// "track 23 sector 5: data CRC error", "track 23 sector 5: not read by the
// dumping tool" (filler), "track 23 sector 9: read error"; a
// short sector that is also marked bad has both: "track 20 sector 1: 100 of
// 256 bytes, data CRC error".
std::string RunProblemText(const catalogue::RunProblem& problem,
                           const console::Messages& words = EnglishWords());
// "missing", "short", "bad", "filler", "read_error".
std::string_view RunProblemCode(catalogue::RunProblem::Why why);

// What of a file could not be opened or read: the system's words for
// cannot_open; "read error at offset N: REASON"; "cannot create a temporary
// file in DIR: REASON"; "cannot copy the stream to a temporary file:
// REASON"; "only the first 256 MiB of a stream are read"; "images past 2
// GiB into the file are not read".
std::string FileErrorWords(const facts::FileError& error,
                           const console::Messages& words = EnglishWords());
// "cannot_open", "read_error", "stream_copy_failed", "stream_past_limit",
// "images_past_2gib". A temporary copy that could not be made is
// "stream_copy_failed" too.
std::string_view FileErrorCode(facts::FileError::Code code);

// What of an ImageDisk file is not shown, and why: "the file is cut short
// at byte N, in the track of cylinder C head H", "the track record at byte N
// has an unknown mode, 0xVV", ... Empty for kNone.
std::string ImageDiskWords(const d88::ImageDiskProblem& problem,
                           const console::Messages& words = EnglishWords());
// "cut_short", "read_error", "bad_mode", "bad_size_code", "bad_record_type",
// "track_past_table", "repeated_track", "past_offset_range".
std::string_view ImageDiskCode(d88::ImageDiskProblem::Code code);

// "MFM", "FM" or "mixed".
std::string_view DensityName(facts::Density density,
                             const console::Messages& words = EnglishWords());
// "mfm", "fm" or "mixed".
std::string_view DensityCode(facts::Density density);

// "bad_status", "filler", "deleted", "id_not_track", "duplicate_id",
// "short_data", "count_mismatch".
std::string_view OddCode(facts::Odd odd);

}  // namespace report

#endif  // D88_REPORT_WORDS_H_
