/*
 * Formats read errors as text and keeps a log of those a D88Reader reports. The log installs
 * itself as the reader's reporter and passes every error on to the reporter it replaced. It keeps
 * the first error for good, and the latest until it is taken.
 */
#include "cut/read_errors.h"

#include "console/messages.h"

std::string ReadErrorText(std::int64_t offset, std::string_view reason) {
  std::string text = "read error at offset " + std::to_string(offset) + ": ";
  text += reason;
  return text;
}

// The previous reporter is read before this one is installed; it is both where errors are passed
// on and what the destructor restores.
ReadErrorLog::ReadErrorLog(d88::D88Reader& reader) : reader_(reader), outer_(reader.GetReporter()) {
  reader_.SetReporter(this);
}

ReadErrorLog::~ReadErrorLog() {
  // The old reporter is restored only while this log is still the current one.
  if (reader_.GetReporter() == this) reader_.SetReporter(outer_);
}

void ReadErrorLog::ReadError(std::int64_t offset, const std::string& reason) {
  latest_ = Error{offset, reason};
  // first_.offset starts at -1, so only the first error is kept here.
  if (first_.offset < 0) first_ = latest_;
  pending_ = true;
  if (outer_ != nullptr) outer_->ReadError(offset, reason);
}

std::string ReadErrorLog::First() const {
  return Any() ? ReadErrorText(first_.offset, first_.reason) : std::string();
}

// Clearing pending_ means a step that met several errors is reported only once.
std::optional<ReadErrorLog::Error> ReadErrorLog::TakeLatest() {
  if (!pending_) return std::nullopt;
  pending_ = false;
  return latest_;
}

bool ReportReadErrors(ReadErrorLog& errors, const console::Complainer& complainer,
                      const console::Messages& messages, std::string_view path) {
  const std::optional<ReadErrorLog::Error> latest = errors.TakeLatest();
  if (!latest) return false;
  const console::Number offset(latest->offset);
  // TRANSLATORS: the file offset, then the system's reason.
  complainer.Complain(path, messages.Tr("read error at offset %s: %s"),
                      {console::TextOutput::Text(offset), complainer.Native(latest->reason)});
  return true;
}
