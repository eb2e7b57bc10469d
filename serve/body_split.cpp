/*
 * Reads a body, in pieces of any size, as a JSON array of strings and hands each decoded string to
 * a sink. Feed drives a state machine. Between calls it keeps the state, the byte offset, the
 * partial string and a pending high surrogate, so a string or an escape may span pieces. Finish
 * must follow the last piece to tell a closed array from a cut-off body. Strings are capped at
 * kMaxNumberBytes, escapes become UTF-8, and an unpaired surrogate becomes U+FFFD. After a
 * failure, each call returns false and error_ names the byte offset.
 */
#include "serve/body_split.h"

#include <cstring>

#include "base/utf.h"

namespace serve {
namespace {

constexpr std::string_view kBom = zorvane::kByteOrderMark;

// Only these four bytes are JSON whitespace; a form feed between elements, for one, fails.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte that stands for itself inside a JSON string.
bool IsPlain(char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- A JSON array of strings ----

bool JsonArraySplitter::Fail(std::string_view what) {
  // offset_ has not yet moved past the byte being judged, so the message names the offending byte.
  state_ = State::kFailed;
  error_ = "the body is not a JSON array of strings: " + std::string(what) + " at byte " +
           std::to_string(offset_);
  return false;
}

void JsonArraySplitter::Append(std::string_view bytes) {
  // Keeps at most kMaxNumberBytes in all and drops the rest. The std::min stops the unsigned
  // subtraction from wrapping once string_ is full.
  string_.append(bytes.substr(0, kMaxNumberBytes - std::min(kMaxNumberBytes, string_.size())));
}

void JsonArraySplitter::AppendCode(char32_t code) {
  std::string utf8;
  base::AppendUtf8(code, &utf8);
  Append(utf8);
}

void JsonArraySplitter::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  FlushSurrogate();
  Append(bytes);
}

void JsonArraySplitter::PutCode(char32_t code) {
  FlushSurrogate();
  AppendCode(code);
}

void JsonArraySplitter::FlushSurrogate() {
  if (high_surrogate_ == 0) return;
  high_surrogate_ = 0;
  AppendCode(base::kReplacementCharacter);
}

// The sink's view points into string_, which is cleared right after, so the sink must copy what it
// keeps.
void JsonArraySplitter::EndString(const NumberSink& sink) {
  FlushSurrogate();
  sink(string_);
  string_.clear();
  ++strings_;
  state_ = State::kAfterString;
}

bool JsonArraySplitter::Feed(std::string_view piece, const NumberSink& sink) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    const char c = *p;
    switch (state_) {
      case State::kBeforeArray:
        // RFC 8259 lets a parser skip a byte-order mark.
        if (offset_ == bom_matched_ && bom_matched_ < kBom.size() && c == kBom[bom_matched_]) {
          ++bom_matched_;
          break;
        }
        // For example, one byte of the mark followed by '[' fails here, rather than being read as
        // an ordinary byte.
        if (bom_matched_ != 0 && bom_matched_ < kBom.size())
          return Fail("a broken byte-order mark");
        if (c == '[') {
          state_ = State::kFirstOrEnd;
        } else if (!IsJsonSpace(c)) {
          return Fail("no '[' to open the array");
        }
        break;
      case State::kFirstOrEnd:
      case State::kNext:
        if (c == '"') {
          state_ = State::kString;
        } else if (c == ']' && state_ == State::kFirstOrEnd) {
          state_ = State::kAfterArray;
        } else if (!IsJsonSpace(c)) {
          return Fail("element " + std::to_string(strings_ + 1) + " is not a string");
        }
        break;
      case State::kString: {
        // A run of plain bytes at once; a whole string within the piece, with
        // nothing kept from before, is handed on without a copy.
        const char* q = p;
        while (q < end && IsPlain(*q)) ++q;
        // Fast path: the closing quote lies in this piece and nothing is carried over, so the sink
        // gets a view into the piece itself, cut to the cap. The code below then moves p to the
        // quote, and the loop's ++p steps past it.
        if (q < end && *q == '"' && string_.empty() && high_surrogate_ == 0) {
          sink(std::string_view(p, std::min<std::size_t>(q - p, kMaxNumberBytes)));
          ++strings_;
          state_ = State::kAfterString;
        } else {
          Put(std::string_view(p, static_cast<std::size_t>(q - p)));
          // The piece ends inside the string: the state stays kString for the next Feed, and
          // returning here keeps the loop's ++p from going past end.
          if (q == end) {
            offset_ += static_cast<std::uint64_t>(q - p);
            return true;
          }
          offset_ += static_cast<std::uint64_t>(q - p);
          p = q;
          // After p = q, the break reaches the loop's ++p, which consumes the quote or backslash.
          if (*q == '"') {
            EndString(sink);
          } else if (*q == '\\') {
            state_ = State::kEscape;
          } else {
            return Fail("a control character inside a string");
          }
          break;
        }
        offset_ += static_cast<std::uint64_t>(q - p);
        p = q;
        break;
      }
      case State::kEscape: {
        // The two are parallel: 'n' is at index 5 in kFrom and maps to '\n' at index 5 in kTo.
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (c == 'u') {
          unicode_ = 0;
          hex_digits_ = 0;
          state_ = State::kUnicode;
        } else if (const std::size_t k = kFrom.find(c); k != std::string_view::npos) {
          Put(kTo.substr(k, 1));
          state_ = State::kString;
        } else {
          return Fail("an unknown escape");
        }
        break;
      }
      case State::kUnicode: {
        const int value = HexValue(c);
        if (value < 0) return Fail("a \\u escape without four hex digits");
        // The digits build up most significant first: "00e9" gives 0xE9.
        unicode_ = unicode_ * 16 + static_cast<char32_t>(value);
        if (++hex_digits_ < 4) break;
        state_ = State::kString;
        const char32_t unit = unicode_;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high_surrogate_ != 0 && low) {
          const char32_t joined = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
          high_surrogate_ = 0;
          PutCode(joined);
        } else if (high) {
          // When two high surrogates come in a row, the first is written as U+FFFD and the second
          // waits for its pair.
          FlushSurrogate();
          high_surrogate_ = unit;
        } else {
          PutCode(low ? base::kReplacementCharacter : unit);
        }
        break;
      }
      case State::kAfterString:
        if (c == ',') {
          state_ = State::kNext;
        } else if (c == ']') {
          state_ = State::kAfterArray;
        } else if (!IsJsonSpace(c)) {
          // strings_ already counts the element just closed, so this names the element after which
          // the comma is missing.
          return Fail("no ',' or ']' after element " + std::to_string(strings_));
        }
        break;
      case State::kAfterArray:
        if (!IsJsonSpace(c)) return Fail("text after the array");
        break;
      // Once failed, the state never changes, and error_ keeps the first message.
      case State::kFailed:
        return false;
    }
    ++p;
    ++offset_;
  }
  return true;
}

bool JsonArraySplitter::Finish() {
  if (state_ == State::kFailed) return false;
  if (state_ == State::kAfterArray) return true;
  // Only a body with no bytes at all gets this message. Whitespace alone, or a byte-order mark
  // alone, stays in kBeforeArray and gets the next one.
  if (offset_ == 0) return Fail("an empty body");
  if (state_ == State::kBeforeArray) return Fail("no '[' to open the array");
  return Fail("the array is not closed");
}

}  // namespace serve
