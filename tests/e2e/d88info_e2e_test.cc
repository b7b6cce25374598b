// Runs the built d88info as a child process and checks the exact bytes on
// standard output and standard error, the exit status, and that the working
// directory is left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "d88reader/file_format.h"
#include "report/words.h"
#include "support/child_process.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/json_value.h"
#include "support/sparse_file.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::ChildOptions;
using d88test::ChildOutcome;
using d88test::Image;
using expected::Bytes;

// Every test that writes its images through WriteImages passes this name, and the report's first
// line starts with it, as in "set.d88: 3 images".
constexpr char kImageName[] = "set.d88";

// Bytes of a plain disk: the header and tracks of 16 records of 256 bytes.
constexpr int kHeader = 688;
// A sector record is a 16-byte header followed by its data, so a 256-byte sector takes 272 bytes
// of the file.
constexpr int kRecord = 16 + 256;
// For the 50 tracks the reports show, this is 688 + 50 × 16 × 272 = 218288, the size printed for
// an undamaged Disk A.
constexpr int kPlainDisk = kHeader + expected::kTracks * 16 * kRecord;

// The second line of a recognised Disk A's report: six spaces, then each file with the bytes got
// over the bytes it should have.
const std::string kDiskAFiles =
    "      DRIVER 3072/3072  MAIN 7168/7168  OP 1792/1792  ED 7424/7424\n";

// Each test gets a fresh scratch directory, which is d88info's working directory and where the
// images are written.
class InfoTest : public testing::Test {
 protected:
  // Runs d88info with `arguments` after argv[0], in the work directory, and
  // checks that the directory holds afterwards what it held before.
  ChildOutcome Info(const std::vector<std::string>& arguments, ChildOptions options = {}) {
    // argv[0] is the tool's own path, so the usage and error lines name it as "d88info".
    std::vector<std::string> argv = {D88INFO_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    options.workDir = work_.path();
    // The listing is taken before the run and compared after it, so a temporary file or output
    // left behind in the working directory fails the test.
    const std::set<std::string> before = d88test::ListDirectory(work_.path());
    const ChildOutcome outcome = d88test::RunChild(D88INFO_PATH, argv, options);
    EXPECT_EQ(d88test::ListDirectory(work_.path()), before) << "d88info wrote in its directory";
    return outcome;
  }

  // The images are concatenated into one file in the order given, so image n's offset is the sum
  // of the sizes before it.
  void WriteImages(const std::vector<Image>& images, const std::string& name = kImageName) {
    d88test::WriteFile(work_ / name, d88test::BuildFile(images));
  }

  d88test::ScratchDir work_;
};

// Takes the image by value, so the image passed in keeps its own name.
Image Named(Image image, const std::string& name) {
  image.name = name;
  return image;
}

// 154 tracks of 26 sectors of 256 bytes.
Image HighDensityData() {
  // Its size is 688 + 154 × 26 × 272 = 1089776, the number the report prints for the third image.
  Image image = d88test::StandardImage(154, 26, 1);
  image.name = "DATA";
  // The report shows this media type as "2HD", where a plain disk shows "2D".
  image.mediaType = 0x20;
  return image;
}

TEST_F(InfoTest, ReportsEachImageAndTheCutOfEachDisk) {
  Image diskB = Named(expected::DiskB(), "GAME B");
  // Dropping one record makes PLANET stop there (0/2048) and shrinks Disk B by exactly one
  // 272-byte record.
  expected::RemoveSector(diskB, 45, 14);
  WriteImages({Named(expected::DiskA(), "GAME A"), diskB, HighDensityData()});
  // The third image's offset is then kPlainDisk + diskBSize, as the expected text spells out.
  const int diskBSize = kPlainDisk - kRecord;
  const ChildOutcome outcome = Info({kImageName});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "set.d88: 3 images\n"
            "#0  offset 0  size " +
                std::to_string(kPlainDisk) + "  2D  tracks 50  \"GAME A\"  Disk A\n" + kDiskAFiles +
                "#1  offset " + std::to_string(kPlainDisk) + "  size " + std::to_string(diskBSize) +
                "  2D  tracks 50  \"GAME B\"  Disk B\n"
                "      PLANET 0/2048 (track 45 sector 14 missing)  DEMO2 512/512\n"
                "#2  offset " +
                std::to_string(kPlainDisk + diskBSize) +
                "  size 1089776  2HD  tracks 154  \"DATA\"  not recognised: the boot sector "
                "carries neither disk's mark\n");
}

// Six images, one for each reason, are stored in one file, and the report must give the reasons in
// that order.
TEST_F(InfoTest, EveryWayAnImageIsNotRecognised) {
  Image noTrack = expected::PlainDisk();
  // With track 0 absent or sector 1 removed, both the first and the second image are reported as
  // having no boot sector.
  noTrack.tracks[0].reset();
  Image noSector = expected::PlainDisk();
  expected::RemoveSector(noSector, 0, 1);
  Image shortBoot = expected::DiskB();
  expected::Record(shortBoot, 0, 1).data.resize(100);
  // Disk A's mark lies within the first 8 bytes, so 100 bytes are enough.
  Image shortDiskA = expected::DiskA();
  expected::Record(shortDiskA, 0, 1).data.resize(100);
  Image largeSectors = expected::PlainDisk();
  // A size code of 3 makes the sector 1024 bytes, the size the last reason quotes.
  largeSectors.SetTrack(0, d88test::StandardTrack(0, 8, 3));
  WriteImages({noTrack, noSector, shortBoot, expected::PlainDisk(), shortDiskA, largeSectors});
  const ChildOutcome outcome = Info({kImageName});
  EXPECT_EQ(outcome.status, 0);
  const std::string text = outcome.out;
  const std::vector<std::string> reasons = {
      "not recognised: no boot sector\n",
      "not recognised: no boot sector\n",
      "not recognised: a boot sector of only 100 bytes\n",
      "not recognised: the boot sector carries neither disk's mark\n",
      "Disk A\n",
      "not recognised: track 0 sector 1 is 1024 bytes, not 256\n"};
  // Each search starts one byte past the last match, so the two identical "no boot sector" reasons
  // must be found at two separate places, in order.
  std::size_t from = 0;
  for (const std::string& reason : reasons) {
    SCOPED_TRACE(reason);
    // The reason follows the closing quote of the image name and two spaces, which keeps a reason
    // from matching inside a file line.
    const std::size_t at = text.find("\"  " + reason, from);
    ASSERT_NE(at, std::string::npos) << text;
    from = at + 1;
  }
}

TEST_F(InfoTest, ShortAndMissingFilesNameTheSector) {
  Image diskA = expected::DiskA();
  expected::RemoveSector(diskA, 24, 5);             // MAIN stops inside its second track
  expected::Record(diskA, 20, 1).data.resize(100);  // ED stops at a short sector
  expected::RemoveSector(diskA, 0, 6);              // DRIVER gets nothing
  Image diskB = expected::DiskB();
  // The report shows this byte as "write-protected".
  diskB.writeProtect = 0x10;
  // A media type the report has no name for is printed in hex, "0x30".
  diskB.mediaType = 0x30;
  // Dropping one whole track removes 16 records, so the size is kPlainDisk − 16 × 272 and the
  // track count falls to 49.
  diskB.tracks[48].reset();  // DEMO2's track is absent
  WriteImages({diskA, diskB});
  const ChildOutcome outcome = Info({kImageName});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // Two records are gone (2 × 272) and the short ED sector keeps 100 of its 256 bytes (156 fewer),
  // so 218288 − 544 − 156 = 217588.
  const int diskASize = kPlainDisk - 2 * kRecord - 156;
  EXPECT_EQ(outcome.out,
            "set.d88: 2 images\n"
            "#0  offset 0  size " +
                std::to_string(diskASize) +
                "  2D  tracks 50  \"\"  Disk A\n"
                "      DRIVER 0/3072 (track 0 sector 6 missing)  MAIN 5120/7168 (track 24 sector 5 "
                "missing)"
                "  OP 1792/1792  ED 4096/7424 (track 20 sector 1: 100 of 256 bytes)\n"
                "#1  offset " +
                std::to_string(diskASize) + "  size " + std::to_string(kPlainDisk - 16 * kRecord) +
                "  0x30  write-protected  tracks 49  \"\"  Disk B\n"
                "      PLANET 2048/2048  DEMO2 0/512 (track 48 sector 6 missing)\n");
}

// Only present tracks are listed, so the image counts 4 tracks, not 10.
TEST_F(InfoTest, IdsListEachPresentTrackInStoredOrder) {
  Image image;
  image.name = "IDS";
  image.SetTrack(0, d88test::StandardTrack(0, 16));
  d88test::Track interleaved;
  const d88test::Track inOrder = d88test::StandardTrack(3, 6);
  // The records are stored as R1, R3, R5, R2, R4, R6, and the ID list must keep that stored order
  // instead of sorting it.
  for (const std::size_t r : {1u, 3u, 5u, 2u, 4u, 6u})
    interleaved.records.push_back(inOrder.records[r - 1]);
  // Index 4 of the stored order is R4. Its different size code splits the run into "R1,3,5,2 N1",
  // then "R4 N2", then "R6 N1".
  interleaved.records[4].n = 2;  // R4 claims 512 bytes
  image.SetTrack(3, interleaved);
  d88test::Track repeated;
  // Five default records carry only their 16-byte headers, which is the 5 × 16 in the expected
  // size. Identical IDs are folded into "R1*5".
  repeated.records.assign(5, d88test::SectorRecord{});
  image.SetTrack(5, repeated);
  // Track 9 is cylinder 9 >> 1 = 4 and head 9 & 1 = 1, shown as "C4 H1".
  d88test::Track lone = d88test::StandardTrack(9, 1);
  image.SetTrack(9, lone);
  WriteImages({image});
  const ChildOutcome outcome = Info({"--ids", kImageName});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(
      outcome.out,
      "set.d88: 1 image\n"
      "#0  offset 0  size " +
          std::to_string(kHeader + (16 + 6 + 1) * kRecord + 5 * 16) +
          "  2D  tracks 4  \"IDS\"  not recognised: the boot sector carries neither disk's mark\n"
          "      track 0: 16 sectors  C0 H0 R1-16 N1\n"
          "      track 3: 6 sectors  C1 H1 R1,3,5,2 N1  C1 H1 R4 N2  C1 H1 R6 N1\n"
          "      track 5: 5 sectors  C0 H0 R1*5 N1\n"
          "      track 9: 1 sector  C4 H1 R1 N1\n");
}

// The map line of a track of the damaged disk that is as a plain disk has it.
std::string PlainMapLine(int track) {
  // The cylinder is track >> 1 and the head is track & 1. For example, track 7 gives "C3 H1 R1-16
  // N1".
  return "      track " + std::to_string(track) + ": 16 sectors  MFM  C" +
         std::to_string(track >> 1) + " H" + std::to_string(track & 1) + " R1-16 N1\n";
}

// The size 218132 is 218288 − 156. Track 14 lost a record and track 5 gained one, as the map below
// shows, and the short ED sector keeps 100 of its 256 bytes.
const std::string kDamagedImageLine =
    "#0  offset 0  size 218132  2D  tracks 50  \"DAMAGED A\"  Disk A, boot sector: ID CRC error\n"
    "      DRIVER 3072/3072  MAIN 7168/7168 (track 23 sector 5: data CRC error)"
    "  OP 768/1792 (track 14 sector 6 missing)  ED 4096/7424 (track 20 sector 1: 100 of 256 "
    "bytes)\n";

// Shared by the text and JSON tests, so both check the same damage.
Image DamagedDiskA() {
  Image image = Named(expected::DiskA(), "DAMAGED A");
  expected::Damage(image);
  return image;
}

TEST_F(InfoTest, DamagedDumpAndItsMap) {
  WriteImages({DamagedDiskA()});
  // A file that ends 200 bytes before its last sector's end, whose sectors
  // claim 512 bytes, on a table of 160 entries. It is the second image: of
  // a file whose first image is cut short, there is only that to say.
  Image cut = d88test::StandardImage(2, 2, 1);
  cut.name = "CUT";
  for (d88test::SectorRecord& record : cut.tracks[1]->records) record.n = 2;
  // With 160 table entries the header is 32 + 160 × 4 = 672 bytes, so the whole image is 672 + 4 ×
  // 272 = 1760 bytes.
  cut.tableEntries = 160;
  const Bytes cutBytes = cut.Build();
  // An empty Image builds to a bare 688-byte header with no tracks, which is image #0 of cut.d88.
  Bytes cutFile = Image().Build();
  // Dropping the last 200 bytes leaves 1560 of 1760. Track 1's R1 keeps its 256 stored bytes and
  // R2 keeps 56, both reported against the 512 claimed.
  cutFile.insert(cutFile.end(), cutBytes.begin(), cutBytes.end() - 200);
  d88test::WriteFile(work_ / "cut.d88", cutFile);

  const ChildOutcome plain = Info({kImageName});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, "set.d88: 1 image\n" + kDamagedImageLine);

  std::string map;
  // Only tracks that differ from a plain disk are listed. Every other track gets the line
  // PlainMapLine builds.
  const std::map<int, std::string> odd = {
      {0, "      track 0: 16 sectors  MFM  C0 H0 R1-16 N1  R1: ID CRC error  R9: deleted data\n"},
      {3, "      track 3: 16 sectors  mixed  C1 H1 R1-16 N1\n"},
      {4, "      track 4: 16 sectors  FM  C2 H0 R1-16 N1\n"},
      {5, "      track 5: 17 sectors  MFM  C2 H1 R1-16,3 N1  R3: duplicate ID\n"},
      {7, "      track 7: 16 sectors  MFM  C2 H1 R1 N1  C3 H1 R2-16 N1  R1: ID says C2 H1\n"},
      {9, "      track 9: 16 sectors  MFM  C4 H1 R1-16 N1  R4: count 20\n"},
      {11, "      track 11: 16 sectors  MFM  C5 H1 R1-16 N1  R2: status 0x40\n"},
      {14, "      track 14: 15 sectors  MFM  C7 H0 R1-5,7-16 N1\n"},
      {20, "      track 20: 16 sectors  MFM  C10 H0 R1-16 N1  R1: 100 of 256 bytes\n"},
      {23, "      track 23: 16 sectors  MFM  C11 H1 R1-16 N1  R5: data CRC error\n"},
      {24, "      track 24: 16 sectors  MFM  C12 H0 R1-16 N1  R2: no data mark\n"},
  };
  // The map covers every track index of the disk in order, one line each.
  for (int track = 0; track < expected::kTracks; ++track) {
    map += odd.contains(track) ? odd.at(track) : PlainMapLine(track);
  }
  const std::string cutReport =
      "cut.d88: 2 images\n"
      "#0  offset 0  size 688  2D  tracks 0  \"\"  not recognised: no boot sector\n"
      "#1  offset 688  size " +
      std::to_string(cutBytes.size()) +
      "  2D  tracks 2  160-track table  \"CUT\"  not recognised: the boot sector carries neither "
      "disk's mark, cut short: the file holds 1560 of its " +
      std::to_string(cutBytes.size()) +
      " bytes\n"
      "      track 0: 2 sectors  MFM  C0 H0 R1-2 N1\n"
      "      track 1: 2 sectors  MFM  C0 H1 R1-2 N2  R1: 256 of 512 bytes  R2: 56 of 512 bytes\n";
  // --map replaces --ids.
  const ChildOutcome withMap = Info({"--ids", "--map", kImageName, "cut.d88"});
  // Both files are reported in argument order, each followed by its map lines.
  EXPECT_EQ(withMap.status, 0);
  EXPECT_EQ(withMap.err, "");
  EXPECT_EQ(withMap.out, "set.d88: 1 image\n" + kDamagedImageLine + map + cutReport);
}

TEST_F(InfoTest, JsonDocument) {
  WriteImages({DamagedDiskA(), expected::DiskB()});
  d88test::WriteFile(work_ / "\xFF.d88", {});
  const ChildOutcome outcome = Info({"--json", "--map", kImageName, "missing.d88", "\xFF.d88"});
  // One file cannot be opened, so the status is 1 even though the other two are reported in the
  // document.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "d88info: missing.d88: No such file or directory\n");
  ASSERT_EQ(outcome.out.back(), '\n');
  std::string error;
  const std::optional<d88test::JsonValue> document = d88test::ParseJson(outcome.out, &error);
  ASSERT_TRUE(document.has_value()) << error;
  EXPECT_EQ((*document)["version"].Int(), 1);
  const d88test::JsonValue& files = (*document)["files"];
  // The document keeps one entry per argument, including the one that could not be opened.
  ASSERT_EQ(files.items.size(), 3u);

  EXPECT_EQ(files[0]["path"].Str(), kImageName);
  EXPECT_EQ(files[0]["format"].Str(), "d88");
  EXPECT_TRUE(files[0]["error"].IsNull());
  ASSERT_EQ(files[0]["images"].items.size(), 2u);
  const d88test::JsonValue& damaged = files[0]["images"][0];
  EXPECT_EQ(damaged["name"].Str(), "DAMAGED A");
  EXPECT_EQ(damaged["boot_status"]["code"].Str(), "id_crc_error");
  EXPECT_EQ(damaged["cut"][1]["stop"]["status"]["code"].Str(), "data_crc_error");
  EXPECT_EQ(damaged["cut"][1]["stop"]["status"]["byte"].Int(), 0xB0);
  // The map has one entry per track, as the text map has one line per track.
  EXPECT_EQ(damaged["map"].items.size(), static_cast<std::size_t>(expected::kTracks));
  // This is the JSON form of track 7's "R1: ID says C2 H1" in the text map.
  EXPECT_EQ(damaged["map"][7]["records"][0]["odd"][0].Str(), "id_not_track");
  const d88test::JsonValue& diskB = files[0]["images"][1];
  // Disk B starts right after the damaged Disk A, at its 218132 bytes.
  EXPECT_EQ(diskB["offset"].Int(), 218132);
  EXPECT_EQ(diskB["disk"].Str(), "B");
  EXPECT_EQ(diskB["cut"][0]["got"].Int(), 2048);

  EXPECT_EQ(files[1]["path"].Str(), "missing.d88");
  // A file that could not be opened has no format, only an error.
  EXPECT_TRUE(files[1]["format"].IsNull());
  EXPECT_EQ(files[1]["error"]["code"].Str(), "cannot_open");
  EXPECT_TRUE(files[1]["error"]["offset"].IsNull());
  EXPECT_EQ(files[1]["error"]["reason"].Str(), "No such file or directory");
  EXPECT_TRUE(files[1]["images"].items.empty());
  // A path that is not UTF-8 keeps its place with U+FFFD.
  EXPECT_EQ(files[2]["path"].Str(), "\xEF\xBF\xBD.d88");
  EXPECT_TRUE(files[2]["format"].IsNull());
  // An empty file is a problem of the file, not an error, so "error" stays null.
  EXPECT_EQ(files[2]["problem"]["code"].Str(), "empty");
  EXPECT_TRUE(files[2]["images"].items.empty());
  EXPECT_TRUE(files[2]["error"].IsNull());
}

// What of a stream was not read: the copy could not be made, or the stream
// went on past what is read of one. The diagnostic on standard error stays
// as it is.
TEST_F(InfoTest, JsonStreamErrors) {
  d88test::ScratchDir temporary;
  const fs::path missing = temporary / "missing";
  d88test::Image longDisk = expected::DiskA();
  longDisk.diskSize = 300 << 20;
  const struct {
    const char* label;
    Bytes bytes;
    bool endless;
    fs::path temporaryDir;
    int status;
    std::string err;
    const char* code;
    // The offset is set only where the tool stopped at a known place in the stream, here 256 MiB.
    std::optional<std::int64_t> offset;
    std::optional<std::string> reason;
    // False when the copy was never made, so there is no format and no image in the document.
    bool opened;
  } cases[] = {
      {"no room for the copy", d88test::BuildFile({expected::DiskA()}), false, missing, 1,
       "d88info: /dev/stdin: cannot create a temporary file in " + missing.string() +
           ": No such file or directory\n",
       "stream_copy_failed", std::nullopt,
       "cannot create a temporary file in " + missing.string() + ": No such file or directory",
       false},
      {"past the limit", longDisk.Build(), true, temporary.path(), 0,
       "d88info: /dev/stdin: only the first 256 MiB of a stream are read\n", "stream_past_limit",
       std::int64_t{256} << 20, std::nullopt, true},
  };
  // The text test for d88cut expects the same two lines on standard error, so the JSON output does
  // not change the diagnostic.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const d88test::PipeFeeder feeder(c.bytes, c.endless);
    ChildOptions options;
    options.standardInput = feeder.readEnd();
    // Pointing TMPDIR at a directory that does not exist makes creating the stream's copy fail.
    options.environment = {"TMPDIR=" + c.temporaryDir.string()};
    const ChildOutcome outcome = Info({"--json", "/dev/stdin"}, options);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    const std::optional<d88test::JsonValue> document = d88test::ParseJson(outcome.out);
    ASSERT_TRUE(document.has_value()) << outcome.out;
    const d88test::JsonValue& file = (*document)["files"][0];
    EXPECT_EQ(file["format"].IsNull(), !c.opened);
    EXPECT_EQ(file["images"].items.size(), c.opened ? 1u : 0u);
    const d88test::JsonValue& error = file["error"];
    EXPECT_EQ(error["code"].Str(), c.code);
    if (c.offset) {
      EXPECT_EQ(error["offset"].Int(), *c.offset);
    } else {
      EXPECT_TRUE(error["offset"].IsNull());
    }
    if (c.reason) {
      EXPECT_EQ(error["reason"].Str(), *c.reason);
    } else {
      EXPECT_TRUE(error["reason"].IsNull());
    }
    // In both cases nothing is left in the temporary directory: the copy is removed once read, or
    // was never created.
    EXPECT_TRUE(fs::is_empty(temporary.path()));
  }
}

// A file of more than 2 GiB, its zeros holes: Disk A and Disk B of 1 GiB
// each, then, 2 GiB into the file, where the reader's offsets do not reach,
// an image header. The report is of the images read; the line on standard
// error says what was not read, and the document names it.
TEST_F(InfoTest, ImagesPastTwoGiBAreSaid) {
  // 2^30. Two images of this size bring the next header to 2^31, one past the largest int32.
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  Image diskA = expected::DiskA();
  Image diskB = expected::DiskB();
  // 2^30 still fits in a signed 32-bit size field. The header sizes place Disk B at 1 GiB and the
  // third header at 2 GiB.
  diskA.diskSize = diskB.diskSize = static_cast<std::int32_t>(kGiB);
  // Only the headers and tracks are written; the rest of the file is holes, so the test does not
  // need 2 GiB of disk space.
  d88test::SparseFile(2 * kGiB)
      .Put(0, diskA.Build())
      .Put(kGiB, diskB.Build())
      .Put(2 * kGiB, Image().Build())
      .WriteTo(work_ / kImageName);
  const std::string line =
      std::string("d88info: ") + kImageName + ": images past 2 GiB into the file are not read\n";

  const ChildOutcome text = Info({kImageName});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, std::string(kImageName) + ": 2 images\n" +
                          "#0  offset 0  size 1073741824  2D  tracks 50  \"\"  Disk A\n" +
                          kDiskAFiles +
                          "#1  offset 1073741824  size 1073741824  2D  tracks 50  \"\"  Disk B\n" +
                          "      PLANET 2048/2048  DEMO2 512/512\n");
  // The two images are reported and status stays 0. Only the line on standard error tells of the
  // third header.
  EXPECT_EQ(text.err, line);

  const ChildOutcome json = Info({"--json", kImageName});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, line);
  const std::optional<d88test::JsonValue> document = d88test::ParseJson(json.out);
  ASSERT_TRUE(document.has_value()) << json.out;
  const d88test::JsonValue& file = (*document)["files"][0];
  EXPECT_EQ(file["images"].items.size(), 2u);
  EXPECT_EQ(file["error"]["code"].Str(), "images_past_2gib");
  // The document names the place where reading stopped, 2 × 2^30 = 2147483648.
  EXPECT_EQ(file["error"]["offset"].Int(), 2 * kGiB);
  EXPECT_TRUE(file["error"]["reason"].IsNull());
}

// A name made to take over the terminal of whoever looks at the file: set the
// window title, clear the screen, start an 8-bit control sequence; with a
// kanji and a backslash among them.
// Sixteen bytes, all a name can hold.
const std::string kHostileName =
    "\x1B]0;x\x07\x1B[2J\x9B"
    "2J\x94\x46\\";

TEST_F(InfoTest, NamesCannotControlTheTerminal) {
  Image image = expected::DiskA();
  image.name = kHostileName;
  // The file name itself starts with an escape sequence, to check the echoed path as well as the
  // image name.
  WriteImages({image}, "\x1B[31mred.d88");
  const std::string quotedName = "\"\\x1B]0;x\\x07\\x1B[2J\\x9B2J\x94\x46\\\\\"";
  const std::string utf8Name = "\"\\x1B]0;x\\x07\\x1B[2J\\x9B2J認\\\\\"";
  // A pipe gets the locale's character set as a terminal does; in the C
  // locale the name's bytes as they are.
  const struct {
    const char* label;
    std::vector<std::string> environment;
    bool terminal;
    std::string name;
  } cases[] = {
      {"into a pipe in the C locale", {"LANG=C"}, false, quotedName},
      {"into a pipe in a UTF-8 locale", {"LANG=C.UTF-8"}, false, utf8Name},
      {"onto a UTF-8 terminal", {"LANG=C.UTF-8"}, true, utf8Name},
      {"onto an ASCII terminal", {"LANG=C"}, true, "\"\\x1B]0;x\\x07\\x1B[2J\\x9B2J\\x94F\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.environment = c.environment;
    options.stdoutIsTerminal = c.terminal;
    // Every case expects the path's escape byte shown as "\x1B", into a pipe as well as onto a
    // terminal.
    const ChildOutcome outcome = Info({"\x1B[31mred.d88"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "\\x1B[31mred.d88: 1 image\n#0  offset 0  size " +
                               std::to_string(kPlainDisk) + "  2D  tracks 50  " + c.name +
                               "  Disk A\n" + kDiskAFiles);
  }
}

TEST_F(InfoTest, FilesThatCannotBeOpenedAreSaidAndTheOthersReported) {
  WriteImages({expected::DiskA()});
  fs::create_directory(work_ / "folder.d88");
  // The arguments are handled in order, so the two error lines come in argument order, and the
  // readable file between them is still reported.
  const ChildOutcome outcome = Info({"missing.d88", kImageName, "folder.d88"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "set.d88: 1 image\n#0  offset 0  size " + std::to_string(kPlainDisk) +
                             "  2D  tracks 50  \"\"  Disk A\n" + kDiskAFiles);
  EXPECT_EQ(
      outcome.err,
      "d88info: missing.d88: No such file or directory\nd88info: folder.d88: Is a directory\n");
}

TEST_F(InfoTest, CommandLine) {
  WriteImages({expected::DiskA()});
  // An empty file called "--ids" lets the "--" case show that the name after it is read as a file.
  d88test::WriteFile(work_ / "--ids", {});
  const std::string usage =
      "Usage: d88info [--ids] [--map] [--json] FILE...\nTry 'd88info --help' for more "
      "information.\n";
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string outStart;  // the beginning of standard output
    std::string err;
  } cases[] = {
      {"no FILE", {}, 2, "", "d88info: no FILE given\n" + usage},
      {"only options", {"--ids"}, 2, "", "d88info: no FILE given\n" + usage},
      {"an unknown option",
       {"--idz", kImageName},
       2,
       "",
       "d88info: unknown option '--idz'\n" + usage},
      {"a short option", {"-i", kImageName}, 2, "", "d88info: unknown option '-i'\n" + usage},
      {"help wins",
       {kImageName, "--help"},
       0,
       "Usage: d88info [--ids] [--map] [--json] FILE...\n",
       ""},
      {"version", {"--version"}, 0, std::string("d88info ") + D88_VERSION + "\n", ""},
      {"-- ends the options", {"--", "--ids"}, 0, "--ids: not a D88 file: the file is empty\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ChildOutcome outcome = Info(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    // Only the start of standard output is compared, so the full help text need not be repeated
    // here.
    EXPECT_EQ(outcome.out.substr(0, c.outStart.size()), c.outStart);
    // Where no start is given, standard output must be wholly empty.
    if (c.outStart.empty()) {
      EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(outcome.err, c.err);
  }
}

// A write that fails ends the report: one line at the end, status 1, as
// the GNU tools do, whatever failed and whatever was being written.
TEST_F(InfoTest, WriteErrorsAreSaidAndEndTheRun) {
  // Far more than a pipe holds: the reader below goes away first.
  WriteImages(std::vector<Image>(64, expected::DiskA()));
  // Every write to /dev/full fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    int standardOutput;
    std::string err;
  } cases[] = {
      {"a full disk", {kImageName}, full, "d88info: write error: No space left on device\n"},
      {"--ids on a full disk",
       {"--ids", kImageName},
       full,
       "d88info: write error: No space left on device\n"},
      {"--help on a full disk",
       {"--help"},
       full,
       "d88info: write error: No space left on device\n"},
      {"--version on a full disk",
       {"--version"},
       full,
       "d88info: write error: No space left on device\n"},
      {"standard output closed",
       {kImageName},
       d88test::kClosedOutput,
       "d88info: write error: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.standardOutput = c.standardOutput;
    const ChildOutcome outcome = Info(c.arguments, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
  }
  close(full);

  // d88info --ids FILE | head -c 20, with SIGPIPE ignored (the child
  // inherits the test's ignoring it).
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // The thread stands in for `head -c 20`: it reads at most 20 bytes, or stops at end of file, and
  // then closes its end.
  std::thread head([reader = ends[0]] {
    char first[20];
    std::size_t got = 0;
    while (got < sizeof first) {
      const ssize_t n = read(reader, first + got, sizeof first - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(reader);
  });
  ChildOptions options;
  options.standardOutput = ends[1];
  const ChildOutcome outcome = Info({"--ids", kImageName}, options);
  // The test's own copy of the write end must be closed. Otherwise, if the child wrote fewer than
  // 20 bytes, the reader would never see end of file and join would hang.
  close(ends[1]);
  head.join();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "d88info: write error: Broken pipe\n");
}

TEST_F(InfoTest, StreamIsReportedAsTheFile) {
  const d88test::PipeFeeder feeder(d88test::BuildFile({expected::DiskA()}));
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  const ChildOutcome outcome = Info({"/dev/stdin"}, options);
  EXPECT_EQ(outcome.status, 0);
  // A stream is reported under the path it was given, with the same numbers as a file holding the
  // same bytes.
  EXPECT_EQ(outcome.out, "/dev/stdin: 1 image\n#0  offset 0  size " + std::to_string(kPlainDisk) +
                             "  2D  tracks 50  \"\"  Disk A\n" + kDiskAFiles);
  EXPECT_EQ(outcome.err, "");
}

// A raw 2D image is one image, named so on its line; "-" is standard input,
// whether a pipe or a file, and ./- a file called "-".
TEST_F(InfoTest, Raw2DImagesAndStandardInput) {
  const Bytes raw = d88test::BuildRaw2D(expected::Whole2D(expected::DiskA()));
  d88test::WriteFile(work_ / "a.2d", raw);
  d88test::WriteFile(work_ / "-", d88test::BuildRaw2D(expected::Whole2D(expected::DiskB())));
  // A raw 2D image is 80 × 16 × 256 = 327680 bytes, but it is reported at its D88 size, 688 + 80 ×
  // 16 × 272 = 348848.
  const std::string imageLine = "#0  offset 0  size 348848  2D  raw 2D  tracks 80  \"\"  ";
  const std::string diskA = imageLine + "Disk A\n" + kDiskAFiles;
  const std::string diskB = imageLine + "Disk B\n      PLANET 2048/2048  DEMO2 512/512\n";
  // "./-" names the file called "-", so Disk B is reported from it, not standard input.
  const ChildOutcome fromFile = Info({"a.2d", "./-"});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(fromFile.out, "a.2d: 1 image\n" + diskA + "./-: 1 image\n" + diskB);
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a file");
    const d88test::PipeFeeder feeder(raw);
    ChildOptions options;
    options.standardInput =
        pipe ? feeder.readEnd() : open((work_ / "a.2d").c_str(), O_RDONLY | O_CLOEXEC);
    const ChildOutcome outcome = Info({"-"}, options);
    // Only the descriptor opened here for the file case is closed. The pipe's read end belongs to
    // the feeder.
    if (!pipe) close(options.standardInput);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "-: 1 image\n" + diskA);
  }
}

// An ImageDisk file is one image, named so on its line and in the document,
// from a file and from a pipe.
TEST_F(InfoTest, ImageDiskFilesAreNamedSo) {
  const Bytes imageDisk = d88test::ImageDiskOf(expected::DiskA()).Build();
  d88test::WriteFile(work_ / "a.imd", imageDisk);
  // The ImageDisk file is reported with the size the same disk has as a D88 image, kPlainDisk.
  const std::string diskA = "#0  offset 0  size " + std::to_string(kPlainDisk) +
                            "  2D  ImageDisk  tracks 50  \"\"  Disk A\n" + kDiskAFiles;
  const ChildOutcome fromFile = Info({"a.imd"});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(fromFile.out, "a.imd: 1 image\n" + diskA);
  const d88test::PipeFeeder feeder(imageDisk);
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  const ChildOutcome fromPipe = Info({"-"}, options);
  EXPECT_EQ(fromPipe.status, 0);
  EXPECT_EQ(fromPipe.err, "");
  EXPECT_EQ(fromPipe.out, "-: 1 image\n" + diskA);

  const ChildOutcome json = Info({"--json", "a.imd"});
  EXPECT_EQ(json.status, 0);
  const std::optional<d88test::JsonValue> document = d88test::ParseJson(json.out);
  ASSERT_TRUE(document);
  const d88test::JsonValue& file = (*document)["files"][0];
  EXPECT_EQ(file["format"].Str(), "imd");
  EXPECT_TRUE(file["problem"].IsNull());
  EXPECT_EQ(file["images"].items.size(), 1u);
}

// A file that is no D88 file is said to be none, and why, in one line, with
// the numbers, and counts as reported: exit status 0. A pipe of it the same.
TEST_F(InfoTest, FilesThatAreNoD88FilesAreOneLine) {
  const Bytes diskA = expected::DiskA().Build();
  const std::string diskASize = std::to_string(diskA.size());
  std::string text;
  while (text.size() < 1500) text += "root:x:0:0:root:/root:/bin/bash\n";
  Bytes random;
  for (int r = 1; r <= 20; ++r) {
    const Bytes piece = d88test::SectorPattern(99, r, 256);
    random.insert(random.end(), piece.begin(), piece.end());
  }
  // The reader's own judgement is asserted first, so the case is known to be rejected before the
  // tool's wording is compared.
  const d88::FileJudgement randomJudgement =
      d88::JudgeFile(random.data(), static_cast<std::int64_t>(random.size()));
  ASSERT_TRUE(randomJudgement.problem);
  Bytes trackInHeader = diskA;
  // Only the low three bytes of the fourth track table entry are written, making it point 100
  // bytes in, inside the 688-byte header.
  trackInHeader[d88::kTrackTableOffset + 4 * 3] = 100;
  trackInHeader[d88::kTrackTableOffset + 4 * 3 + 1] = 0;
  trackInHeader[d88::kTrackTableOffset + 4 * 3 + 2] = 0;
  const std::string noHeader = "it does not start with the header of a D88 disk image";
  const struct {
    const char* name;
    Bytes bytes;
    std::string why;
  } cases[] = {
      {"empty", {}, "the file is empty"},
      {"text", Bytes(text.begin(), text.end()), noHeader},
      {"zeros", Bytes(100000), noHeader},
      {"random", random, noHeader},
      {"a truncated header", Bytes(diskA.begin(), diskA.begin() + 500),
       "it holds only 500 bytes, too few for a disk image"},
      {"a track inside the header", trackInHeader, noHeader},
      // What a person checks: a raw 2D image's size, or an archive to unpack.
      {"game.2d", Bytes(300000), "a raw 2D image is 327680 bytes, and this file is 300000"},
      {"set.zip", Bytes{'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0},
       "it is an archive (zip): unpack it first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d88test::WriteFile(work_ / c.name, c.bytes);
    const ChildOutcome fromFile = Info({c.name});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.out, std::string(c.name) + ": not a D88 file: " + c.why + "\n");
    const d88test::PipeFeeder feeder(c.bytes);
    ChildOptions options;
    options.standardInput = feeder.readEnd();
    const ChildOutcome fromPipe = Info({"-"}, options);
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.err, "");
    // A pipe has no name to tell by.
    EXPECT_EQ(fromPipe.out,
              "-: not a D88 file: " + (std::string(c.name) == "game.2d" ? noHeader : c.why) + "\n");
  }
}

// Images made by other programs: each is reported, one line per image, and
// none is a disk of the set.
TEST(InfoCorpusTest, ReportsImagesMadeElsewhere) {
  // The test runs only when the environment names a directory of images; otherwise it is skipped.
  const char* corpus = std::getenv("D88_CORPUS_DIR");
  if (corpus == nullptr || !fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus of D88 images here";
  std::vector<std::string> argv = {D88INFO_PATH, "--ids"};
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".d88" || extension == ".d77") argv.push_back(entry.path().string());
  }
  // argv holds the tool's path and "--ids", so at least one image file must have been added.
  ASSERT_GT(argv.size(), 2u);
  d88test::ScratchDir work;
  ChildOptions options;
  options.workDir = work.path();
  const ChildOutcome outcome = d88test::RunChild(D88INFO_PATH, argv, options);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(fs::is_empty(work.path()));
  std::size_t files = 0;
  std::size_t images = 0;
  std::size_t announced = 0;
  std::size_t lineStart = 0;
  while (lineStart < outcome.out.size()) {
    const std::size_t lineEnd = outcome.out.find('\n', lineStart);
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string line = outcome.out.substr(lineStart, lineEnd - lineStart);
    // No byte below 0x20 may reach the output, so names and IDs from these images cannot carry
    // terminal controls.
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
    // An image line starts with "#", and none of these images may be taken for a disk of the set.
    if (line.rfind("#", 0) == 0) {
      ++images;
      EXPECT_NE(line.find("  not recognised: "), std::string::npos) << line;
    } else if (line.rfind(" ", 0) != 0) {
      ++files;
      const std::size_t colon = line.rfind(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      announced += std::stoul(line.substr(colon + 2));
    }
    lineStart = lineEnd + 1;
  }
  // Each image file given gets exactly one heading.
  EXPECT_EQ(files, argv.size() - 2);
  // The image lines must add up to the counts the headings announced.
  EXPECT_EQ(images, announced);
}

}  // namespace
