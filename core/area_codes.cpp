/*
 * Writes, reads and checks the area-code table's text, one line per city holding area code,
 * province, city and postal code. FormatAreaCodes drops invalid rows, then sorts and deduplicates
 * the rest. ParseAreaCodes accepts only text in exactly that form, so what one writes the other
 * reads back. Both depend on OrderKey and on AreaCodeNumber, which also gives each code the number
 * its slot is found by. AreaCodeSummary parses the text and counts its codes.
 */
#include "core/area_codes.h"

#include <algorithm>
#include <tuple>

#include "core/place_text.h"

namespace zorvane {
namespace {

using file_format::area_codes::kCityJoiner;
using file_format::area_codes::kFields;
using file_format::area_codes::kFieldSeparator;
using file_format::area_codes::kLineEnd;

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A postal code as a number, for the order of a shared code's cities; one
// that is not digits sorts last.
std::uint64_t ZipOrder(std::string_view zip) {
  // The 18-digit bound keeps n within uint64. For example, "100000" orders as 100000, so it comes
  // before "518000".
  if (!IsDigits(zip) || zip.size() > 18) return UINT64_MAX;
  std::uint64_t n = 0;
  for (char c : zip) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

// A field as the block table allows it, and not empty; a slash would make
// the joined fields of a shared code ambiguous.
bool IsFieldText(std::string_view s) {
  return !s.empty() && CheckPlaceText(s) == PlaceTextFault::kNone &&
         s.find(kCityJoiner) == std::string_view::npos;
}

auto OrderKey(const City& c) {
  return std::make_tuple(AreaCodeNumber(c.area_code).value_or(0), ZipOrder(c.zip), c.city,
                         c.province, c.zip);
}

}  // namespace

std::optional<std::uint16_t> AreaCodeNumber(std::string_view code) {
  if (code.size() < 3 || code.size() > 4 || code[0] != '0' || !IsDigits(code)) return std::nullopt;
  // Examples: "010" gives 10, "021" gives 21 and "0755" gives 755. The checks below reject "011",
  // "075", "0100" and "0010".
  const char first = code[1];
  // Two-digit codes are 10 and 20..29; every three-digit code begins with 3..9.
  const bool two = first == '1' || first == '2';
  if (two != (code.size() == 3) || (first == '1' && code[2] != '0') || first == '0') {
    return std::nullopt;
  }
  std::uint16_t n = 0;
  // Only the digits after the 0 are counted, and there are at most three, so n fits in 16 bits.
  for (char c : code.substr(1)) n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
  return n;
}

std::string FormatAreaCodes(std::vector<City> places) {
  // Rows that ParseAreaCodes would reject are dropped here instead of failing the whole table.
  std::erase_if(places, [](const City& c) {
    return !AreaCodeNumber(c.area_code) || !IsFieldText(c.province) || !IsFieldText(c.city) ||
           !IsFieldText(c.zip);
  });
  std::sort(places.begin(), places.end(),
            [](const City& a, const City& b) { return OrderKey(a) < OrderKey(b); });
  std::string text;
  const City* last = nullptr;
  for (const City& c : places) {
    // Sorting puts equal rows side by side, so comparing each row with the last one written drops
    // repeats. The parser rejects repeats.
    if (last != nullptr && OrderKey(*last) == OrderKey(c) && last->area_code == c.area_code) {
      continue;
    }
    last = &c;
    for (std::string_view field : {c.area_code, c.province, c.city, c.zip}) {
      text += field;
      text += kFieldSeparator;
    }
    // This turns the fourth separator into the line end, so each line ends with its postal code.
    text.back() = kLineEnd;
  }
  return text;
}

bool ParseAreaCodes(std::string_view text, std::vector<City>* rows, std::string* error) {
  rows->clear();
  std::size_t line_number = 0;
  // On failure the rows are cleared, so a caller never sees a partial table. Line numbers start at
  // 1.
  const auto fail = [&](std::string_view why) {
    *error = "area-code table, line " + std::to_string(line_number) + ": " + std::string(why);
    rows->clear();
    return false;
  };
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find(kLineEnd);
    // The last line must end with a line end too, as the formatter writes it.
    if (end == std::string_view::npos) return fail("no line end");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string_view fields[kFields];
    for (std::size_t f = 0; f < kFields; ++f) {
      const std::size_t tab = line.find(kFieldSeparator);
      // A separator must follow each of the first three fields and none may follow the fourth.
      // Three or five fields both fail.
      if ((tab == std::string_view::npos) != (f == kFields - 1)) return fail("not four fields");
      fields[f] = line.substr(0, tab);
      line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
    }
    const City city{fields[0], fields[1], fields[2], fields[3]};
    if (!AreaCodeNumber(city.area_code)) return fail("not an area code");
    if (!IsFieldText(city.province) || !IsFieldText(city.city) || !IsFieldText(city.zip)) {
      return fail("an empty or unprintable field");
    }
    // Strictly increasing keys reject both disorder and duplicates. They also keep each code's
    // rows adjacent, as AreaCodeIndex needs.
    if (!rows->empty() && !(OrderKey(rows->back()) < OrderKey(city))) {
      return fail("out of order or repeated");
    }
    rows->push_back(city);
  }
  return true;
}

std::string AreaCodeSummary(std::string_view text) {
  std::vector<City> rows;
  std::string error;
  if (!ParseAreaCodes(text, &rows, &error)) return "a damaged area-code table (" + error + ")";
  std::size_t codes = 0, shared = 0;
  // The rows are sorted by code number first, so each code is one run. A run longer than one row
  // is a shared code.
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j < rows.size() && rows[j].area_code == rows[i].area_code) ++j;
    ++codes;
    if (j - i > 1) ++shared;
    i = j;
  }
  return std::to_string(codes) + " area codes (" + std::to_string(shared) + " shared) of " +
         std::to_string(rows.size()) + " cities";
}

}  // namespace zorvane
