#include "reader/format_judge.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "reader/coding.h"
#include "reader/image_disk_file.h"
#include "reader/raw_2d_file.h"

namespace d88 {
namespace {

// Whether a read error cut the one read `run` makes short.
template <typename Read>
bool ReadsFail(BufferedFile& file, Read run) {
  run();
  return file.ReadFailed();
}

std::unique_ptr<PresentedFile> ReadAsD88(std::unique_ptr<RandomAccessFile> raw) {
  return std::make_unique<Raw2DFile>(std::move(raw));
}

// Of a file that starts with the ImageDisk signature, and whose first `got`
// bytes are at `start`, the offset of the byte that ends its comment; -1
// when the file holds none before kImageDiskCommentLimit, its end, or
// `failedAt`, where a read failed (-1: none has) or then fails.
std::int64_t CommentEnd(BufferedFile& file, const std::uint8_t* start, std::int32_t got,
                        std::int64_t& failedAt) {
  const auto* inStart = static_cast<const std::uint8_t*>(
      std::memchr(start + kImageDiskSignatureSize, kImageDiskCommentEnd,
                  static_cast<std::size_t>(got - kImageDiskSignatureSize)));
  if (inStart != nullptr) return inStart - start;
  if (failedAt >= 0) return -1;
  std::uint8_t chunk[4096];
  constexpr std::int32_t kChunk = static_cast<std::int32_t>(sizeof chunk);
  for (std::int64_t at = got; at < kImageDiskCommentLimit; at += kChunk) {
    file.Seek(at);
    const std::int32_t read = file.Read(chunk, kChunk);
    if (read < kChunk && file.ReadFailed()) failedAt = at + read;
    const auto* end = static_cast<const std::uint8_t*>(
        std::memchr(chunk, kImageDiskCommentEnd, static_cast<std::size_t>(read)));
    if (end != nullptr && at + (end - chunk) < kImageDiskCommentLimit) return at + (end - chunk);
    if (read < kChunk) return -1;
  }
  return -1;
}

// An ImageDisk file whose track records start at `tracksFrom`, read from
// now on as the D88 file of its disk.
FileJudgement ReadImageDisk(BufferedFile& file, std::int64_t tracksFrom, std::int64_t failedAt) {
  ImageDiskLayout layout = ReadImageDiskLayout(file, tracksFrom, failedAt);
  FileJudgement judgement;
  judgement.format = FileFormat::kImageDisk;
  judgement.imageDisk = layout.problem;
  file.Present(
      [&layout](std::unique_ptr<RandomAccessFile> imageDisk) -> std::unique_ptr<PresentedFile> {
        return std::make_unique<ImageDiskFile>(std::move(imageDisk), std::move(layout));
      });
  return judgement;
}

}  // namespace

FileJudgement JudgeOpenedFile(BufferedFile& file) {
  std::uint8_t start[kHeaderSize];
  std::int32_t got = 0;
  const bool failed = ReadsFail(file, [&] {
    file.Seek(0);
    got = file.Read(start, kHeaderSize);
  });
  // An ImageDisk file is one by its first bytes and its comment's end, which
  // may lie before a read error.
  if (got >= kImageDiskSignatureSize &&
      std::memcmp(start, kImageDiskSignature, kImageDiskSignatureSize) == 0) {
    // Where a read failed, so that it is not asked, and reported, again.
    std::int64_t failedAt = failed ? got : -1;
    const std::int64_t commentEnd = CommentEnd(file, start, got, failedAt);
    if (commentEnd >= 0) return ReadImageDisk(file, commentEnd + 1, failedAt);
    if (failedAt >= 0) return FileJudgement();
  }
  if (failed) return FileJudgement();
  std::int64_t size = got;
  // A sound first header makes a D88 file, whatever the file's size; of any
  // other file the rule asks whether it is exactly a raw 2D image, and the
  // size tells people what it is.
  if (got == kHeaderSize && JudgeFirstHeader(start)) {
    size = file.KnownSize() >= 0 ? file.KnownSize()
                                 : file.SizeUpTo(got, std::int64_t{kRaw2DFileSize} + 1);
    // Nor can a stream be judged whose end was not seen: it went on past
    // what is read of one, or its copy failed.
    if (size < 0 || file.StreamProblem()) return FileJudgement();
  }
  const FileJudgement judgement = JudgeFile(start, size);
  if (judgement.format == FileFormat::kRaw2D) file.Present(ReadAsD88);
  return judgement;
}

}  // namespace d88
