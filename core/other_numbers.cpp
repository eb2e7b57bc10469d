#include "core/other_numbers.h"

#include "core/pasted_number.h"

namespace zorvane {

namespace {

// Every written form fits, even in full-width characters (three bytes each)
// with blanks around its dashes; a longer text is given up unread, so that a
// huge one costs nothing.
constexpr std::size_t kLongestText = 96;
// The longest form once cleaned: "0086(0755)23456789".
constexpr std::size_t kMostKept = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the area code (without its 0) that text begins with: 2 for
// 10 and 2x, 3 for 3xx..9xx, 0 when it begins with no area code.
std::size_t AreaCodeLength(std::string_view text) {
  if (text.size() < 2 || !IsDigit(text[1])) return 0;
  if ((text[0] == '1' && text[1] == '0') || text[0] == '2') return 2;
  if (text[0] >= '3' && text[0] <= '9' && text.size() >= 3 && IsDigit(text[2])) return 3;
  return 0;
}

bool IsSubscriber(std::string_view text, std::size_t code_length) {
  const bool length_fits = text.size() == 8 || (code_length == 3 && text.size() == 7);
  if (!length_fits || text[0] == '0') return false;  // a 0 would be a trunk prefix
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<Landline> ReadLandline(std::string_view utf8, bool normalize,
                                     const KnownAreaCodes& known) {
  if (utf8.size() > kLongestText) return std::nullopt;
  std::string kept;
  if (normalize) {
    constexpr PastedForm kLandlineForm{.parentheses = true, .max_kept = kMostKept};
    std::optional<std::string> cleaned = CleanPastedNumber(utf8, kLandlineForm);
    if (!cleaned) return std::nullopt;
    kept = std::move(*cleaned);
  } else {
    kept = utf8;
  }
  std::string_view rest = kept;

  bool international = false;
  for (std::string_view prefix : {"+86", "0086", "86"}) {
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
      international = true;
      break;
    }
  }
  // Only a pasted text may put the area code in parentheses.
  const bool parenthesised = normalize && rest.starts_with('(');
  if (parenthesised) rest.remove_prefix(1);
  const bool trunk_zero = rest.starts_with('0');
  if (trunk_zero) rest.remove_prefix(1);
  // The national form dials the 0; the international one drops it, unless
  // it is marked as dropped by the parentheses: "+86 (021) ...".
  if (international ? trunk_zero && !parenthesised : !trunk_zero) return std::nullopt;

  const std::string_view code_digits = rest.substr(0, AreaCodeLength(rest));
  if (code_digits.empty()) return std::nullopt;
  rest.remove_prefix(code_digits.size());
  if (parenthesised) {
    if (!rest.starts_with(')')) return std::nullopt;
    rest.remove_prefix(1);
  }
  const std::string_view subscriber = rest;
  if (!IsSubscriber(subscriber, code_digits.size())) return std::nullopt;
  std::uint16_t code = 0;
  for (char c : code_digits) code = static_cast<std::uint16_t>(code * 10 + (c - '0'));
  if (!known[code]) return std::nullopt;

  Landline landline{code, "0"};
  landline.national.append(code_digits).append(subscriber);
  return landline;
}

}  // namespace zorvane
