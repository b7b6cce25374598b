// The report library in-process, as a web page or another program calls it:
// the JSON document from memory, the text of runs that meet bad sectors, and
// the pieces the document is made of.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/text_output.h"
#include "console/unicode_text.h"
#include "cut/cut_run.h"
#include "d88reader/memory_file.h"
#include "report/image_report.h"
#include "report/json_report.h"
#include "report/json_writer.h"
#include "support/expected_cut.h"
#include "support/faulty_file.h"
#include "support/json_value.h"

namespace {

using d88test::Image;
using d88test::JsonValue;

// The JSON document of `bytes`, read as failing `faults` say, parsed.
JsonValue JsonOf(const std::vector<std::uint8_t>& bytes, const report::Options& options,
                 const d88test::Faults& faults = {}) {
  d88::D88Reader reader;
  ReadErrorLog errors(reader);
  EXPECT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(bytes, faults)));
  std::string document;
  report::FunctionOutput output([&document](std::string_view piece) { document += piece; });
  WriteJsonReport(reader, errors, "set.d88", options, output);
  std::string error;
  const std::optional<JsonValue> value = d88test::ParseJson(document, &error);
  EXPECT_TRUE(value.has_value()) << error << "\n" << document;
  EXPECT_EQ(document.back(), '\n');
  return value.value_or(JsonValue());
}

// d88info's text report of the images of `bytes`, read as failing `faults`
// say, into a pipe-like stream.
std::string TextOf(const std::vector<std::uint8_t>& bytes, const report::Options& options = {},
                   const d88test::Faults& faults = {}) {
  d88::D88Reader reader;
  EXPECT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(bytes, faults)));
  std::FILE* stream = std::tmpfile();
  {
    console::TextOutput out(stream);
    ImageReport report;
    for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) report.Write(reader, index, options, out);
    out.Finish();
  }
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  return text;
}

TEST(JsonWriterTest, StringsAreUtf8WithoutControlBytes) {
  const struct {
    const char* label;
    std::string in;
    std::string written;  // between the quotes
    std::string parsed;
  } cases[] = {
      {"plain", "DISK A", "DISK A", "DISK A"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
      {"C0 and DEL", std::string("\x01\n\x1B[2J\x7F"), "\\u0001\\u000a\\u001b[2J\\u007f", std::string("\x01\n\x1B[2J\x7F")},
      {"C1 in UTF-8", "\xC2\x9B" "2J", "\\u009b2J", "\xC2\x9B" "2J"},
      {"line separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029", "\xE2\x80\xA8\xE2\x80\xA9"},
      {"kanji as it is", "\xE8\xAA\x8D", "\xE8\xAA\x8D", "\xE8\xAA\x8D"},
      {"a byte that is not UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
      {"a sequence cut short", "\xE8\xAA", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string document;
    {
      report::FunctionOutput output([&document](std::string_view piece) { document += piece; });
      report::JsonWriter json(output);
      json.String(c.in);
    }
    EXPECT_EQ(document, "\"" + c.written + "\"");
    const std::optional<JsonValue> value = d88test::ParseJson(document);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->Str(), c.parsed);
  }
}

TEST(UnicodeTextTest, ShiftJisNamesDecode) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"GAME \x94\x46", "GAME \xE8\xAA\x8D"},          // a kanji
      {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},         // half-width katakana
      {"\\~", "\\~"},                                   // CP932 keeps them
      {"\x87\x40", "\xE2\x91\xA0"},                     // an NEC special character
      {"A\x80" "B", "A\xEF\xBF\xBD" "B"},               // no character
      {"A\x81", "A\xEF\xBF\xBD"},                       // a lead byte at the end
      {"\x81\x20", "\xEF\xBF\xBD "},                    // a lead byte before no trail byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::ShiftJisToUtf8(c.in), c.out) << c.in;
  }
}

// What fuzz targets and tests rely on: the checker refuses what RFC 8259 does.
TEST(JsonParserTest, RefusesWhatTheRfcForbids) {
  for (const char* text : {"", "{", "[1,]", "{\"a\":1,}", "01", "1.", "-", "\"\x01\"", "\"\xFF\"",
                           "\"\\x41\"", "\"\\ud800\"", "nul", "{} {}", "{'a': 1}", "[1 2]"}) {
    EXPECT_FALSE(d88test::ParseJson(text).has_value()) << text;
  }
  const std::optional<JsonValue> value =
      d88test::ParseJson(" {\"a\": [1, -2.5e3, true, null], \"b\": \"\\u00e9\\ud83d\\ude00\"}\n");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)["a"][0].Int(), 1);
  EXPECT_EQ((*value)["a"][1].number, -2500);
  EXPECT_TRUE((*value)["a"][3].IsNull());
  EXPECT_EQ((*value)["b"].Str(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JsonReportTest, TheDamagedDiskAsScriptsReadIt) {
  Image image = expected::DiskA();
  image.name = "GAME \x94\x46\x1B";
  image.writeProtect = 0x10;
  expected::Damage(image);
  report::Options options;
  options.map = true;
  const JsonValue document = JsonOf(d88test::BuildFile({image, expected::PlainDisk()}), options);

  ASSERT_EQ(document["files"].items.size(), 1u);
  const JsonValue& file = document["files"][0];
  EXPECT_EQ(file["path"].Str(), "set.d88");
  EXPECT_TRUE(file["error"].IsNull());
  ASSERT_EQ(file["images"].items.size(), 2u);
  const JsonValue& disk = file["images"][0];
  EXPECT_EQ(disk["index"].Int(), 0);
  EXPECT_EQ(disk["offset"].Int(), 0);
  EXPECT_EQ(disk["size"].Int(), static_cast<std::int64_t>(image.Build().size()));
  EXPECT_EQ(disk["media"].Str(), "2D");
  EXPECT_TRUE(disk["write_protected"].boolean);
  EXPECT_EQ(disk["name"].Str(), "GAME \xE8\xAA\x8D\x1B");
  EXPECT_EQ(disk["name_bytes"].Str(), "47414d452094461b");
  EXPECT_EQ(disk["tracks"].Int(), expected::kTracks);
  EXPECT_EQ(disk["table_entries"].Int(), 164);
  EXPECT_EQ(disk["disk"].Str(), "A");
  EXPECT_TRUE(disk["reason"].IsNull());
  EXPECT_EQ(disk["boot_status"].Str(), "ID CRC error");

  const struct {
    const char* file;
    std::int64_t got;
    std::int64_t size;
    std::int64_t track;  // -1: no stop
    std::int64_t sector;
    const char* why;
    std::int64_t bytes;
    const char* status;  // nullptr: null
  } cuts[] = {
      {"DRIVER", 3072, 3072, -1, 0, "", 0, nullptr},
      {"MAIN", 7168, 7168, 23, 5, "bad", 256, "data CRC error"},
      {"OP", 768, 1792, 14, 6, "missing", 0, nullptr},
      {"ED", 4096, 7424, 20, 1, "short", 100, nullptr},
  };
  ASSERT_EQ(disk["cut"].items.size(), std::size(cuts));
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    SCOPED_TRACE(cuts[i].file);
    const JsonValue& cut = disk["cut"][i];
    EXPECT_EQ(cut["file"].Str(), cuts[i].file);
    EXPECT_EQ(cut["got"].Int(), cuts[i].got);
    EXPECT_EQ(cut["size"].Int(), cuts[i].size);
    if (cuts[i].track < 0) {
      EXPECT_TRUE(cut["stop"].IsNull());
      continue;
    }
    const JsonValue& stop = cut["stop"];
    EXPECT_EQ(stop["track"].Int(), cuts[i].track);
    EXPECT_EQ(stop["sector"].Int(), cuts[i].sector);
    EXPECT_EQ(stop["why"].Str(), cuts[i].why);
    EXPECT_EQ(stop["bytes"].Int(), cuts[i].bytes);
    if (cuts[i].status == nullptr) {
      EXPECT_TRUE(stop["status"].IsNull());
    } else {
      EXPECT_EQ(stop["status"].Str(), cuts[i].status);
    }
  }

  const JsonValue& map = disk["map"];
  ASSERT_EQ(map.items.size(), static_cast<std::size_t>(expected::kTracks));
  const auto record = [&map](std::size_t track, std::size_t index) -> const JsonValue& {
    EXPECT_EQ(map[track]["track"].Int(), static_cast<std::int64_t>(track));
    return map[track]["records"][index];
  };
  const JsonValue& boot = record(0, 0);
  EXPECT_EQ(boot["c"].Int(), 0);
  EXPECT_EQ(boot["h"].Int(), 0);
  EXPECT_EQ(boot["r"].Int(), 1);
  EXPECT_EQ(boot["n"].Int(), 1);
  EXPECT_EQ(boot["density"].Str(), "MFM");
  EXPECT_FALSE(boot["deleted"].boolean);
  EXPECT_EQ(boot["status"].Int(), 0xA0);
  EXPECT_EQ(boot["size"].Int(), 256);
  EXPECT_EQ(boot["offset"].Int(), d88::kHeaderSize);
  EXPECT_EQ(boot["held"].Int(), 256);
  EXPECT_TRUE(record(0, 8)["deleted"].boolean);
  EXPECT_EQ(record(0, 8)["status"].Int(), 0x10);
  EXPECT_EQ(record(3, 7)["density"].Str(), "FM");
  EXPECT_EQ(record(3, 8)["density"].Str(), "MFM");
  EXPECT_EQ(map[5]["records"].items.size(), 17u);
  EXPECT_EQ(record(5, 16)["r"].Int(), 3);
  EXPECT_EQ(record(7, 0)["c"].Int(), 2);
  EXPECT_EQ(map[14]["records"].items.size(), 15u);
  EXPECT_EQ(record(20, 0)["size"].Int(), 100);
  EXPECT_EQ(record(24, 1)["status"].Int(), 0xF0);

  const JsonValue& plain = file["images"][1];
  EXPECT_TRUE(plain["disk"].IsNull());
  EXPECT_EQ(plain["reason"].Str(), "no mark");
  EXPECT_TRUE(plain["boot_status"].IsNull());
  EXPECT_TRUE(plain["cut"].items.empty());
}

// The map is there with --ids as with --map, and not without either.
TEST(JsonReportTest, MapOnlyWhenAsked) {
  const std::vector<std::uint8_t> bytes = d88test::BuildFile({expected::DiskB()});
  report::Options ids;
  ids.ids = true;
  EXPECT_TRUE(JsonOf(bytes, ids)["files"][0]["images"][0].Has("map"));
  EXPECT_FALSE(JsonOf(bytes, {})["files"][0]["images"][0].Has("map"));
}

// Each status value of the first sector that is not whole, or marked bad,
// as the text report and the JSON document name it: the sector ED stops at,
// or one before it.
TEST(RunProblemTest, FirstMissingShortOrBadSectorInRunOrder) {
  const auto cut = [](int track, int r, std::uint8_t status, int bytes = 256) {
    return [=](Image& image) {
      expected::Record(image, track, r).status = status;
      expected::Record(image, track, r).data.resize(static_cast<std::size_t>(bytes));
    };
  };
  const struct {
    const char* label;
    std::function<void(Image&)> damage;
    std::string text;  // ED's part of the report
    const char* why;   // nullptr: no stop
    const char* status;
  } cases[] = {
      {"normal", cut(19, 3, 0x00), "ED 7424/7424", nullptr, nullptr},
      {"deleted data", cut(19, 3, 0x10), "ED 7424/7424", nullptr, nullptr},
      {"ID CRC error", cut(19, 3, 0xA0), "ED 7424/7424 (track 19 sector 3: ID CRC error)", "bad", "ID CRC error"},
      {"data CRC error", cut(19, 3, 0xB0), "ED 7424/7424 (track 19 sector 3: data CRC error)", "bad", "data CRC error"},
      {"no address mark", cut(19, 3, 0xE0), "ED 7424/7424 (track 19 sector 3: no address mark)", "bad", "no address mark"},
      {"no data mark", cut(19, 3, 0xF3), "ED 7424/7424 (track 19 sector 3: no data mark)", "bad", "no data mark"},
      {"DMA boundary", cut(19, 3, 0x20), "ED 7424/7424 (track 19 sector 3: status 0x20)", "bad", "status 0x20"},
      {"timeout", cut(19, 3, 0x90), "ED 7424/7424 (track 19 sector 3: status 0x90)", "bad", "status 0x90"},
      {"bad data on the next track", cut(20, 13, 0xB0), "ED 7424/7424 (track 20 sector 13: data CRC error)", "bad", "data CRC error"},
      {"bad before a short sector",
       [](Image& image) {
         expected::Record(image, 19, 16).status = 0xB0;
         expected::Record(image, 20, 2).data.resize(10);
       },
       "ED 4352/7424 (track 19 sector 16: data CRC error)", "bad", "data CRC error"},
      {"a short sector before a bad one",
       [](Image& image) {
         expected::Record(image, 19, 2).data.resize(10);
         expected::Record(image, 19, 9).status = 0xB0;
       },
       "ED 256/7424 (track 19 sector 2: 10 of 256 bytes)", "short", nullptr},
      {"short and bad", cut(19, 2, 0xB0, 10), "ED 256/7424 (track 19 sector 2: 10 of 256 bytes, data CRC error)",
       "short", "data CRC error"},
      {"missing after a deleted one",
       [](Image& image) {
         expected::Record(image, 19, 1).status = 0x10;
         expected::RemoveSector(image, 19, 2);
       },
       "ED 256/7424 (track 19 sector 2 missing)", "missing", nullptr},
      // ReadSector reads the first of two records of one ID.
      {"a bad duplicate is never read",
       [](Image& image) {
         image.tracks[19]->records.push_back(expected::Record(image, 19, 4));
         image.tracks[19]->records.back().status = 0xB0;
       },
       "ED 7424/7424", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Image image = expected::DiskA();
    c.damage(image);
    const std::vector<std::uint8_t> bytes = image.Build();
    const std::string text = TextOf(bytes);
    EXPECT_NE(text.find("  " + c.text + "\n"), std::string::npos) << text;
    const JsonValue document = JsonOf(bytes, {});
    const JsonValue& stop = document["files"][0]["images"][0]["cut"][3]["stop"];
    if (c.why == nullptr) {
      EXPECT_TRUE(stop.IsNull());
      continue;
    }
    EXPECT_EQ(stop["why"].Str(), c.why);
    if (c.status == nullptr) {
      EXPECT_TRUE(stop["status"].IsNull());
    } else {
      EXPECT_EQ(stop["status"].Str(), c.status);
    }
  }
}

// A sector whole in the file that a read error cut short is no short
// sector: the report names the read error, and GOT is what d88cut writes
// then, nothing.
TEST(RunProblemTest, AReadErrorIsNamedAndCostsTheWholeFile) {
  const Image image = expected::DiskA();
  const std::int64_t sector3 = image.TrackOffset(19) + 2 * (d88::kSectorHeaderSize + expected::kSector);
  d88test::Faults faults;
  faults.badFrom = sector3 + d88::kSectorHeaderSize + 10;
  faults.badTo = faults.badFrom + 1;
  faults.longestRead = 512;  // keeps the bad byte out of the reads before it
  const std::vector<std::uint8_t> bytes = image.Build();
  const std::string text = TextOf(bytes, {}, faults);
  EXPECT_NE(text.find("  MAIN 7168/7168  OP 1792/1792  ED 0/7424 (track 19 sector 3: read error)\n"),
            std::string::npos)
      << text;
  const JsonValue document = JsonOf(bytes, {}, faults);
  const JsonValue& ed = document["files"][0]["images"][0]["cut"][3];
  EXPECT_EQ(ed["got"].Int(), 0);
  EXPECT_EQ(ed["stop"]["why"].Str(), "read error");
  EXPECT_EQ(ed["stop"]["track"].Int(), 19);
  EXPECT_EQ(ed["stop"]["sector"].Int(), 3);
}

// The document's error for the file is its first read error, met while
// the file was opened too.
TEST(JsonReportTest, TheFileErrorIsTheFirstReadError) {
  const Image image = expected::DiskA();
  const std::vector<std::uint8_t> bytes = d88test::BuildFile({image, expected::DiskB()});
  const std::int64_t second = static_cast<std::int64_t>(image.Build().size());
  d88test::Faults faults;
  faults.badFrom = second;
  faults.badTo = second + 16;
  const JsonValue document = JsonOf(bytes, {}, faults);
  const JsonValue& file = document["files"][0];
  EXPECT_EQ(file["images"].items.size(), 1u);
  EXPECT_EQ(file["error"].Str(),
            "read error at offset " + std::to_string(second) + ": " + d88test::kBadReadReason);
}

// A tool that writes 160 table entries starts track 0 at 672, where the
// reader would take the bytes of its first record for tracks 160..163.
TEST(TrackTableReportTest, ATableOf160Entries) {
  Image image = expected::DiskB();
  image.tableEntries = 160;
  const std::vector<std::uint8_t> bytes = image.Build();
  report::Options ids;
  ids.ids = true;
  const std::string text = TextOf(bytes, ids);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "#0  offset 0  size " + std::to_string(bytes.size()) +
                                                    "  2D  tracks 50  160-track table  \"\"  Disk B\n");
  EXPECT_EQ(text.find("track 161"), std::string::npos);
  const JsonValue document = JsonOf(bytes, ids);
  const JsonValue& disk = document["files"][0]["images"][0];
  EXPECT_EQ(disk["table_entries"].Int(), 160);
  EXPECT_EQ(disk["tracks"].Int(), expected::kTracks);
  EXPECT_EQ(disk["map"].items.size(), static_cast<std::size_t>(expected::kTracks));
}

}  // namespace
