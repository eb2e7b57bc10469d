// The area-code table in memory: the cities of each code, the record fields
// of a landline of each code, and the reverse lookups by code, name and
// postal code. Made once when a database opens; read-only after.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/other_numbers.h"
#include "core/place_table.h"
#include "zorvane/database.h"

namespace zorvane {

class AreaCodeIndex {
 public:
  AreaCodeIndex() = default;
  // Rows as ParseAreaCodes gives them (valid, in the file's order); the
  // index keeps its own copy.
  explicit AreaCodeIndex(const std::vector<City>& rows);
  AreaCodeIndex(const AreaCodeIndex&) = delete;
  AreaCodeIndex& operator=(const AreaCodeIndex&) = delete;
  AreaCodeIndex(AreaCodeIndex&&) = default;
  AreaCodeIndex& operator=(AreaCodeIndex&&) = default;

  const KnownAreaCodes& known() const { return known_; }
  std::size_t code_count() const { return landlines_.size(); }

  // The codes in order, from 0 to code_count() - 1, and the slot of a code
  // (its number without the 0); a code not known has none (-1).
  int SlotOf(std::uint16_t code) const { return code < slots_.size() ? slots_[code] : -1; }
  // The record fields of a landline of the code in `slot`: an empty carrier,
  // then area, province, city, zip and area code; a shared code's cities,
  // their postal codes and (rarely) provinces joined by "/".
  const PlaceFields& Landline(int slot) const { return landlines_[static_cast<std::size_t>(slot)]; }

  std::vector<City> OfCode(std::string_view code) const;
  std::vector<City> Named(std::string_view name) const;
  std::vector<City> OfZip(std::string_view zip) const;

 private:
  std::string arena_;  // every text, each ended by a NUL byte
  std::vector<City> rows_;
  KnownAreaCodes known_;
  std::array<std::int16_t, 1000> slots_{};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // rows of each slot
  std::vector<PlaceFields> landlines_;
};

}  // namespace zorvane
