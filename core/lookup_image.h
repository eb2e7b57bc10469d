// The lookup image: every row of the Mobile table in one flat byte string, so
// that a batch lookup is an array index and two string views, with no parsing
// beyond one validation pass when the image is loaded.
//
// Its byte layout, its constants and the metadata key it is stored under are
// the file format's (core/file_format.h, the table there).
//
// Open validates everything that a lookup relies on (checksum, bounds, every
// id <= P, the string index), so PlaceId and Text never read out of bounds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "core/blocks.h"
#include "core/file_format.h"

namespace zorvane {

using file_format::Field;
using file_format::kFieldCount;
using file_format::kMaxDataVersion;
using file_format::image::kChecksumSize;
using file_format::image::kHeaderSize;
using file_format::image::kImageVersion;
using file_format::image::kMagic;

// The six texts of one place, in Field order.
using PlaceTexts = std::array<std::string_view, kFieldCount>;

struct BlockPlace {
  std::uint32_t block;
  std::uint16_t place;  // 1-based index into the places
};

// A data version as every file and image holds it: 1 to kMaxDataVersion
// printable ASCII characters without blanks.
bool IsValidDataVersion(std::string_view version);

// Builds an image. places[i] is place id i+1; blocks ascend strictly and lie
// in kLowestBlock..kHighestBlock. On a violation returns false and says why.
bool BuildImage(std::span<const PlaceTexts> places, std::span<const BlockPlace> blocks,
                std::string_view data_version, std::vector<std::uint8_t>* image,
                std::string* error);

// A validated view of an image. It does not own the bytes: keep them alive
// and unchanged while the view is used.
class LookupImage {
 public:
  // Validates the bytes (checksum first, then structure). On failure returns
  // false with a one-line reason and leaves *out unchanged.
  static bool Open(std::span<const std::uint8_t> bytes, LookupImage* out, std::string* error);

  // The place id of a seven-digit block; 0 when the block has no row.
  std::uint16_t PlaceId(std::uint32_t block) const noexcept {
    // Below the first block the difference wraps around, past the count.
    const std::size_t i = block - first_block_;
    if (i >= block_count_) return 0;
    return base::LoadLe16(ids_ + 2 * i);
  }

  // A text of place 1..place_count(); place 0 gives empty texts.
  std::string_view Text(std::uint16_t place, Field field) const noexcept {
    if (place == 0 || place > place_count_) return {};
    const std::size_t k = (place - 1u) * kFieldCount + static_cast<std::size_t>(field);
    const std::uint32_t begin = base::LoadLe32(index_ + 4 * k);
    const std::uint32_t end = base::LoadLe32(index_ + 4 * (k + 1));
    return {reinterpret_cast<const char*>(pool_) + begin, end - begin};
  }

  std::uint32_t first_block() const { return first_block_; }
  std::uint32_t block_count() const { return block_count_; }
  std::uint32_t place_count() const { return place_count_; }
  std::uint32_t row_count() const { return row_count_; }
  std::string_view data_version() const { return data_version_; }

 private:
  const std::uint8_t* ids_ = nullptr;
  const std::uint8_t* index_ = nullptr;
  const std::uint8_t* pool_ = nullptr;
  std::uint32_t first_block_ = 0;
  std::uint32_t block_count_ = 0;
  std::uint32_t place_count_ = 0;
  std::uint32_t row_count_ = 0;
  std::string_view data_version_;
};

}  // namespace zorvane
