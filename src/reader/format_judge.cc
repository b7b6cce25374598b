#include "reader/format_judge.h"

#include <algorithm>
#include <memory>

#include "reader/coding.h"
#include "reader/raw_2d_file.h"

namespace d88 {
namespace {

// Whether a read error cut the one read `run` makes short.
template <typename Read>
bool ReadsFail(BufferedFile& file, Read run) {
  run();
  return file.ReadFailed();
}

// The size of `file`, which holds at least `held` bytes, if it is below
// `bound`, else `bound`; -1 when a read error keeps it from being known. A
// file of unknown size shows it only by being read: single bytes are read
// on their own (no more of a stream is copied than they need), halving the
// stretch the file ends in.
std::int64_t SizeUpTo(BufferedFile& file, std::int64_t held, std::int64_t bound) {
  if (file.KnownSize() >= 0) return std::min(file.KnownSize(), bound);
  bool failed = false;
  // Whether the file holds `size` bytes.
  const auto holds = [&file, &failed](std::int64_t size) {
    bool there = false;
    failed = failed || ReadsFail(file, [&] {
               std::uint8_t byte;
               file.Seek(size - 1);
               there = file.ReadExact(&byte, 1);
             });
    return there;
  };
  if (held >= bound || holds(bound)) return failed ? -1 : bound;
  std::int64_t absent = bound;  // the file holds `held` bytes, not `absent`
  while (!failed && absent - held > 1) {
    const std::int64_t middle = held + (absent - held) / 2;
    (holds(middle) ? held : absent) = middle;
  }
  return failed ? -1 : held;
}

std::unique_ptr<RandomAccessFile> ReadAsD88(std::unique_ptr<RandomAccessFile> raw) {
  return std::make_unique<Raw2DFile>(std::move(raw));
}

}  // namespace

FileJudgement JudgeOpenedFile(BufferedFile& file) {
  std::uint8_t start[kHeaderSize];
  std::int32_t got = 0;
  if (ReadsFail(file, [&] {
        file.Seek(0);
        got = file.Read(start, kHeaderSize);
      })) {
    return FileJudgement();
  }
  std::int64_t size = got;
  if (got == kHeaderSize) {
    // As far as the rule looks: whether the file holds the disk size a sound
    // header gives, or whether it is exactly a raw 2D image.
    const std::int64_t bound = JudgeFirstHeader(start) ? std::int64_t{kRaw2DFileSize} + 1
                                                       : DecodeSigned32(start + kDiskSizeOffset);
    size = SizeUpTo(file, got, bound);
    // Nor can a stream be judged whose end was not seen: it went on past
    // what is read of one, or its copy failed.
    if (size < 0 || file.StreamProblem()) return FileJudgement();
  }
  const FileJudgement judgement = JudgeFile(start, size);
  if (judgement.format == FileFormat::kRaw2D) file.Present(ReadAsD88);
  return judgement;
}

}  // namespace d88
