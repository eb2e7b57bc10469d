// The area-code table: each city that the block table names, with its
// long-distance area code (区号), its province and its postal code. It is
// what landlines are judged by and what the reverse lookups answer from.
//
// File format. zorvane-db build derives the table from the same places as
// the lookup image and stores it as the TEXT value of the metadata row
// kAreaCodesKey, one city a line:
//
//   CODE <TAB> PROVINCE <TAB> CITY <TAB> ZIP <LF>
//
// CODE is 0 and then 10, 2x, or three digits 3xx..9xx; the other fields are
// non-empty place texts (libzorvane/place_text.h) without "/", which joins
// the cities of a shared code in a landline's fields. Lines are sorted by
// code, then by postal code as a number, then by city (bytes), and no line
// repeats. The order is the one in which a landline of a shared code names
// its cities. The triggers that drop the lookup image on an edit of the tables drop
// this row too; a reader that finds no valid table derives it from the
// places it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/database.h"

namespace zorvane {

inline constexpr std::string_view kAreaCodesKey = "area_codes";  // zorvane_meta row

// An area code's number without its 0 (010 gives 10, 0755 gives 755), or
// nothing when `code` is not 0 followed by a code of the numbering plan.
std::optional<std::uint16_t> AreaCodeNumber(std::string_view code);

// The table of these cities' places: one line per distinct (code, province,
// city, zip), in the file's order. A place whose code is not an area code,
// or with a field the format does not allow, is left out.
std::string FormatAreaCodes(std::vector<City> places);

// Reads a table in the file's format into rows viewing `text`; false with a
// reason (naming the line) when the text breaks any rule of the format.
bool ParseAreaCodes(std::string_view text, std::vector<City>* rows, std::string* error);

// "321 area codes (32 shared) of 363 cities" for a valid table.
std::string AreaCodeSummary(std::string_view text);

}  // namespace zorvane
