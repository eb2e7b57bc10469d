// The location data of the library, loaded once from the database file on
// SQLite, by the engine's rules for the file (core/), and then answered from
// memory: a lookup never reaches SQLite.
//
// The database file is opened exactly as the window opens it (read whole,
// admitted with its password), and the window's statement runs once. Its
// lookup image is read with one query; when the file
// has none, or the image fails its checks, the Mobile table is read row by
// row instead and turned into an image of the same form in memory, so both
// sources answer through the same interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/database.h"

namespace zorvane {

// What a database file answers with, read once.
struct LoadedData {
  std::vector<std::uint8_t> image;  // a lookup image; empty when the file answers no block
  std::string notice;               // why the table was read instead of the image, or empty
  std::string area_codes;           // the file's area-code table as stored; empty when none
};

// Opens the file at `path` (any bytes) with the program's password, runs the
// window's statement once, then reads the image or the table, and the
// area-code table (as it is: the caller checks it). On failure
// returns false with why, in one line in English that names the file.
bool LoadData(std::string_view path, LoadedData* data, OpenError* error);

}  // namespace zorvane
