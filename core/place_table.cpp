/*
 * Copies each answer's six texts into one string arena, sanitized to UTF-8 and each ended by a NUL
 * byte, then fills fields_ with views into that arena. Row 0 keeps kNone, the image's places fill
 * rows 1..P in record field order, and the extra rows follow them.
 */
#include "core/place_table.h"

#include "base/utf.h"

namespace zorvane {
namespace {

// The image's fields in record order.
constexpr Field kRecordFields[] = {Field::kT,    Field::kArea, Field::kProvince,
                                   Field::kCity, Field::kZip,  Field::kCode};

}  // namespace

PlaceTable::PlaceTable(const LookupImage& image, const std::vector<PlaceFields>& extra) {
  const std::uint32_t places = image.place_count();
  const std::size_t rows = places + 1u + extra.size();
  // Offsets first: the arena must not move once views point into it.
  std::vector<std::array<std::size_t, 6>> offsets(rows);
  for (std::size_t p = 1; p < rows; ++p) {
    for (std::size_t f = 0; f < 6; ++f) {
      offsets[p][f] = arena_.size();
      // With 3 image places, p = 4 takes extra[0].
      const std::string_view text =
          p <= places ? image.Text(static_cast<std::uint16_t>(p), kRecordFields[f])
                      : extra[p - places - 1][f];
      base::AppendSanitizedUtf8(text, &arena_);
      arena_ += '\0';
    }
  }
  fields_.assign(rows, kNone);
  for (std::size_t p = 1; p < rows; ++p) {
    for (std::size_t f = 0; f < 6; ++f) {
      const char* text = arena_.data() + offsets[p][f];
      // The view's length runs to the first NUL from text, which the first pass put after each
      // field.
      fields_[p][f] = std::string_view(text);
    }
  }
}

}  // namespace zorvane
