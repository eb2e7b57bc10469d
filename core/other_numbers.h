// Landlines: the texts that are fixed-line numbers of the Chinese numbering
// plan rather than mobile numbers. Which area codes exist is the caller's to
// say (the database knows them); this only reads the text.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// Bit n is set when "0n" is an area code (n = 10, 20..29, 310..999).
using KnownAreaCodes = std::bitset<1000>;

struct Landline {
  std::uint16_t code;  // the area code without its 0: 10, 21, 755
  // The digits of the national form, "0" + code + subscriber: "075523456789".
  std::string national;
};

// A text read as a landline, or nothing. The forms:
//   national       0, the area code, the subscriber number: "02152345678"
//   international  +86, 0086 or 86, the area code without its 0, the
//                  subscriber number: "+862152345678", "862152345678"
// The area code is 10 or 2x, or else three digits 3xx..9xx, and must be in
// known. The subscriber number has 8 digits after a two-digit code, 7 or 8
// after a three-digit one, and does not begin with 0.
//
// Without normalize the text is exactly one of these forms in ASCII. With
// normalize it is cleaned as every pasted number is (CleanPastedNumber:
// blanks at both ends and runs of blanks, dashes and dots dropped, full-width
// digits and plus taken), and the area code may stand in parentheses, ASCII
// or full-width: "(0755)" at the start, "(21)" or "(021)" right after the
// international prefix. E.g. "010-62345678", "(0755) 2345 6789",
// "+86 21 5234 5678", "0086-10-12345678".
std::optional<Landline> ReadLandline(std::string_view utf8, bool normalize,
                                     const KnownAreaCodes& known);

}  // namespace zorvane
