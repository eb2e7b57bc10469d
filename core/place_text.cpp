/*
 * Checks a place field's text, and builds the area that a record shows.
 */
#include "core/place_text.h"

#include "base/utf.h"

namespace zorvane {

PlaceTextFault CheckPlaceText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Char c = base::DecodeUtf8(text.substr(i));
    if (!c.valid) return PlaceTextFault::kNotUtf8;
    // Compares decoded code points: C0 below 0x20, DEL 0x7F, and C1 0x80..0x9F.
    if (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0)) {
      return PlaceTextFault::kControlCharacter;
    }
    i += c.length;
  }
  // Checked after the scan, so encoding and control faults are reported first; only a space counts
  // as blank.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    return PlaceTextFault::kBlankAtEnd;
  }
  return PlaceTextFault::kNone;
}

std::string AreaText(std::string_view province, std::string_view city) {
  std::string area(province);
  if (city != province) area.append(" ").append(city);
  return area;
}

}  // namespace zorvane
