// The read errors a reader meets, as its Reporter tells them: what d88cut
// and d88info say about them, and what tells a cut run that bytes were
// lost.

#ifndef D88_CUT_READ_ERRORS_H_
#define D88_CUT_READ_ERRORS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/complainer.h"
#include "console/messages.h"
#include "d88reader/d88_reader.h"

// "read error at offset N: REASON".
std::string ReadErrorText(std::int64_t offset, std::string_view reason);

// What d88cut and d88info say of a file that holds images past the reach
// of the reader's offsets (D88Reader::GetUnreadImagesOffset), for
// Messages::Tr.
inline constexpr std::string_view kImagesPast2GiB =
    console::TrNoop("images past 2 GiB into the file are not read");

// The read errors a reader tells while this lives: it is the reader's
// reporter from its making to its end, and passes each error on to the
// reporter set before it, so that the log of one cut run sits inside the
// log of the whole file. Logs of one reader end in the reverse order of
// their making, as locals do.
class ReadErrorLog : public d88::D88Reader::Reporter {
 public:
  explicit ReadErrorLog(d88::D88Reader& reader);
  ~ReadErrorLog() override;
  ReadErrorLog(const ReadErrorLog&) = delete;
  ReadErrorLog& operator=(const ReadErrorLog&) = delete;

  void ReadError(std::int64_t offset, const std::string& reason) override;

  // Whether any error came.
  bool Any() const { return first_.offset >= 0; }
  // The first error, as ReadErrorText gives it; "" when none came.
  std::string First() const;
  // The first error's file offset and reason; -1 and "" when none came.
  std::int64_t FirstOffset() const { return first_.offset; }
  const std::string& FirstReason() const { return first_.reason; }

  // Where a read error was, and why, in the system's words.
  struct Error {
    std::int64_t offset = -1;
    std::string reason;
  };

  // Whether errors came since the last TakeLatest.
  bool Pending() const { return pending_; }
  // The latest error that came since the last call; none when no error
  // came.
  std::optional<Error> TakeLatest();

 private:
  d88::D88Reader& reader_;
  d88::D88Reader::Reporter* outer_;
  Error first_;
  Error latest_;
  bool pending_ = false;
};

// Writes one line, "PROGRAM: PATH: read error at offset N: REASON", when
// errors came to `errors` since the last call, naming the latest of them:
// a program calls it after each of its steps, and a step that met read
// errors gets one line, however many it met. True if it wrote one.
bool ReportReadErrors(ReadErrorLog& errors, const console::Complainer& complainer,
                      const console::Messages& messages, std::string_view path);

#endif  // D88_CUT_READ_ERRORS_H_
