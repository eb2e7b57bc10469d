#include "libzorvane/judge.h"

#include "base/utf.h"
#include "lookup/decompose.h"
#include "lookup/number_box.h"
#include "platform/gbk.h"

namespace zorvane {

WindowVerdict JudgeAsWindow(std::string_view gbk_text) {
  分解结果 结果 = 分解文本(截取号码框容量(gbk_text));
  WindowVerdict verdict;
  verdict.leading = 结果.各位数字[0];
  verdict.block = std::move(结果.号段);
  if (verdict.leading == 1) {
    // Leading element 1 means 10^10 <= value < 2*10^10: the block is the
    // seven digits of elements 1 to 7.
    for (std::size_t k = 0; k < 7; ++k) {
      verdict.block_number =
          verdict.block_number * 10 + static_cast<std::uint32_t>(结果.各位数字[k]);
    }
  }
  return verdict;
}

namespace {

enum class Kind : std::uint8_t { kDigit, kPlus, kBlank, kDash, kDot, kOther };

struct Token {
  Kind kind;
  char digit;  // the ASCII digit, for kDigit
};

Token Classify(char32_t c) {
  if (c >= U'0' && c <= U'9') return {Kind::kDigit, static_cast<char>(c)};
  if (c >= U'\uFF10' && c <= U'\uFF19')
    return {Kind::kDigit, static_cast<char>('0' + (c - 0xFF10))};
  switch (c) {
    case U'+':
    case U'\uFF0B':
      return {Kind::kPlus, 0};
    case U' ':
    case U'\t':
    case U'\u00A0':
    case U'\u3000':
      return {Kind::kBlank, 0};
    case U'-':
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2212':
    case U'\uFF0D':
      return {Kind::kDash, 0};
    case U'.':
    case U'\uFF0E':
      return {Kind::kDot, 0};
    default:
      return {Kind::kOther, 0};
  }
}

bool IsSeparator(Kind k) { return k == Kind::kBlank || k == Kind::kDash || k == Kind::kDot; }

}  // namespace

std::optional<std::string> NormalizeNumber(std::string_view utf8) {
  // One pass, keeping only digits and plus signs: no form longer than +86 or
  // 0086 and eleven digits can become a number, so the text is given up as
  // soon as more are kept, and nothing grows with the text.
  constexpr std::size_t kLongestForm = 15;
  std::string kept;
  bool any = false;          // a digit or plus sign seen
  Kind last = Kind::kOther;  // the last digit or plus sign's kind
  bool in_run = false;       // inside a run of separators after the first digit or plus
  bool run_after_digit = false;
  bool run_only_blanks = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const base::Utf8Char c = base::DecodeUtf8(utf8.substr(i));
    i += c.length;
    const Token t = Classify(c.code);
    if (t.kind == Kind::kOther) return std::nullopt;  // can never become all digits
    if (IsSeparator(t.kind)) {
      if (!any) {
        if (t.kind != Kind::kBlank) return std::nullopt;  // only blanks lead
        continue;
      }
      if (!in_run) {
        in_run = true;
        run_after_digit = last == Kind::kDigit;
        run_only_blanks = true;
      }
      run_only_blanks = run_only_blanks && t.kind == Kind::kBlank;
      continue;
    }
    // A run of separators stands only between two digits.
    if (in_run && !(run_after_digit && t.kind == Kind::kDigit)) return std::nullopt;
    in_run = false;
    any = true;
    last = t.kind;
    if (kept.size() == kLongestForm) return std::nullopt;
    kept += t.kind == Kind::kDigit ? t.digit : '+';
  }
  if (in_run && !run_only_blanks) return std::nullopt;  // only blanks trail

  for (std::string_view prefix : {"+86", "0086", "86"}) {
    if (kept.size() == prefix.size() + 11 && kept.starts_with(prefix)) {
      kept.erase(0, prefix.size());
      break;
    }
  }
  if (kept.size() != 11) return std::nullopt;
  for (char c : kept) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return kept;
}

WindowVerdict JudgeUtf8(std::string_view utf8) {
  // The box keeps the first 11 GBK bytes of a text, which come from its
  // first 11 characters, at most 44 bytes of UTF-8: only those need
  // converting, however long the text.
  const std::string_view head = utf8.substr(0, kJudgedUtf8Bytes);
  if (base::IsAscii(head)) return JudgeAsWindow(head);
  return JudgeAsWindow(platform::Utf8ToGbk(head));
}

}  // namespace zorvane
