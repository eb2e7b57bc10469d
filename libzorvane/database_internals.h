// What the programs built on the library (the batch, the service) reach
// inside an open Database, and users of the public API do not: the lookup
// image, to build their record pieces from it.
#pragma once

#include <string>

#include "libzorvane/lookup_image.h"
#include "zorvane/database.h"

namespace zorvane {

struct DatabaseInternals {
  static const LookupImage& Image(const Database& db);
  // NUL-terminated, for the C API.
  static const std::string& DataVersion(const Database& db);
};

}  // namespace zorvane
