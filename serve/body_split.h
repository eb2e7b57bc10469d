// The numbers of a POST body, taken from it piece by piece as the body
// arrives, so that no body is ever held whole. Numbers one per line
// (text/plain) are read by the engine's line rules (core/line_rules.h), as
// zorvane-lookup --batch reads them; a JSON array of strings
// (application/json) is split here.
//
// The splitter hands every number to a callback as soon as its end has
// come; a number whose end has not come yet is kept, cut to its first
// kMaxNumberBytes bytes (the rest is read past), so a splitter's memory is
// bounded whatever the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/line_rules.h"

namespace serve {

// The longest text judged and shown: the batch's longest line.
inline constexpr std::size_t kMaxNumberBytes = zorvane::kMaxLineBytes;

using NumberSink = std::function<void(std::string_view number)>;

// A JSON array of strings (RFC 8259: whitespace around the tokens, every
// escape, \u surrogate pairs joined). One number per string, an empty one
// too, so that the answer's records line up with the array. A lone
// surrogate becomes U+FFFD; bytes that are not UTF-8 are taken as they are
// (the record shows them as U+FFFD, as the batch does). Anything else, a
// control character inside a string, or text after the array is an error.
class JsonArraySplitter {
 public:
  // False at the first error (error() says what and where); numbers before
  // it have been handed on.
  bool Feed(std::string_view piece, const NumberSink& sink);
  // The body has ended; false when the array is not complete.
  bool Finish();

  const std::string& error() const { return error_; }

 private:
  enum class State : std::uint8_t {
    kBeforeArray,
    kFirstOrEnd,  // after '['
    kString,
    kEscape,
    kUnicode,
    kAfterString,
    kNext,  // after ','
    kAfterArray,
    kFailed,
  };

  bool Fail(std::string_view what);
  // Append and AppendCode add to the string, cut to kMaxNumberBytes; Put
  // and PutCode first settle a high surrogate left waiting for its low half.
  void Append(std::string_view bytes);
  void AppendCode(char32_t code);
  void Put(std::string_view bytes);
  void PutCode(char32_t code);
  void FlushSurrogate();
  void EndString(const NumberSink& sink);

  State state_ = State::kBeforeArray;
  std::uint64_t offset_ = 0;  // of the byte being read, in the body
  std::size_t bom_matched_ = 0;
  std::string string_;  // the string being read, cut to kMaxNumberBytes
  char32_t unicode_ = 0;
  int hex_digits_ = 0;
  char32_t high_surrogate_ = 0;  // waiting for its low half
  std::uint64_t strings_ = 0;
  std::string error_;
};

}  // namespace serve
