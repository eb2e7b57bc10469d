// The result of every call of the data-access layer that can fail: no error
// escapes the layer as an exception. A failure carries a description, a
// Chinese sentence naming the cause, as a Chinese-language provider words it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace ado {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Fail(std::u16string_view description) {
    return Status(std::u16string(description));
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::u16string& description() const { return description_; }

 private:
  Status() = default;
  explicit Status(std::u16string description)
      : failed_(true), description_(std::move(description)) {}

  bool failed_ = false;
  std::u16string description_;
};

}  // namespace ado
