// Writes a D88 file that makes every walk long and every skip large, for the
// benchmark of time bounded by the bytes read:
//
//   d88sparse PATH
//
// Image 0 is Disk A whose tracks all lead to one chain of 4095 records, each
// with 65535 bytes of data: records with an ID the tool never asks for come
// first, every sector a cut of Disk A reads comes last. The header after
// image 0 claims a negative disk size that leads back to image 0, so the
// file's 64 images are image 0 and that header, 32 times each. Data are
// holes: the file is 268 MB long and takes about 16 MB on disk.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_format.h"
#include "support/catalogue_disks.h"
#include "support/image_builder.h"

namespace {

using d88test::Disk;

constexpr std::uint16_t kChainRecords = 4095;
constexpr std::uint16_t kDataSize = 0xFFFF;
constexpr std::int64_t kRecordBytes = d88::kSectorHeaderSize + kDataSize;
// No track index of the tool maps to this cylinder.
constexpr std::uint8_t kUnaskedCylinder = 0xFF;

void Write(std::ofstream& out, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
  out.seekp(offset);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteSparseChain(const std::string& path) {
  const std::vector<d88::RunSector> wanted = WantedSectors(Disk::kA);
  const std::int64_t imageSize = d88::kHeaderSize + kChainRecords * kRecordBytes;

  d88test::Image image;
  image.name = "SPARSE CHAIN";
  image.diskSize = static_cast<std::int32_t>(imageSize);
  for (auto& entry : image.trackEntries) entry = d88::kHeaderSize;
  d88test::Image back;
  back.name = "BACK TO 0";
  back.diskSize = static_cast<std::int32_t>(-imageSize);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Write(out, 0, image.Build());
  std::int64_t offset = d88::kHeaderSize;
  for (std::size_t i = 0; i < kChainRecords; ++i, offset += kRecordBytes) {
    const std::size_t firstWanted = kChainRecords - wanted.size();
    d88test::SectorRecord record;
    if (i >= firstWanted) {
      record = WantedRecord(Disk::kA, wanted[i - firstWanted]);
    } else {
      record.c = kUnaskedCylinder;
      record.n = catalogue::kSizeCode;
    }
    record.dataSize = kDataSize;
    const d88test::SectorHeader header = d88test::EncodeSectorHeader(record, kChainRecords);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    Write(out, offset, bytes);
  }
  Write(out, imageSize, back.Build());
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s PATH\n", argc > 0 ? argv[0] : "d88sparse");
    return 2;
  }
  try {
    WriteSparseChain(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "d88sparse: %s\n", error.what());
    return 1;
  }
  return 0;
}
