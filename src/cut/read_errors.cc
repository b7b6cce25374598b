#include "cut/read_errors.h"

std::string ReadErrorText(std::int64_t offset, std::string_view reason) {
  std::string text = "read error at offset " + std::to_string(offset) + ": ";
  text += reason;
  return text;
}

ReadErrorLog::ReadErrorLog(d88::D88Reader& reader) : reader_(reader), outer_(reader.GetReporter()) {
  reader_.SetReporter(this);
}

ReadErrorLog::~ReadErrorLog() {
  if (reader_.GetReporter() == this) reader_.SetReporter(outer_);
}

void ReadErrorLog::ReadError(std::int64_t offset, const std::string& reason) {
  latest_ = Error{offset, reason};
  if (first_.offset < 0) first_ = latest_;
  pending_ = true;
  if (outer_ != nullptr) outer_->ReadError(offset, reason);
}

std::string ReadErrorLog::First() const {
  return Any() ? ReadErrorText(first_.offset, first_.reason) : std::string();
}

std::optional<std::string> ReadErrorLog::TakeLatest() {
  if (!pending_) return std::nullopt;
  pending_ = false;
  return ReadErrorText(latest_.offset, latest_.reason);
}

bool ReportReadErrors(ReadErrorLog& errors, const console::Complainer& complainer, std::string_view path) {
  const std::optional<std::string> latest = errors.TakeLatest();
  if (!latest) return false;
  complainer.Complain(path, *latest);
  return true;
}
