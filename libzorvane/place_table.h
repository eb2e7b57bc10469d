// The texts of every place as a record shows them: carrier, area, province,
// city, zip and area code, each valid UTF-8 and ended by a NUL byte, made
// once when a database opens. A lookup then copies six views, and the C API
// hands out the same bytes as C strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzorvane/lookup_image.h"

namespace zorvane {

// carrier, area, province, city, zip, area_code
using PlaceFields = std::array<std::string_view, 6>;

class PlaceTable {
 public:
  PlaceTable() = default;
  explicit PlaceTable(const LookupImage& image);
  PlaceTable(const PlaceTable&) = delete;
  PlaceTable& operator=(const PlaceTable&) = delete;
  PlaceTable(PlaceTable&&) = default;
  PlaceTable& operator=(PlaceTable&&) = default;

  // Place 0, and any place the image does not have, gives six empty texts.
  const PlaceFields& operator[](std::uint16_t place) const {
    if (place < fields_.size()) return fields_[place];
    return kNone;
  }

 private:
  static constexpr PlaceFields kNone{"", "", "", "", "", ""};
  std::string arena_;
  std::vector<PlaceFields> fields_;
};

}  // namespace zorvane
