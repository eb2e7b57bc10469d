// The texts of every answer as a record shows them: carrier, area, province,
// city, zip and area code, each valid UTF-8 and ended by a NUL byte, made
// once when a database opens. A lookup then copies six views, and the C API
// hands out the same bytes as C strings.
//
// Answers 1..P are the image's places; after them come the caller's extra
// rows (the landlines of each area code and the service numbers), so that
// every kind of answer is one id into one table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lookup_image.h"

namespace zorvane {

// carrier, area, province, city, zip, area_code
using PlaceFields = std::array<std::string_view, 6>;

class PlaceTable {
 public:
  PlaceTable() = default;
  explicit PlaceTable(const LookupImage& image, const std::vector<PlaceFields>& extra = {});
  PlaceTable(const PlaceTable&) = delete;
  PlaceTable& operator=(const PlaceTable&) = delete;
  PlaceTable(PlaceTable&&) = default;
  PlaceTable& operator=(PlaceTable&&) = default;

  // Ids 0..size()-1; id 0 stands for no answer.
  std::size_t size() const { return fields_.size(); }

  // Place 0, and any id the table does not have, gives six empty texts.
  const PlaceFields& operator[](std::uint32_t place) const {
    if (place < fields_.size()) return fields_[place];
    return kNone;
  }

 private:
  static constexpr PlaceFields kNone{"", "", "", "", "", ""};
  std::string arena_;
  std::vector<PlaceFields> fields_;
};

}  // namespace zorvane
