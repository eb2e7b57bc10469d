// The result of every call of the data-access layer that can fail: no error
// escapes the layer as an exception. A failure carries a description, a
// Chinese sentence naming the cause, as a Chinese-language provider words it.
// A failure to open a file also says what kind it is, and the system's or
// SQLite's reason when there is one, for callers that speak to programs
// rather than to the window's user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ado {

enum class Cause : std::uint8_t {
  kOther,
  kNoSuchFile,
  kCannotRead,    // a file, but no permission or a read error
  kNotADatabase,  // not a database of the program's, or a damaged one
  kWrongPassword,
  kOutOfMemory,
};

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Fail(std::u16string_view description, Cause cause = Cause::kOther,
                     std::string reason = {}) {
    return Status(std::u16string(description), cause, std::move(reason));
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::u16string& description() const { return description_; }
  Cause cause() const { return cause_; }
  // The system's or SQLite's own words (English), or empty.
  const std::string& reason() const { return reason_; }

 private:
  Status() = default;
  Status(std::u16string description, Cause cause, std::string reason)
      : failed_(true),
        cause_(cause),
        description_(std::move(description)),
        reason_(std::move(reason)) {}

  bool failed_ = false;
  Cause cause_ = Cause::kOther;
  std::u16string description_;
  std::string reason_;
};

}  // namespace ado
