/*
 * Collects rows that map seven-digit mobile blocks to places and builds a BlockTable, in which
 * each block holds the 1-based id of a shared place. Each Add checks the block and the place and
 * returns an error text, or an empty one on success. Add also rejects a repeated block, naming the
 * position where that block first appeared. Identical places are kept once, found by a key built
 * from all their fields. Finish sorts the blocks by number and moves the table out. The carrier
 * lookups return an index into kCarriers.
 */
#include "dbfile/block_table.h"

#include <algorithm>

#include "core/place_text.h"

namespace dbfile {
namespace {

// Turns the fault found by CheckPlaceText into a message naming the field. No fault gives an empty
// string.
std::string CheckText(const std::string& name, std::string_view text) {
  switch (zorvane::CheckPlaceText(text)) {
    case zorvane::PlaceTextFault::kNone:
      return {};
    case zorvane::PlaceTextFault::kNotUtf8:
      return name + " is not valid UTF-8";
    case zorvane::PlaceTextFault::kControlCharacter:
      return name + " has a control character";
    case zorvane::PlaceTextFault::kBlankAtEnd:
      return name + " has a blank at its start or end";
  }
  return {};
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CheckDigits(const std::string& name, std::string_view text) {
  if (!AllDigits(text)) {
    return name + " is not all digits: \"" + std::string(text) + "\"";
  }
  return {};
}

std::string PlaceKey(const Place& p) {
  std::string key;
  key.reserve(p.province.size() + p.city.size() + p.zip.size() + p.code.size() + 5);
  // Fields are joined with a null byte after each, so "ab"+"c" and "a"+"bc" give different keys.
  // The carrier byte comes last. The reserved 5 covers four separators and the carrier.
  for (const std::string* s : {&p.province, &p.city, &p.zip, &p.code}) {
    key += *s;
    key += '\0';
  }
  key += static_cast<char>(p.carrier);
  return key;
}

}  // namespace

std::optional<std::uint8_t> CarrierByShortName(std::string_view name) {
  for (std::size_t i = 0; i < kCarriers.size(); ++i) {
    if (kCarriers[i].short_name == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> CarrierByFullName(std::string_view name) {
  for (std::size_t i = 0; i < kCarriers.size(); ++i) {
    if (kCarriers[i].full_name == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> CarrierByPhoneDatType(int type) {
  for (std::size_t i = 0; i < kCarriers.size(); ++i) {
    // Type 0 never matches, even if a carrier lists 0.
    if (type != 0 && kCarriers[i].phone_dat_type == type) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::string Place::Area() const { return zorvane::AreaText(province, city); }

std::string CheckZip(std::string_view zip) {
  if (zip.size() != 6 || !AllDigits(zip)) {
    return "zip is not six digits: \"" + std::string(zip) + "\"";
  }
  return {};
}

std::string CheckPlace(const Place& place, ZipRule zip_rule) {
  if (place.province.empty()) return "empty province";
  if (place.city.empty()) return "empty city";
  for (const auto& [name, text] : {std::pair{"province", &place.province},
                                   {"city", &place.city},
                                   {"zip", &place.zip},
                                   {"area code", &place.code}}) {
    if (std::string reason = CheckText(name, *text); !reason.empty()) return reason;
  }
  // An empty zip passes this check, since all_of is true on an empty text; only kSixDigits demands
  // exactly six digits.
  if (std::string reason = CheckDigits("zip", place.zip); !reason.empty()) return reason;
  if (zip_rule == ZipRule::kSixDigits) {
    if (std::string reason = CheckZip(place.zip); !reason.empty()) return reason;
  }
  if (std::string reason = CheckDigits("area code", place.code); !reason.empty()) return reason;
  // The carrier must be an index into kCarriers.
  if (place.carrier >= kCarriers.size()) return "unknown carrier";
  return {};
}

std::optional<std::uint32_t> ParseBlock(std::string_view text, std::string* error) {
  const bool digits =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (text.size() != 7 || !digits) {
    *error = "block \"" + std::string(text) + "\" is not seven digits";
    return std::nullopt;
  }
  std::uint32_t num = 0;
  for (char c : text) num = num * 10 + static_cast<std::uint32_t>(c - '0');
  // For example, "0123456" is seven digits but parses to 123456, which is below the lowest block.
  if (num < zorvane::kLowestBlock) {
    *error = "block " + std::string(text) + " does not start with 1 (no mobile number does)";
    return std::nullopt;
  }
  return num;
}

BlockTableBuilder::BlockTableBuilder(std::string_view position_name, ZipRule zip_rule)
    : position_name_(position_name),
      zip_rule_(zip_rule),
      first_position_(zorvane::kBlockCount, 0) {}

std::string BlockTableBuilder::Add(std::string_view num, Place place, std::uint32_t position) {
  std::string error;
  const std::optional<std::uint32_t> block = ParseBlock(num, &error);
  if (!block) return error;
  return Add(*block, std::move(place), position);
}

std::string BlockTableBuilder::Add(std::uint32_t num, Place place, std::uint32_t position) {
  if (num < zorvane::kLowestBlock || num > zorvane::kHighestBlock) {
    return "block " + std::to_string(num) + " is not a seven-digit block starting with 1";
  }
  if (std::string reason = CheckPlace(place, zip_rule_); !reason.empty()) return reason;
  // A slot of 0 means the block has not been seen yet, so positions are expected to be non-zero.
  std::uint32_t& first = first_position_[num - zorvane::kLowestBlock];
  if (first != 0) {
    return "duplicate block " + std::to_string(num) + " (first on " + position_name_ + " " +
           std::to_string(first) + ")";
  }
  std::string key = PlaceKey(place);
  auto it = place_ids_.find(key);
  if (it == place_ids_.end()) {
    if (table_.places.size() == zorvane::kMaxPlaces) {
      return "more than " + std::to_string(zorvane::kMaxPlaces) + " distinct places";
    }
    table_.places.push_back(std::move(place));
    // Place ids are 1-based: the size of places after the push. The kMaxPlaces check above keeps
    // them within 16 bits.
    it = place_ids_.emplace(std::move(key), static_cast<std::uint16_t>(table_.places.size())).first;
  }
  first = position;
  table_.blocks.push_back({num, it->second});
  return {};
}

bool BlockTableBuilder::Finish(BlockTable* table, std::string* error) {
  if (table_.blocks.empty()) {
    *error = "the table has no rows";
    return false;
  }
  // Blocks arrive in any order, so they are sorted here. Numbers are unique, since duplicates were
  // refused in Add.
  std::sort(table_.blocks.begin(), table_.blocks.end(),
            [](const Block& a, const Block& b) { return a.num < b.num; });
  *table = std::move(table_);
  table_ = {};
  return true;
}

}  // namespace dbfile
