// The area-code table: each city that the block table names, with its
// long-distance area code (区号), its province and its postal code. It is
// what landlines are judged by and what the reverse lookups answer from.
//
// zorvane-db build derives the table from the same places as the lookup
// image and stores it in the file; its line format, its order and its key
// are the file format's (core/file_format.h). The triggers that drop the
// lookup image on an edit of the tables drop this row too; a reader that
// finds no valid table derives it from the places it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_format.h"
#include "zorvane/database.h"

namespace zorvane {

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
