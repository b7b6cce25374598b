// The report library in-process, as a web page or another program calls it:
// the JSON document from memory beside the text report of the same disks,
// and the pieces the document is made of.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/cut_run.h"
#include "console/text_output.h"
#include "console/unicode_text.h"
#include "d88reader/d88_format.h"
#include "d88reader/file_format.h"
#include "d88reader/memory_file.h"
#include "facts/file_facts.h"
#include "report/json_report.h"
#include "report/json_writer.h"
#include "report/text_report.h"
#include "report/words.h"
#include "support/expected_cut.h"
#include "support/faulty_file.h"
#include "support/image_disk_builder.h"
#include "support/json_value.h"
#include "support/sparse_file.h"

namespace {

using d88test::Image;
using d88test::JsonValue;

// What a report shows besides the images.
struct Options {
  bool ids = false;  // the sector IDs of each track
  bool map = false;  // every record of each track, and what is odd about it
};

// The JSON document of `source`, parsed.
JsonValue JsonOf(facts::Source source, const Options& options) {
  std::string document;
  report::FunctionOutput output([&document](std::string_view piece) { document += piece; });
  {
    report::JsonReport report(output, options.map || options.ids);
    report.BeginDocument();
    facts::Examiner examiner(facts::Options{.tracks = options.map || options.ids});
    examiner.Examine(std::move(source), report);
    report.EndDocument();
  }
  std::string error;
  const std::optional<JsonValue> value = d88test::ParseJson(document, &error);
  EXPECT_TRUE(value.has_value()) << error << "\n" << document;
  EXPECT_EQ(document.back(), '\n');
  return value.value_or(JsonValue());
}

// The JSON document of `bytes`, read as failing `faults` say, parsed.
JsonValue JsonOf(const std::vector<std::uint8_t>& bytes, const Options& options,
                 const d88test::Faults& faults = {}) {
  return JsonOf(
      facts::Source::File("set.d88", std::make_unique<d88test::FaultyFile>(bytes, faults)),
      options);
}

// d88info's text report of the images of `bytes`, read as failing `faults`
// say, into a pipe-like stream.
std::string TextOf(const std::vector<std::uint8_t>& bytes, const Options& options = {},
                   const d88test::Faults& faults = {}) {
  std::FILE* stream = std::tmpfile();
  {
    console::TextOutput out(stream);
    report::TextReport report(out, options.map   ? report::TextReport::Tracks::kMap
                                   : options.ids ? report::TextReport::Tracks::kIds
                                                 : report::TextReport::Tracks::kNone);
    facts::Examiner examiner(facts::Options{.tracks = options.map || options.ids});
    examiner.Examine(
        facts::Source::File("set.d88", std::make_unique<d88test::FaultyFile>(bytes, faults)),
        report);
    out.Finish();
  }
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
    text.push_back(static_cast<char>(c));
  std::fclose(stream);
  // Past the file's own line: the images.
  return text.substr(text.find('\n') + 1);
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
      {"C0 and DEL", std::string("\x01\n\x1B[2J\x7F"), "\\u0001\\u000a\\u001b[2J\\u007f",
       std::string("\x01\n\x1B[2J\x7F")},
      {"C1 in UTF-8",
       "\xC2\x9B"
       "2J",
       "\\u009b2J",
       "\xC2\x9B"
       "2J"},
      {"line separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029", "\xE2\x80\xA8\xE2\x80\xA9"},
      {"kanji as it is", "\xE8\xAA\x8D", "\xE8\xAA\x8D", "\xE8\xAA\x8D"},
      {"a byte that is not UTF-8",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a sequence cut short", "\xE8\xAA", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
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
      {"GAME \x94\x46", "GAME \xE8\xAA\x8D"},    // a kanji
      {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},  // half-width katakana
      {"\\~", "\\~"},                            // CP932 keeps them
      {"\x87\x40", "\xE2\x91\xA0"},              // an NEC special character
      {"A\x80"
       "B",
       "A\xEF\xBF\xBD"
       "B"},                          // no character
      {"A\x81", "A\xEF\xBF\xBD"},     // a lead byte at the end
      {"\x81\x20", "\xEF\xBF\xBD "},  // a lead byte before no trail byte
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

// {"code": ..., "byte": ...} as the document gives a status or media type.
void ExpectCode(const JsonValue& value, const char* code, std::int64_t byte) {
  EXPECT_EQ(value["code"].Str(), code);
  EXPECT_EQ(value["byte"].Int(), byte);
}

TEST(JsonReportTest, TheDamagedDiskAsScriptsReadIt) {
  Image image = expected::DiskA();
  image.name = "GAME \x94\x46\x1B";
  image.writeProtect = 0x10;
  expected::Damage(image);
  Options options;
  options.map = true;
  const JsonValue document = JsonOf(d88test::BuildFile({image, expected::PlainDisk()}), options);

  EXPECT_EQ(document["version"].Int(), 1);
  ASSERT_EQ(document["files"].items.size(), 1u);
  const JsonValue& file = document["files"][0];
  EXPECT_EQ(file["path"].Str(), "set.d88");
  EXPECT_EQ(file["format"].Str(), "d88");
  EXPECT_TRUE(file["problem"].IsNull());
  EXPECT_TRUE(file["error"].IsNull());
  ASSERT_EQ(file["images"].items.size(), 2u);
  const JsonValue& disk = file["images"][0];
  EXPECT_EQ(disk["index"].Int(), 0);
  EXPECT_EQ(disk["offset"].Int(), 0);
  EXPECT_EQ(disk["size"].Int(), static_cast<std::int64_t>(image.Build().size()));
  ExpectCode(disk["media"], "2d", 0);
  EXPECT_TRUE(disk["write_protected"].boolean);
  EXPECT_EQ(disk["name"].Str(), "GAME \xE8\xAA\x8D\x1B");
  EXPECT_EQ(disk["name_bytes"].Str(), "47414d452094461b");
  EXPECT_EQ(disk["tracks"].Int(), expected::kTracks);
  EXPECT_EQ(disk["table_entries"].Int(), 164);
  EXPECT_EQ(disk["disk"].Str(), "A");
  EXPECT_TRUE(disk["reason"].IsNull());
  ExpectCode(disk["boot_status"], "id_crc_error", 0xA0);

  const struct {
    const char* file;
    std::int64_t got;
    std::int64_t size;
    std::int64_t track;  // -1: no stop
    std::int64_t sector;
    const char* why;
    std::int64_t bytes;
    const char* status;  // nullptr: null
    std::int64_t statusByte;
  } cuts[] = {
      {"DRIVER", 3072, 3072, -1, 0, "", 0, nullptr, 0},
      {"MAIN", 7168, 7168, 23, 5, "bad", 256, "data_crc_error", 0xB0},
      {"OP", 768, 1792, 14, 6, "missing", 0, nullptr, 0},
      {"ED", 4096, 7424, 20, 1, "short", 100, nullptr, 0},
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
    EXPECT_EQ(stop["sector_size"].Int(), 256);
    if (cuts[i].status == nullptr) {
      EXPECT_TRUE(stop["status"].IsNull());
    } else {
      ExpectCode(stop["status"], cuts[i].status, cuts[i].statusByte);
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
  EXPECT_EQ(boot["count"].Int(), 16);
  EXPECT_EQ(boot["density"].Str(), "mfm");
  EXPECT_FALSE(boot["deleted"].boolean);
  ExpectCode(boot["status"], "id_crc_error", 0xA0);
  EXPECT_EQ(boot["size"].Int(), 256);
  EXPECT_EQ(boot["offset"].Int(), d88::kHeaderSize);
  EXPECT_EQ(boot["held"].Int(), 256);
  EXPECT_TRUE(record(0, 8)["deleted"].boolean);
  ExpectCode(record(0, 8)["status"], "deleted", 0x10);
  EXPECT_EQ(record(3, 7)["density"].Str(), "fm");
  EXPECT_EQ(record(3, 8)["density"].Str(), "mfm");
  EXPECT_EQ(map[5]["records"].items.size(), 17u);
  EXPECT_EQ(record(5, 16)["r"].Int(), 3);
  EXPECT_EQ(record(7, 0)["c"].Int(), 2);
  EXPECT_EQ(record(9, 3)["count"].Int(), 20);
  EXPECT_EQ(map[14]["records"].items.size(), 15u);
  EXPECT_EQ(record(20, 0)["size"].Int(), 100);
  ExpectCode(record(24, 1)["status"], "no_data_mark", 0xF0);

  // Each track's density, and what is odd about each record: the text map
  // of the same disk says it in words (d88info_e2e_test).
  const std::map<std::size_t, const char*> densities = {{3, "mixed"}, {4, "fm"}};
  const std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> odd = {
      {{0, 0}, {"bad_status"}},   {{0, 8}, {"deleted"}},        {{5, 16}, {"duplicate_id"}},
      {{7, 0}, {"id_not_track"}}, {{9, 3}, {"count_mismatch"}}, {{11, 1}, {"bad_status"}},
      {{20, 0}, {"short_data"}},  {{23, 4}, {"bad_status"}},    {{24, 1}, {"bad_status"}},
  };
  for (std::size_t track = 0; track < map.items.size(); ++track) {
    EXPECT_EQ(map[track]["density"].Str(), densities.contains(track) ? densities.at(track) : "mfm")
        << track;
    for (std::size_t i = 0; i < map[track]["records"].items.size(); ++i) {
      std::vector<std::string> codes;
      for (const JsonValue& code : record(track, i)["odd"].items) codes.push_back(code.Str());
      const auto expectedOdd = odd.find({track, i});
      EXPECT_EQ(codes, expectedOdd == odd.end() ? std::vector<std::string>{} : expectedOdd->second)
          << "track " << track << " record " << i;
    }
  }

  const JsonValue& plain = file["images"][1];
  EXPECT_TRUE(plain["disk"].IsNull());
  EXPECT_EQ(plain["reason"]["code"].Str(), "no_mark");
  EXPECT_FALSE(plain["reason"].Has("bytes"));
  EXPECT_TRUE(plain["boot_status"].IsNull());
  EXPECT_TRUE(plain["cut"].items.empty());
}

// The map is there with --ids as with --map, and not without either.
TEST(JsonReportTest, MapOnlyWhenAsked) {
  const std::vector<std::uint8_t> bytes = d88test::BuildFile({expected::DiskB()});
  Options ids;
  ids.ids = true;
  EXPECT_TRUE(JsonOf(bytes, ids)["files"][0]["images"][0].Has("map"));
  EXPECT_FALSE(JsonOf(bytes, {})["files"][0]["images"][0].Has("map"));
}

// Several oddities of one record come in one order, in the text as in the
// document, and a size code too large to work out 128 << N with is short.
TEST(JsonReportTest, OdditiesInTheirOrder) {
  Image image;
  d88test::Track track = d88test::StandardTrack(3, 2);
  d88test::SectorRecord& all = track.records[0];
  all.status = 0x10;    // deleted data, by the status
  all.c = 9;            // not the track's
  all.data.resize(10);  // short
  all.count = 7;
  track.records.push_back(track.records[0]);
  track.records.back().status = 0xB0;  // and bad, and a duplicate
  track.records.back().deletedMark = 0x10;
  track.records[1].n = 60;
  image.SetTrack(3, track);
  Options map;
  map.map = true;
  const std::vector<std::uint8_t> bytes = image.Build();
  const std::string text = TextOf(bytes, map);
  EXPECT_NE(text.find("  R1: deleted data, ID says C9 H1, 10 of 256 bytes, count 7"
                      "  R2: 256 bytes for N60"
                      "  R1: data CRC error, deleted data, ID says C9 H1, duplicate ID, 10 of 256 "
                      "bytes, count 7\n"),
            std::string::npos)
      << text;
  const JsonValue document = JsonOf(bytes, map);
  const JsonValue& records = document["files"][0]["images"][0]["map"][0]["records"];
  const std::vector<std::vector<std::string>> odd = {
      {"deleted", "id_not_track", "short_data", "count_mismatch"},
      {"short_data"},
      {"bad_status", "deleted", "id_not_track", "duplicate_id", "short_data", "count_mismatch"},
  };
  ASSERT_EQ(records.items.size(), odd.size());
  for (std::size_t i = 0; i < odd.size(); ++i) {
    std::vector<std::string> codes;
    for (const JsonValue& code : records[i]["odd"].items) codes.push_back(code.Str());
    EXPECT_EQ(codes, odd[i]) << i;
  }
}

// Why an image is not recognised, and the media type, as the text says them
// and the document codes them.
TEST(JsonReportTest, ReasonsAndMediaAsCodes) {
  Image noBoot = expected::PlainDisk();
  expected::RemoveSector(noBoot, 0, 1);
  noBoot.mediaType = 0x20;
  Image shortBoot = expected::DiskB();
  expected::Record(shortBoot, 0, 1).data.resize(100);
  shortBoot.mediaType = 0x10;
  Image other = expected::PlainDisk();
  other.mediaType = 0x30;
  // Track 0 of another system's disk: sectors of 1024 bytes.
  Image largeSectors = expected::PlainDisk();
  largeSectors.SetTrack(0, d88test::StandardTrack(0, 8, 3));
  const std::vector<std::uint8_t> bytes =
      d88test::BuildFile({noBoot, shortBoot, other, largeSectors});
  const std::string text = TextOf(bytes);
  const JsonValue document = JsonOf(bytes, {});
  const struct {
    const char* text;
    const char* reason;
    std::int64_t bytes;  // -1: no member
    const char* media;
    std::int64_t mediaByte;
  } cases[] = {
      {"  2HD  tracks 50  \"\"  not recognised: no boot sector\n", "no_boot_sector", -1, "2hd",
       0x20},
      {"  2DD  tracks 50  \"\"  not recognised: a boot sector of only 100 bytes\n",
       "short_boot_sector", 100, "2dd", 0x10},
      {"  0x30  tracks 50  \"\"  not recognised: the boot sector carries neither disk's mark\n",
       "no_mark", -1, "other", 0x30},
      {"  2D  tracks 50  \"\"  not recognised: track 0 sector 1 is 1024 bytes, not 256\n",
       "boot_sector_size", 1024, "2d", 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].reason);
    EXPECT_NE(text.find(cases[i].text), std::string::npos) << text;
    const JsonValue& disk = document["files"][0]["images"][i];
    EXPECT_EQ(disk["reason"]["code"].Str(), cases[i].reason);
    EXPECT_EQ(disk["reason"].Has("bytes"), cases[i].bytes >= 0);
    if (cases[i].bytes >= 0) {
      EXPECT_EQ(disk["reason"]["bytes"].Int(), cases[i].bytes);
    }
    ExpectCode(disk["media"], cases[i].media, cases[i].mediaByte);
  }
}

// A sector 1 on track 0 of another size is named so, as far as a read of
// its own ID would find it; otherwise there is no boot sector.
TEST(JsonReportTest, ASectorOneOfAnotherSize) {
  // Track 0 with `records` alone.
  const auto track0 = [](std::vector<d88test::SectorRecord> records) {
    Image image = expected::PlainDisk();
    image.SetTrack(0, d88test::Track{std::move(records)});
    return image;
  };
  const auto record = [](std::uint8_t c, std::uint8_t r, std::uint8_t n, int size) {
    d88test::SectorRecord sector;
    sector.c = c;
    sector.r = r;
    sector.n = n;
    sector.data.assign(static_cast<std::size_t>(size), 0xE5);
    return sector;
  };
  d88test::SectorRecord endsTheTrack = record(0, 2, 1, 256);
  endsTheTrack.count = 0;
  d88test::SectorRecord lies = record(0, 1, 3, 256);
  lies.dataSize = 1024;  // and the file holds 256 of them
  const struct {
    const char* label;
    Image image;
    std::string words;
    std::int64_t bytes;  // -1: no_boot_sector
  } cases[] = {
      {"128 bytes", track0({record(0, 1, 0, 128)}), "track 0 sector 1 is 128 bytes, not 256", 128},
      {"after others", track0({record(0, 2, 3, 1024), record(0, 1, 3, 1024)}),
       "track 0 sector 1 is 1024 bytes, not 256", 1024},
      {"its record's size", track0({lies}), "track 0 sector 1 is 1024 bytes, not 256", 1024},
      {"past a record that ends a read's walk", track0({endsTheTrack, record(0, 1, 3, 1024)}),
       "no boot sector", -1},
      {"256 bytes of size code 3", track0({record(0, 1, 3, 256)}), "no boot sector", -1},
      {"on another cylinder", track0({record(1, 1, 1, 256)}), "no boot sector", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::uint8_t> bytes = c.image.Build();
    EXPECT_NE(TextOf(bytes).find("\"\"  not recognised: " + c.words + "\n"), std::string::npos)
        << TextOf(bytes);
    const JsonValue document = JsonOf(bytes, {});
    const JsonValue& reason = document["files"][0]["images"][0]["reason"];
    EXPECT_EQ(reason["code"].Str(), c.bytes < 0 ? "no_boot_sector" : "boot_sector_size");
    EXPECT_EQ(reason.Has("bytes"), c.bytes >= 0);
    if (c.bytes >= 0) {
      EXPECT_EQ(reason["bytes"].Int(), c.bytes);
    }
  }
}

// Why an image is not recognised is worked out from what a read of the
// boot sector walks, and no further: the records of track 0 past the one
// that ends a read's walk are not read, so that a read error among them is
// no error of the file, and a chain of thousands of them costs nothing.
TEST(JsonReportTest, WhyAnImageIsNotRecognisedReadsNoFurtherThanARead) {
  const auto record = [](std::uint8_t r, std::uint8_t n, int size, std::uint16_t count) {
    d88test::SectorRecord sector;
    sector.r = r;
    sector.n = n;
    sector.count = count;
    sector.data.assign(static_cast<std::size_t>(size), 0xE5);
    return sector;
  };
  // Sector 1 of 1024 bytes, which only a walk past a read's end finds.
  const d88test::SectorRecord pastTheEnd = record(1, 3, 1024, 3);
  const struct {
    const char* label;
    std::vector<d88test::SectorRecord> records;  // the last one past a read's end
  } cases[] = {
      {"a count of 0 ends a read's walk before its record", {record(2, 1, 256, 0), pastTheEnd}},
      {"a position past its count - 1 ends it after its record",
       {record(2, 1, 256, 3), record(3, 1, 256, 1), pastTheEnd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Image image = expected::PlainDisk();
    image.SetTrack(0, d88test::Track{c.records});
    const std::vector<std::uint8_t> bytes = image.Build();
    d88test::Faults faults;
    faults.badFrom = image.TrackOffset(0) + static_cast<std::int64_t>(c.records.size() - 1) *
                                                (d88::kSectorHeaderSize + 256);
    faults.badTo = faults.badFrom + d88::kSectorHeaderSize;
    const JsonValue document = JsonOf(bytes, {}, faults);
    const JsonValue& file = document["files"][0];
    EXPECT_TRUE(file["error"].IsNull()) << file["error"]["offset"].Int();
    EXPECT_EQ(file["images"][0]["reason"]["code"].Str(), "no_boot_sector");
  }
}

// The first sector of a run that is missing, short or bad, as the text
// report words it and the document codes it: each kind, and each status.
TEST(RunProblemReportTest, WordsAndCodes) {
  using Why = catalogue::RunProblem::Why;
  const struct {
    catalogue::RunProblem problem;
    const char* text;
    const char* why;
    const char* status;  // nullptr: none
  } cases[] = {
      {{Why::kMissing, 45, 14, 0, -1}, "track 45 sector 14 missing", "missing", nullptr},
      {{Why::kMissing, 20, 1, 0, 0xF0}, "track 20 sector 1 missing", "missing", "no_data_mark"},
      {{Why::kShort, 20, 1, 100, -1}, "track 20 sector 1: 100 of 256 bytes", "short", nullptr},
      {{Why::kShort, 19, 2, 10, 0xB0},
       "track 19 sector 2: 10 of 256 bytes, data CRC error",
       "short",
       "data_crc_error"},
      {{Why::kBad, 19, 3, 256, 0xA0}, "track 19 sector 3: ID CRC error", "bad", "id_crc_error"},
      {{Why::kBad, 19, 3, 256, 0xB0}, "track 19 sector 3: data CRC error", "bad", "data_crc_error"},
      {{Why::kBad, 19, 3, 256, 0xE0},
       "track 19 sector 3: no address mark",
       "bad",
       "no_address_mark"},
      {{Why::kBad, 19, 3, 256, 0xF3}, "track 19 sector 3: no data mark", "bad", "no_data_mark"},
      {{Why::kBad, 19, 3, 256, 0x20}, "track 19 sector 3: status 0x20", "bad", "other_error"},
      {{Why::kBad, 19, 3, 256, 0x90}, "track 19 sector 3: status 0x90", "bad", "other_error"},
      {{Why::kReadError, 19, 3, 0, -1}, "track 19 sector 3: read error", "read_error", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(report::RunProblemText(c.problem), c.text);
    EXPECT_EQ(report::RunProblemCode(c.problem.why), c.why);
    if (c.status != nullptr) {
      EXPECT_EQ(report::StatusCode(static_cast<std::uint8_t>(c.problem.status)), c.status);
    }
  }
  for (const auto& [status, code] :
       std::vector<std::pair<std::uint8_t, const char*>>{{0x00, "normal"},
                                                         {0x0F, "normal"},
                                                         {0x10, "deleted"},
                                                         {0x1A, "deleted"},
                                                         {0x40, "other_error"},
                                                         {0xC0, "other_error"},
                                                         {0xD0, "other_error"},
                                                         {0xAF, "id_crc_error"},
                                                         {0xE5, "no_address_mark"}}) {
    EXPECT_EQ(report::StatusCode(status), code) << int{status};
  }
}

// A sector whole in the file that a read error cut short: the report names
// the read error, GOT is what d88cut writes then, nothing, and the file's
// error is its first read error.
TEST(RunProblemReportTest, AReadError) {
  const Image image = expected::DiskA();
  const std::int64_t sector3 =
      image.TrackOffset(19) + 2 * (d88::kSectorHeaderSize + expected::kSector);
  d88test::Faults faults;
  faults.badFrom = sector3 + d88::kSectorHeaderSize + 10;
  faults.badTo = faults.badFrom + 1;
  faults.longestRead = 512;  // keeps the bad byte out of the reads before it
  const std::vector<std::uint8_t> bytes = image.Build();
  const std::string text = TextOf(bytes, {}, faults);
  EXPECT_NE(
      text.find("  MAIN 7168/7168  OP 1792/1792  ED 0/7424 (track 19 sector 3: read error)\n"),
      std::string::npos)
      << text;
  const JsonValue document = JsonOf(bytes, {}, faults);
  const JsonValue& ed = document["files"][0]["images"][0]["cut"][3];
  EXPECT_EQ(ed["got"].Int(), 0);
  EXPECT_EQ(ed["stop"]["why"].Str(), "read_error");
  EXPECT_EQ(ed["stop"]["track"].Int(), 19);
  EXPECT_EQ(ed["stop"]["sector"].Int(), 3);
  EXPECT_EQ(ed["stop"]["bytes"].Int(), 0);
  EXPECT_TRUE(ed["stop"]["status"].IsNull());
  const JsonValue& error = document["files"][0]["error"];
  EXPECT_EQ(error["code"].Str(), "read_error");
  EXPECT_EQ(error["offset"].Int(), faults.badFrom);
  EXPECT_EQ(error["reason"].Str(), "Input/output error");
  EXPECT_EQ(error["system"].Str(), "EIO");
}

// A file that cannot be opened keeps its place, with why.
TEST(JsonReportTest, AFileThatCannotBeOpened) {
  const JsonValue document = JsonOf(facts::Source::Path("/nonexistent/set.d88"), {});
  const JsonValue& file = document["files"][0];
  EXPECT_EQ(file["path"].Str(), "/nonexistent/set.d88");
  EXPECT_TRUE(file["format"].IsNull());
  EXPECT_TRUE(file["problem"].IsNull());
  EXPECT_TRUE(file["images"].items.empty());
  EXPECT_EQ(file["error"]["code"].Str(), "cannot_open");
  EXPECT_TRUE(file["error"]["offset"].IsNull());
  EXPECT_EQ(file["error"]["reason"].Str(), "No such file or directory");
  EXPECT_EQ(file["error"]["system"].Str(), "ENOENT");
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
  EXPECT_EQ(file["error"]["code"].Str(), "read_error");
  EXPECT_EQ(file["error"]["offset"].Int(), second);
  EXPECT_EQ(file["error"]["reason"].Str(), "Input/output error");
}

// Disk A and Disk B of 1 GiB each, then a header 2 GiB into the file,
// where the reader's offsets do not reach. A read error, if any, in the
// stretch [badFrom, badTo).
class PastTheReach : public d88test::SparseFile {
 public:
  static constexpr std::int64_t kThird = std::int64_t{2} << 30;

  PastTheReach(std::int64_t badFrom = -1, std::int64_t badTo = -1)
      : SparseFile(kThird + d88::kHeaderSize), badFrom_(badFrom), badTo_(badTo) {
    Image diskA = expected::DiskA();
    Image diskB = expected::DiskB();
    diskA.diskSize = diskB.diskSize = 1 << 30;
    Put(0, diskA.Build()).Put(std::int64_t{1} << 30, diskB.Build()).Put(kThird, Image().Build());
  }

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error) override {
    if (offset < badTo_ && offset + length > badFrom_) {
      if (offset >= badFrom_) {
        error = d88test::kBadRead;
        return d88::kReadError;
      }
      length = static_cast<std::int32_t>(badFrom_ - offset);
    }
    return SparseFile::ReadAt(offset, dest, length, error);
  }

 private:
  std::int64_t badFrom_;
  std::int64_t badTo_;
};

// Images past the reader's reach are the file's error, unless another came
// first: one error for each file.
TEST(JsonReportTest, ImagesPastTheReachOfTheReader) {
  const std::int64_t bootB =
      (std::int64_t{1} << 30) + expected::DiskB().TrackOffset(0) + d88::kSectorHeaderSize;
  const struct {
    const char* label;
    std::int64_t badFrom;
    std::string error;
  } cases[] = {
      {"nothing else", -1, "code=images_past_2gib offset=2147483648"},
      {"after a read error", bootB,
       "code=read_error offset=" + std::to_string(bootB) + " reason=Input/output error system=EIO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string document;
    report::FunctionOutput output([&document](std::string_view piece) { document += piece; });
    report::WriteJsonReport(
        facts::Source::File("big.d88", std::make_unique<PastTheReach>(
                                           c.badFrom, c.badFrom < 0 ? -1 : c.badFrom + 16)),
        output);
    const std::optional<JsonValue> value = d88test::ParseJson(document);
    ASSERT_TRUE(value.has_value()) << document;
    const JsonValue& file = (*value)["files"][0];
    EXPECT_EQ(file["images"].items.size(), 2u);
    std::string error;
    for (const d88test::JsonMember& member : file["error"].members) {
      if (member.value.IsNull()) continue;
      if (!error.empty()) error += ' ';
      error += member.name + "=" +
               (member.value.kind == JsonValue::Kind::kString ? member.value.Str()
                                                              : std::to_string(member.value.Int()));
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(file["error"].members.size(), 4u);
  }
}

// An object of codes and numbers, its members in order: "code=empty".
std::string Flat(const JsonValue& object) {
  std::string text;
  for (const d88test::JsonMember& member : object.members) {
    if (!text.empty()) text += ' ';
    text += member.name + "=" +
            (member.value.kind == JsonValue::Kind::kString ? member.value.Str()
                                                           : std::to_string(member.value.Int()));
  }
  return text;
}

// `bytes` that start as a zip archive does: its signature, then the
// version needed (2.0) and flags over the D88 header's name, size and
// write-protect byte.
std::vector<std::uint8_t> Zip(std::vector<std::uint8_t> bytes) {
  const std::uint8_t start[] = {'P', 'K', 3, 4, 0x14, 0, 0, 0, 8, 0};
  std::copy(std::begin(start), std::end(start), bytes.begin());
  bytes[d88::kWriteProtectOffset] = 0x5A;
  return bytes;
}

// What a file is, in the document: its format, or why it is no D88 file with
// the numbers of each reason, and then no images.
TEST(JsonReportTest, FormatAndWhyAFileIsNoD88File) {
  const std::vector<std::uint8_t> disk = d88test::StandardImage(2).Build();
  const std::string size = std::to_string(disk.size());
  const auto with = [&disk](std::size_t at, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> copy = disk;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  const std::vector<std::uint8_t> raw = d88test::BuildRaw2D(expected::Whole2D(expected::DiskA()));
  const struct {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* format;  // null: none
    std::string problem;
  } cases[] = {
      {"a D88 file", disk, "d88", ""},
      {"a raw 2D image", raw, "raw_2d", ""},
      {"an ImageDisk file", d88test::ImageDiskOf(expected::DiskA()).Build(), "imd", ""},
      // Cut short, it is a D88 file all the same.
      {"cut short", std::vector<std::uint8_t>(disk.begin(), disk.end() - 1), "d88", ""},
      {"empty", {}, nullptr, "code=empty file_size=0"},
      {"no header", std::vector<std::uint8_t>(disk.begin(), disk.begin() + 100), nullptr,
       "code=no_header file_size=100"},
      // A sound header that starts like a zip is a D88 file's, named so;
      // an archive's bytes make no sound header.
      {"a D88 file named like a zip", with(0, {'P', 'K', 3, 4, 0x14, 0}), "d88", ""},
      {"a zip archive", Zip(disk), nullptr, "code=archive archive=zip file_size=" + size},
      {"disk size below the header", with(d88::kDiskSizeOffset, {0x10, 0x02, 0, 0}), nullptr,
       "code=disk_size_below_header disk_size=528 file_size=" + size},
      // As unsigned as the header holds it: no negative size.
      {"disk size past the reach", with(d88::kDiskSizeOffset, {0xFF, 0xFF, 0xFF, 0xFF}), nullptr,
       "code=disk_size_past_reach disk_size=4294967295 file_size=" + size},
      {"write-protect byte", with(d88::kWriteProtectOffset, {0x01}), nullptr,
       "code=bad_write_protect byte=1 file_size=" + size},
      {"track offset", with(d88::kTrackTableOffset + 4 * 163, {0x01}), nullptr,
       "code=bad_track_offset track=163 track_offset=1 disk_size=" + size + " file_size=" + size},
      {"track offset past the reach", with(d88::kTrackTableOffset + 4 * 163, {0, 0, 0, 0x90}),
       nullptr,
       "code=bad_track_offset track=163 track_offset=2415919104 disk_size=" + size +
           " file_size=" + size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const JsonValue file = JsonOf(c.bytes, {})["files"][0];
    if (c.format != nullptr) {
      EXPECT_EQ(file["format"].Str(), c.format);
      EXPECT_TRUE(file["problem"].IsNull());
      EXPECT_EQ(file["images"].items.size(), 1u);
    } else {
      EXPECT_TRUE(file["format"].IsNull());
      EXPECT_EQ(Flat(file["problem"]), c.problem);
      EXPECT_TRUE(file["images"].items.empty());
    }
    EXPECT_TRUE(file["error"].IsNull());
  }
}

// Why a file is no D88 file, in words a person can act on: what to check
// about its name and size, an archive to unpack; what is wrong with its
// header is for scripts, in the JSON.
TEST(FormatProblemWordsTest, WhatAPersonCanCheck) {
  using Code = d88::FormatProblem::Code;
  const auto problem = [](Code code, std::int64_t fileSize, d88::Archive archive = {}) {
    d88::FormatProblem made;
    made.code = code;
    made.fileSize = fileSize;
    made.archive = archive;
    return made;
  };
  const struct {
    d88::FormatProblem problem;
    const char* name;
    const char* words;
  } cases[] = {
      {problem(Code::kNone, 0), "a.d88", ""},
      {problem(Code::kEmpty, 0), "a.d88", "the file is empty"},
      {problem(Code::kNoHeader, 17), "a.d88", "it holds only 17 bytes, too few for a disk image"},
      {problem(Code::kArchive, 9000, d88::Archive::kZip), "a.d88",
       "it is an archive (zip): unpack it first"},
      {problem(Code::kArchive, 9000, d88::Archive::kLzh), "a.lzh",
       "it is an archive (LZH): unpack it first"},
      {problem(Code::kBadWriteProtect, 5000), "a.d88",
       "it does not start with the header of a D88 disk image"},
      {problem(Code::kDiskSizePastReach, 300000), "game.2d",
       "a raw 2D image is 327680 bytes, and this file is 300000"},
      {problem(Code::kBadTrackOffset, 300000), "GAME.2D",
       "a raw 2D image is 327680 bytes, and this file is 300000"},
      {problem(Code::kBadTrackOffset, 327681), "game.2d",
       "a raw 2D image is 327680 bytes, and this file is larger"},
      {problem(Code::kArchive, 327680, d88::Archive::k7z), "game.2d",
       "it is an archive (7z): unpack it first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(report::FormatProblemWords(c.problem, c.name), c.words);
  }
  EXPECT_EQ(report::FileFormatWords(d88::FileFormat::kD88), "D88");
  EXPECT_EQ(report::FileFormatWords(d88::FileFormat::kRaw2D), "raw 2D");
  EXPECT_EQ(report::FileFormatWords(d88::FileFormat::kImageDisk), "ImageDisk");
}

// A tool that writes 160 table entries starts track 0 at 672, where the
// reader would take the bytes of its first record for tracks 160..163.
TEST(TrackTableReportTest, ATableOf160Entries) {
  Image image = expected::DiskB();
  image.tableEntries = 160;
  const std::vector<std::uint8_t> bytes = image.Build();
  Options ids;
  ids.ids = true;
  const std::string text = TextOf(bytes, ids);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "#0  offset 0  size " + std::to_string(bytes.size()) +
                "  2D  tracks 50  160-track table  \"\"  Disk B\n");
  EXPECT_EQ(text.find("track 161"), std::string::npos);
  const JsonValue document = JsonOf(bytes, ids);
  const JsonValue& disk = document["files"][0]["images"][0];
  EXPECT_EQ(disk["table_entries"].Int(), 160);
  EXPECT_EQ(disk["tracks"].Int(), expected::kTracks);
  EXPECT_EQ(disk["map"].items.size(), static_cast<std::size_t>(expected::kTracks));
}

}  // namespace

namespace {

// A header's disk size is as unsigned as the header holds it, for a later
// image too, whose size ends the chain of images.
TEST(JsonReportTest, SizesAreUnsigned) {
  Image past = expected::PlainDisk();
  past.diskSize = static_cast<std::int32_t>(0x90000000u);
  const JsonValue document = JsonOf(d88test::BuildFile({expected::DiskA(), past}), {});
  const JsonValue& images = document["files"][0]["images"];
  ASSERT_EQ(images.items.size(), 2u);
  EXPECT_EQ(images[1]["size"].Int(), 0x90000000);
  EXPECT_TRUE(images[1]["cut_short"].IsNull());
  const std::string text = TextOf(d88test::BuildFile({expected::DiskA(), past}));
  EXPECT_NE(text.find("size 2415919104"), std::string::npos) << text;
}

}  // namespace
