// The texts of a place, as the block table holds them and every table made
// from it (the Mobile rows, the lookup image, the area-code table) repeats
// them: what a field may hold, and the area that a record shows.
#pragma once

#include <string>
#include <string_view>

namespace zorvane {

enum class PlaceTextFault { kNone, kNotUtf8, kControlCharacter, kBlankAtEnd };

// A field is valid UTF-8 without control characters (C0, DEL or C1), and
// has no blank at either end, since names are looked up without them. The
// first fault from the start is reported; an empty text has none.
PlaceTextFault CheckPlaceText(std::string_view text);

// A record's area: the province, and then the city unless it has the
// province's name (北京 北京 would say the same twice).
std::string AreaText(std::string_view province, std::string_view city);

}  // namespace zorvane
