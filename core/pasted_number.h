// The one home of how a number pasted from elsewhere may be written: which
// characters are blanks, dashes and dots, and where they may stand. Every
// reading of a pasted number (a mobile number, a landline, a service number)
// cleans its text here, so that all of them take the same separators.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// What a cleaning keeps besides digits and plus signs.
struct PastedForm {
  // Keep "(" and ")" (also full-width): a landline's area code may be
  // written in them. Otherwise a parenthesis makes the text no number.
  bool parentheses = false;
  // A text that keeps more characters than this is no number: the work is
  // given up there, so that nothing grows with the text.
  std::size_t max_kept = 0;
};

// The digits, plus signs and (with form.parentheses) parentheses of a UTF-8
// text, in ASCII, or nothing when the text is not written as a number:
//   1. blanks (space, tab, no-break space, ideographic space) at either end
//      are dropped;
//   2. every run of blanks, dashes (- ‐ ‑ ‒ – — − －) and dots (. ．) is
//      dropped when it stands after a digit or ")" and before a digit or
//      "(" (so between two digits when there are no parentheses);
//   3. full-width digits count as digits, a full-width plus as a plus, and
//      full-width parentheses as parentheses;
//   4. any other character, or a separator anywhere else, makes the text no
//      number.
// Where the plus signs and parentheses stand is the caller's to judge.
std::optional<std::string> CleanPastedNumber(std::string_view utf8, const PastedForm& form);

}  // namespace zorvane
