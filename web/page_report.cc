/*
 * Builds the JSON report of one D88 file for the page as a single string. PageReportJson opens the
 * file, and for each disk image AppendImage selects it, writes its header facts and the boot
 * sector's verdict, and runs each cut-table entry through CutRun. All images share one sector
 * buffer. Text goes through AppendString, which escapes it and replaces invalid UTF-8. The CP932
 * disk name is converted by NameAsUtf8 and also given raw as hex. A read error is reported once,
 * after all images.
 */
#include "web/page_report.h"

#include <iconv.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/cut_catalogue.h"
#include "reader/d88_format.h"
#include "reader/d88_reader.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Three media codes have names. Any other shows its low byte in hex; for example, 0x30 gives
// "0x30".
std::string MediaName(std::int32_t media) {
  switch (media) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, media & 0xFF);
  return text;
}

// `text` as a JSON string; bytes of it that are not UTF-8 become U+FFFD.
void AppendString(std::string& json, std::string_view text) {
  json += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
      ++i;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
      ++i;
    } else if (byte < 0x80) {
      json += static_cast<char>(byte);
      ++i;
    } else {
      // A well-formed sequence of 2..4 bytes (no overlongs, surrogates or
      // values past U+10FFFF), or one byte replaced.
      std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                           : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
      bool sound = length > 0 && i + length <= text.size();
      for (std::size_t k = 1; sound && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // Narrows the second byte's range after four leads: after 0xE0 and 0xF0 to refuse overlong
        // forms, after 0xED to refuse surrogates, and after 0xF4 to stay at or below U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (k == 1 && byte == 0xE0) low = 0xA0;
        if (k == 1 && byte == 0xED) high = 0x9F;
        if (k == 1 && byte == 0xF0) low = 0x90;
        if (k == 1 && byte == 0xF4) high = 0x8F;
        sound = next >= low && next <= high;
      }
      if (sound) {
        json.append(text.substr(i, length));
        i += length;
      } else {
        // Replaces one byte and resumes at the next. So ED A0 80 yields three U+FFFD: A0 fails the
        // range check after ED, and A0 and 80 cannot lead a sequence.
        json += kReplacement;
        ++i;
      }
    }
  }
  json += '"';
}

// A disk name in CP932 as UTF-8; a byte that does not convert becomes U+FFFD.
std::string NameAsUtf8(std::string_view name) {
  std::string text;
  iconv_t converter = iconv_open("UTF-8", "CP932");
  // Falls back to Shift_JIS when no CP932 converter opens. If neither opens, every byte from 0x80
  // up becomes U+FFFD.
  if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "SHIFT_JIS");
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // ASCII bytes are copied without going through iconv.
    if (byte < 0x80) {
      text += static_cast<char>(byte);
      ++i;
      continue;
    }
    bool converted = false;
    if (converter != reinterpret_cast<iconv_t>(-1)) {
      // One character: a single byte, else a pair.
      for (std::size_t length = 1; length <= 2 && !converted && i + length <= name.size(); ++length) {
        char in[2];
        std::memcpy(in, name.data() + i, length);
        char out[8];
        char* inPointer = in;
        char* outPointer = out;
        std::size_t inLeft = length, outLeft = sizeof out;
        // Resets the converter's shift state, so that a failed earlier try leaves nothing behind.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // iconv reports an incomplete lead byte as a failure, so a double-byte character fails the
        // one-byte try and succeeds as a pair.
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1) &&
            inLeft == 0) {
          text.append(out, outPointer);
          i += length;
          converted = true;
        }
      }
    }
    if (!converted) {
      text += kReplacement;
      ++i;
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return text;
}

// Writes two lowercase hex digits per byte; for example, 0x8A becomes "8a".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

void AppendImage(std::string& json, D88Reader& reader, std::int32_t index,
                 std::span<std::uint8_t, kSectorBufferSize> buffer) {
  json += "{\"index\": " + std::to_string(index);
  // When the header cannot be read, the entry holds only the index and an error.
  if (!reader.SelectDisk(index)) {
    json += ", \"error\": \"header cannot be read\"}";
    return;
  }
  reader.SetSectorRange(kFirstSector, kLastSector);
  std::int32_t tracks = 0;
  // Counts the tracks present among kTrackCount slots. table_entries reports the slot count
  // itself.
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) tracks += reader.HasTrack(track) ? 1 : 0;
  const std::string_view name(reader.GetDiskName());
  json += ", \"offset\": " + std::to_string(reader.GetDiskStart()) +
          ", \"size\": " + std::to_string(reader.GetDiskSize()) + ", \"media\": ";
  AppendString(json, MediaName(reader.GetMediaType()));
  json += std::string(", \"write_protected\": ") + (reader.GetWriteProtect() != 0 ? "true" : "false");
  json += ", \"name\": ";
  AppendString(json, NameAsUtf8(name));
  json += ", \"name_bytes\": \"" + Hex(name) + "\", \"tracks\": " + std::to_string(tracks) +
          ", \"table_entries\": " + std::to_string(d88::kTrackCount);

  const BootSector boot = ReadBootSector(reader, buffer);
  if (boot.disk != nullptr) {
    json += ", \"disk\": \"";
    // Only the last character of the matched disk's label goes into "disk".
    json += boot.disk->label.substr(boot.disk->label.size() - 1);
    json += "\", \"reason\": null";
  } else {
    json += ", \"disk\": null, \"reason\": ";
    // The reason tells apart no boot sector, a partial one, and a full one without a recognised
    // mark.
    if (boot.delivered == 0) {
      json += "\"no boot sector\"";
    } else if (boot.delivered < kSectorBytes) {
      json += "\"a boot sector of only " + std::to_string(boot.delivered) + " bytes\"";
    } else {
      json += "\"no mark\"";
    }
  }
  json += ", \"boot_status\": null, \"cut\": [";
  if (boot.disk != nullptr) {
    bool first = true;
    for (const CutEntry& entry : boot.disk->table) {
      const CutOutcome outcome = CutRun(reader, entry, buffer);
      json += first ? "" : ", ";
      first = false;
      json += "{\"file\": ";
      AppendString(json, entry.name);
      json += ", \"got\": " + std::to_string(outcome.usable) + ", \"size\": " + std::to_string(entry.size) +
              ", \"stop\": ";
      // A negative stopTrack means the run did not stop, so stop is null. Otherwise why is
      // "missing" when the stopping sector gave no bytes, and "short" when it gave some.
      if (outcome.stopTrack < 0) {
        json += "null}";
        continue;
      }
      json += "{\"track\": " + std::to_string(outcome.stopTrack) +
              ", \"sector\": " + std::to_string(outcome.stopSector) + ", \"why\": \"" +
              (outcome.stopBytes == 0 ? "missing" : "short") +
              "\", \"bytes\": " + std::to_string(outcome.stopBytes) + ", \"status\": null}}";
    }
  }
  json += "]}";
}

}  // namespace

std::string PageReportJson(const char* path) {
  // Always a one-element files array. An open failure still gives complete JSON, with the open
  // error and no images.
  std::string json = "{\"files\": [{\"path\": ";
  AppendString(json, path);
  D88Reader reader;
  if (!reader.Open(path)) {
    json += ", \"error\": ";
    AppendString(json, reader.GetOpenError());
    json += ", \"images\": []}]}\n";
    return json;
  }
  // One heap-allocated sector buffer is reused for every image and every cut run.
  const auto buffer = std::make_unique<SectorBuffer>();
  json += ", \"images\": [";
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    if (index > 0) json += ", ";
    AppendImage(json, reader, index, *buffer);
  }
  json += "], \"error\": ";
  // The read error is reported at file level after all images, with the offset and reason the
  // reader kept.
  if (reader.GetReadErrorCount() > 0) {
    AppendString(json, "read error at offset " + std::to_string(reader.GetReadErrorOffset()) + ": " +
                           reader.GetReadErrorReason());
  } else {
    json += "null";
  }
  json += "}]}\n";
  return json;
}
