#include "core/pasted_number.h"

#include <cstdint>

#include "base/utf.h"

namespace zorvane {

namespace {

enum class Kind : std::uint8_t { kDigit, kPlus, kOpen, kClose, kBlank, kDash, kDot, kOther };

struct Token {
  Kind kind;
  char ascii;  // what is kept for a digit, plus sign or parenthesis
};

Token Classify(char32_t c) {
  if (c >= U'0' && c <= U'9') return {Kind::kDigit, static_cast<char>(c)};
  if (c >= U'\uFF10' && c <= U'\uFF19')
    return {Kind::kDigit, static_cast<char>('0' + (c - 0xFF10))};
  switch (c) {
    case U'+':
    case U'\uFF0B':
      return {Kind::kPlus, '+'};
    case U'(':
    case U'\uFF08':
      return {Kind::kOpen, '('};
    case U')':
    case U'\uFF09':
      return {Kind::kClose, ')'};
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

std::optional<std::string> CleanPastedNumber(std::string_view utf8, const PastedForm& form) {
  std::string kept;
  bool any = false;          // something kept
  Kind last = Kind::kOther;  // the kind last kept
  bool in_run = false;       // inside a run of separators after something kept
  bool run_may_follow = false;
  bool run_only_blanks = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const base::Utf8Char c = base::DecodeUtf8(utf8.substr(i));
    i += c.length;
    const Token t = Classify(c.code);
    if (t.kind == Kind::kOther) return std::nullopt;  // can never become a number
    if (!form.parentheses && (t.kind == Kind::kOpen || t.kind == Kind::kClose)) {
      return std::nullopt;
    }
    if (IsSeparator(t.kind)) {
      if (!any) {
        if (t.kind != Kind::kBlank) return std::nullopt;  // only blanks lead
        continue;
      }
      if (!in_run) {
        in_run = true;
        run_may_follow = last == Kind::kDigit || last == Kind::kClose;
        run_only_blanks = true;
      }
      run_only_blanks = run_only_blanks && t.kind == Kind::kBlank;
      continue;
    }
    // A run of separators stands only between the parts of a number: after
    // a digit or a closed area code, before a digit or an opened one.
    if (in_run && !(run_may_follow && (t.kind == Kind::kDigit || t.kind == Kind::kOpen))) {
      return std::nullopt;
    }
    in_run = false;
    any = true;
    last = t.kind;
    if (kept.size() == form.max_kept) return std::nullopt;
    kept += t.ascii;
  }
  if (in_run && !run_only_blanks) return std::nullopt;  // only blanks trail
  return kept;
}

}  // namespace zorvane
