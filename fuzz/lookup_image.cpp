// Any blocks and place ids given to the lookup image's builder, in any order
// and range. The builder accepts exactly the blocks that ascend strictly in
// 1000000..1999999 and name a place it has; it refuses the others with a
// reason, leaving its output alone. An image it builds opens and gives each
// block its place and nothing to the blocks between and around them.
//
// The input: a byte whose low three bits are the place count and whose next
// bit chooses how blocks are read; then four bytes a block, three of a
// number and one of the place id. The number is either the block itself,
// from a little below the range to a little above it, or a step from the
// previous block, backwards by up to 16, so that runs of valid blocks are
// common.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/lookup_image.h"

namespace {

using zorvane::BlockPlace;
using zorvane::kHighestBlock;
using zorvane::kLowestBlock;

constexpr std::uint32_t kBelow = 10;  // the blocks read reach this far outside the range
constexpr std::int64_t kBack = 16;    // the largest step backwards

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "lookup_image: %s\n", what);
  std::abort();
}

std::vector<BlockPlace> ReadBlocks(std::span<const std::uint8_t> bytes, bool steps) {
  std::vector<BlockPlace> blocks;
  std::int64_t previous = kLowestBlock - kBelow / 2;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const std::int64_t number = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
    const std::int64_t block =
        steps ? previous + number - kBack
              : kLowestBlock - kBelow + number % (kHighestBlock - kLowestBlock + 1 + 2 * kBelow);
    if (block < 0 || block > UINT32_MAX) break;
    blocks.push_back({static_cast<std::uint32_t>(block), bytes[at + 3]});
    previous = block;
  }
  return blocks;
}

// What the builder must accept, by a second reading of its rules.
bool Acceptable(std::span<const BlockPlace> blocks, std::size_t places) {
  if (blocks.empty()) return false;
  std::uint32_t previous = 0;
  for (const BlockPlace& b : blocks) {
    if (b.block < kLowestBlock || b.block > kHighestBlock || b.block <= previous) return false;
    if (b.place < 1 || b.place > places) return false;
    previous = b.block;
  }
  return true;
}

void CheckImage(const std::vector<std::uint8_t>& bytes, std::span<const BlockPlace> blocks,
                std::span<const zorvane::PlaceTexts> places) {
  zorvane::LookupImage image;
  std::string error;
  Expect(zorvane::LookupImage::Open(bytes, &image, &error), "a built image opens");
  Expect(image.row_count() == blocks.size(), "the image has a row per block");
  Expect(image.first_block() == blocks.front().block &&
             image.first_block() + image.block_count() - 1 == blocks.back().block,
         "the image covers the first to the last block");
  Expect(image.PlaceId(blocks.front().block - 1) == 0, "no row before the first block");
  Expect(image.PlaceId(blocks.back().block + 1) == 0, "no row after the last block");
  std::uint32_t previous = blocks.front().block - 1;
  for (const BlockPlace& b : blocks) {
    Expect(image.PlaceId(b.block) == b.place, "each block has its place");
    if (b.block - previous > 1) {
      Expect(image.PlaceId(b.block - 1) == 0 && image.PlaceId(previous + 1) == 0,
             "no row between blocks");
    }
    const zorvane::PlaceTexts& texts = places[b.place - 1u];
    for (std::size_t f = 0; f < zorvane::kFieldCount; ++f) {
      Expect(image.Text(b.place, static_cast<zorvane::Field>(f)) == texts[f], "the place's texts");
    }
    previous = b.block;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t place_count = data[0] & 7u;
  const bool steps = (data[0] & 8u) != 0;
  const std::vector<BlockPlace> blocks = ReadBlocks(std::span(data + 1, size - 1), steps);

  // Texts of different lengths, an empty one among them, so that every
  // place's strings have index entries of their own.
  std::vector<std::string> pool;
  std::vector<zorvane::PlaceTexts> places(place_count);
  pool.reserve(place_count * zorvane::kFieldCount);
  for (std::size_t p = 0; p < place_count; ++p) {
    for (std::size_t f = 0; f < zorvane::kFieldCount; ++f) {
      pool.push_back(
          f == p % zorvane::kFieldCount ? "" : std::string(p + f, static_cast<char>('a' + f)));
      places[p][f] = pool.back();
    }
  }

  std::vector<std::uint8_t> bytes = {0x5a};
  std::string error;
  const bool built = zorvane::BuildImage(places, blocks, "fuzz", &bytes, &error);
  Expect(built == Acceptable(blocks, place_count), "accepts exactly the valid blocks");
  if (!built) {
    Expect(!error.empty(), "a refusal says why");
    Expect(bytes == std::vector<std::uint8_t>{0x5a}, "a refusal leaves the output alone");
    return 0;
  }
  CheckImage(bytes, blocks, places);
  return 0;
}
