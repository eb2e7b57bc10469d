// What the programs built on the library (the batch, the service) reach
// inside an open Database, and users of the public API do not: the lookup
// image, to build their record pieces from it.
#pragma once

#include <string>

#include "libzorvane/lookup_image.h"
#include "libzorvane/place_table.h"
#include "zorvane/database.h"

namespace zorvane {

struct DatabaseInternals {
  // A text judged, before any record is filled: its status, its block (a
  // view of the text, or of *scratch) and its place (0: none).
  struct Answer {
    Status status;
    std::string_view block;
    std::uint16_t place;
  };
  static Answer Judge(const Database& db, std::string_view text, const LookupOptions& options,
                      std::string* scratch);
  // The texts of a place, each ended by a NUL byte.
  static const PlaceFields& Place(const Database& db, std::uint16_t place);

  static const LookupImage& Image(const Database& db);
  // NUL-terminated, for the C API.
  static const std::string& DataVersion(const Database& db);
};

}  // namespace zorvane
