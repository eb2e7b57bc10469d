// The lookup image: look-ups, and that no damaged or malformed image is
// accepted, since a lookup trusts it without bounds checks of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>

#include "core/lookup_image.h"
#include "os/crypto.h"

namespace {

using zorvane::BlockPlace;
using zorvane::Field;
using zorvane::LookupImage;
using zorvane::PlaceTexts;

// Place ids count from 1, so the third place, all empty texts, is id 3; id 0 means no place.
const std::vector<PlaceTexts> kPlaces = {
    {"北京", "中国移动", "北京", "北京", "100000", "010"},
    {"广东 广州", "中国联通(虚拟运营商)", "广东", "广州", "510000", "020"},
    {"", "", "", "", "", ""},
};
// Blocks ascend strictly; the range runs from the first block to the last, so the three gaps in it
// read as no place.
const std::vector<BlockPlace> kBlocks = {{1300000, 2}, {1380013, 1}, {1380014, 3}, {1999999, 1}};

std::vector<std::uint8_t> Built() {
  std::vector<std::uint8_t> image;
  std::string error;
  if (!zorvane::BuildImage(kPlaces, kBlocks, "2025-02-01", &image, &error)) ADD_FAILURE() << error;
  return image;
}

// Recomputes the checksum, so that structural checks are reached.
void Reseal(std::vector<std::uint8_t>* image) {
  // The checksum is the last kChecksumSize bytes, a SHA-256 of everything before them.
  const std::size_t body = image->size() - zorvane::kChecksumSize;
  std::array<std::uint8_t, os::kSha256Bytes> sum{};
  ASSERT_TRUE(os::Sha256(std::span(*image).first(body), &sum));
  // The cast only gives the iterator arithmetic a signed offset.
  std::copy(sum.begin(), sum.end(), image->begin() + static_cast<std::ptrdiff_t>(body));
}

void Put32(std::vector<std::uint8_t>* image, std::size_t at, std::uint32_t v) {
  // Little-endian: byte i takes bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(LookupImage, AnswersEveryBlockOfItsRangeAndNothingOutside) {
  const std::vector<std::uint8_t> bytes = Built();
  LookupImage image;
  std::string error;
  ASSERT_TRUE(LookupImage::Open(bytes, &image, &error)) << error;
  EXPECT_EQ(image.first_block(), 1300000u);
  // 1999999 - 1300000 + 1 = 700000 blocks, gaps included.
  EXPECT_EQ(image.block_count(), 700000u);
  EXPECT_EQ(image.place_count(), 3u);
  // The row count is the four blocks given, not the size of the range.
  EXPECT_EQ(image.row_count(), 4u);
  EXPECT_EQ(image.data_version(), "2025-02-01");

  const std::uint16_t beijing = image.PlaceId(1380013);
  ASSERT_NE(beijing, 0);
  EXPECT_EQ(image.Text(beijing, Field::kArea), "北京");
  EXPECT_EQ(image.Text(beijing, Field::kT), "中国移动");
  EXPECT_EQ(image.Text(beijing, Field::kCode), "010");
  const std::uint16_t guangzhou = image.PlaceId(1300000);
  EXPECT_EQ(image.Text(guangzhou, Field::kArea), "广东 广州");
  EXPECT_EQ(image.Text(guangzhou, Field::kT), "中国联通(虚拟运营商)");
  EXPECT_EQ(image.Text(guangzhou, Field::kProvince), "广东");
  EXPECT_EQ(image.Text(guangzhou, Field::kCity), "广州");
  EXPECT_EQ(image.Text(guangzhou, Field::kZip), "510000");
  // Two blocks may name the same place.
  EXPECT_EQ(image.PlaceId(1999999), beijing);
  // A row of empty texts is a row, not a missing one.
  EXPECT_NE(image.PlaceId(1380014), 0);
  EXPECT_EQ(image.Text(image.PlaceId(1380014), Field::kArea), "");

  // 1380012 is inside the range but not listed; 1299999 and 2000000 lie just outside it; 0 and
  // 0xFFFFFFFF lie far outside.
  for (std::uint32_t none : {1380012u, 1299999u, 2000000u, 0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(image.PlaceId(none), 0) << none;
  }
  EXPECT_EQ(image.Text(0, Field::kArea), "");
  // Id 0 and id 4, one past the three places, both give empty text instead of failing.
  EXPECT_EQ(image.Text(4, Field::kArea), "");
}

TEST(LookupImage, ChecksumCatchesAnyChangedByte) {
  const std::vector<std::uint8_t> good = Built();
  // A byte in the header, the ids, the string pool and the checksum itself.
  for (std::size_t at :
       {std::size_t{13}, std::size_t{64 + 2 * 80013}, good.size() - 40, good.size() - 1}) {
    std::vector<std::uint8_t> bad = good;
    bad[at] ^= 0x01;
    LookupImage image;
    std::string error;
    EXPECT_FALSE(LookupImage::Open(bad, &image, &error)) << at;
    EXPECT_EQ(error, "lookup image: checksum mismatch (the image is damaged)") << at;
    // A refused image leaves the LookupImage empty, with a row count of 0.
    EXPECT_EQ(image.row_count(), 0u);
  }
}

TEST(LookupImage, RefusesMalformedImagesEvenWithAValidChecksum) {
  const std::vector<std::uint8_t> good = Built();
  struct Case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>*);
    const char* error;
  };
  // The cases write into the header at bytes 8 (format version), 12 (first block), 16 (block
  // count), 24 (row count), 32 (string index offset) and 44 (data version).
  const Case cases[] = {
      {"truncated", [](auto* b) { b->resize(50); }, "lookup image: too short"},
      {"extended", [](auto* b) { b->push_back(0); },
       "lookup image: size does not match its header"},
      {"magic", [](auto* b) { (*b)[0] = 'X'; }, "lookup image: bad magic"},
      {"version", [](auto* b) { Put32(b, 8, 2); }, "lookup image: format version 2 is not 1"},
      {"id beyond the places", [](auto* b) { (*b)[64] = 9; },
       "lookup image: block 1300000 names a missing place"},
      {"row count", [](auto* b) { Put32(b, 24, 5); },
       "lookup image: row count does not match the ids"},
      {"range beyond 1999999", [](auto* b) { Put32(b, 12, 1300001); },
       "lookup image: bad block range"},
      // Past the last block, where the room left would wrap around to 2^32.
      {"first block beyond 1999999", [](auto* b) { Put32(b, 12, 2000001); },
       "lookup image: bad block range"},
      {"block count", [](auto* b) { Put32(b, 16, 699998); }, "lookup image: bad section offsets"},
      {"string index",
       [](auto* b) {
         // Reads only the low three bytes of the offset at byte 32, which is enough for an image
         // of this size: the ids alone take 1400000 bytes, well below 2^24.
         const std::size_t index = b->at(32) | (b->at(33) << 8) | (b->at(34) << 16);
         // Writes 0xFFFF four bytes into the string index.
         Put32(b, index + 4, 0xFFFF);
       },
       "lookup image: bad string index"},
      {"data version", [](auto* b) { (*b)[44] = ' '; }, "lookup image: bad data version"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    c.damage(&bad);
    // Only damage that keeps the size is resealed; the truncated and extended images keep a stale
    // checksum, and their expected errors still name the size.
    if (bad.size() == good.size()) Reseal(&bad);
    LookupImage image;
    std::string error;
    EXPECT_FALSE(LookupImage::Open(bad, &image, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(LookupImage, BuilderRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    std::vector<BlockPlace> blocks;
    std::string version;
    const char* error;
  };
  // kPlaces has three places, so each "of 3" in the messages counts those, and a valid place is 1
  // to 3.
  const Case cases[] = {
      {"no blocks", {}, "v", "the image needs at least one block"},
      {"below 1000000", {{999999, 1}}, "v", "the image covers blocks 1000000 to 1999999 only"},
      {"above 1999999",
       {{1300000, 1}, {2000000, 1}},
       "v",
       "the image covers blocks 1000000 to 1999999 only"},
      {"unsorted",
       {{1300001, 1}, {1300000, 1}, {1300002, 1}},
       "v",
       "blocks must ascend strictly (block 1300000)"},
      {"duplicate",
       {{1300000, 1}, {1300000, 1}, {1300002, 1}},
       "v",
       "blocks must ascend strictly (block 1300000)"},
      {"place 0", {{1300000, 0}}, "v", "block 1300000 names place 0 of 3"},
      {"place beyond", {{1300000, 4}}, "v", "block 1300000 names place 4 of 3"},
      // The ids are sized from the first and last blocks: a block out of
      // order or out of range must be refused before anything is written
      // (the AddressSanitizer build sees a write outside the ids).
      {"descending",
       {{1300005, 1}, {1300000, 1}},
       "v",
       "blocks must ascend strictly (block 1300000)"},
      {"descending below the range",
       {{1300000, 1}, {999999, 1}},
       "v",
       "the image covers blocks 1000000 to 1999999 only"},
      {"a block beyond the last",
       {{1000000, 1}, {1999999, 1}, {1000001, 1}},
       "v",
       "blocks must ascend strictly (block 1000001)"},
      {"a block beyond the range before the last",
       {{1000000, 1}, {2500000, 1}, {1000001, 1}},
       "v",
       "the image covers blocks 1000000 to 1999999 only"},
      {"a block before the first",
       {{1300000, 1}, {1200000, 1}, {1300001, 1}},
       "v",
       "blocks must ascend strictly (block 1200000)"},
      {"a duplicate last block",
       {{1300000, 1}, {1300002, 1}, {1300002, 1}},
       "v",
       "blocks must ascend strictly (block 1300002)"},
      {"place 0 after good blocks",
       {{1300000, 1}, {1300001, 2}, {1300002, 0}},
       "v",
       "block 1300002 names place 0 of 3"},
      {"place beyond far from the first",
       {{1000000, 1}, {1999999, 65535}},
       "v",
       "block 1999999 names place 65535 of 3"},
      {"long version",
       {{1300000, 1}},
       "2025-02-01-extra-",
       "data version must be 1 to 16 printable ASCII characters without blanks"},
      {"blank in version",
       {{1300000, 1}},
       "2025 02",
       "data version must be 1 to 16 printable ASCII characters without blanks"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image;
    std::string error;
    // Every case runs against the same three places; only the blocks and the version change.
    EXPECT_FALSE(zorvane::BuildImage(kPlaces, c.blocks, c.version, &image, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
