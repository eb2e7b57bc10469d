#include "libzorvane/place_table.h"

#include "base/utf.h"

namespace zorvane {
namespace {

// The image's fields in record order.
constexpr Field kRecordFields[] = {Field::kT,    Field::kArea, Field::kProvince,
                                   Field::kCity, Field::kZip,  Field::kCode};

}  // namespace

PlaceTable::PlaceTable(const LookupImage& image) {
  const std::uint32_t places = image.place_count();
  // Offsets first: the arena must not move once views point into it.
  std::vector<std::array<std::size_t, 6>> offsets(places + 1u);
  for (std::uint32_t p = 1; p <= places; ++p) {
    for (std::size_t f = 0; f < 6; ++f) {
      offsets[p][f] = arena_.size();
      base::AppendSanitizedUtf8(image.Text(static_cast<std::uint16_t>(p), kRecordFields[f]),
                                &arena_);
      arena_ += '\0';
    }
  }
  fields_.assign(places + 1u, kNone);
  for (std::uint32_t p = 1; p <= places; ++p) {
    for (std::size_t f = 0; f < 6; ++f) {
      const char* text = arena_.data() + offsets[p][f];
      fields_[p][f] = std::string_view(text);
    }
  }
}

}  // namespace zorvane
