/*
 * Writes and reads the lookup image. BuildImage checks its blocks and places, then lays out the
 * header, the id array (two bytes per block from the first block to the last), the string index
 * and the text pool in one zeroed buffer, and ends it with a SHA-256 of everything before.
 * LookupImage::Open checks magic, version, size and checksum, recomputes every section offset from
 * the header's counts and demands exact agreement, checks each id and index entry, and only then
 * points the view into the bytes.
 */
#include "core/lookup_image.h"

#include <cstring>
#include <limits>

#include "base/little_endian.h"
#include "os/crypto.h"

namespace zorvane {
namespace {

// The header's field offsets (kVersionAt and the others).
using namespace file_format::image;

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  base::StoreLe32(out.data() + at, v);
}

std::uint32_t Get32(const std::uint8_t* p) { return base::LoadLe32(p); }

static_assert(kChecksumSize == os::kSha256Bytes);

bool Sha256(std::span<const std::uint8_t> data, std::uint8_t* digest) {
  std::array<std::uint8_t, os::kSha256Bytes> sum{};
  if (!os::Sha256(data, &sum)) return false;
  std::memcpy(digest, sum.data(), sum.size());
  return true;
}

// Rounds up to a multiple of 4 so the string index starts 4-aligned after the 2-byte ids: 70 gives
// 72, 72 stays 72.
std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Blocks ascend strictly within kLowestBlock..kHighestBlock, each naming a
// place 1..place_count.
bool CheckBlocks(std::span<const BlockPlace> blocks, std::size_t place_count, std::string* error) {
  // The range test comes first, so starting from 0 lets the first in-range block pass; each later
  // block must exceed the one before, which also rejects duplicates.
  std::uint32_t previous = 0;
  for (const BlockPlace& b : blocks) {
    if (b.block < kLowestBlock || b.block > kHighestBlock) {
      *error = "the image covers blocks 1000000 to 1999999 only";
      return false;
    }
    if (b.block <= previous) {
      *error = "blocks must ascend strictly (block " + std::to_string(b.block) + ")";
      return false;
    }
    if (b.place == 0 || b.place > place_count) {
      *error = "block " + std::to_string(b.block) + " names place " + std::to_string(b.place) +
               " of " + std::to_string(place_count);
      return false;
    }
    previous = b.block;
  }
  return true;
}

}  // namespace

bool IsValidDataVersion(std::string_view version) {
  if (version.empty() || version.size() > kMaxDataVersion) return false;
  for (char c : version) {
    // Rejects space, control bytes and DEL; a byte of 0x80 or more fails the first test where char
    // is signed and the second where it is unsigned.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

bool BuildImage(std::span<const PlaceTexts> places, std::span<const BlockPlace> blocks,
                std::string_view data_version, std::vector<std::uint8_t>* image,
                std::string* error) {
  if (blocks.empty()) {
    *error = "the image needs at least one block";
    return false;
  }
  if (places.size() > kMaxPlaces) {
    *error = std::to_string(places.size()) + " distinct places; the image holds at most " +
             std::to_string(kMaxPlaces);
    return false;
  }
  if (!IsValidDataVersion(data_version)) {
    *error = "data version must be 1 to 16 printable ASCII characters without blanks";
    return false;
  }
  // Every block is checked before any is written: the ids are sized from the
  // first and last blocks, so one out of order or out of range would land
  // outside them.
  if (!CheckBlocks(blocks, places.size(), error)) return false;
  const std::uint32_t first = blocks.front().block;
  // The id array spans every block from the first to the last, gaps included: blocks 1300000 and
  // 1300005 give a count of 6, four of whose ids stay 0.
  const std::uint32_t count = blocks.back().block - first + 1;

  std::size_t pool_size = 0;
  for (const PlaceTexts& p : places) {
    for (std::string_view s : p) pool_size += s.size();
  }
  const std::size_t ids_at = kHeaderSize;
  const std::size_t index_at = RoundUp4(ids_at + 2 * std::size_t{count});
  // One index entry per text plus a closing one, so text k spans entries k and k+1.
  const std::size_t pool_at = index_at + 4 * (places.size() * kFieldCount + 1);
  const std::size_t size = pool_at + pool_size + kChecksumSize;
  // The header stores offsets and the size in 32 bits, so the whole image must fit in a uint32.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    *error = "the image would exceed 4 GB";
    return false;
  }

  // Zero-filled: ids of blocks without a row stay 0, the alignment padding stays 0, and the data
  // version field is NUL-padded for the strnlen in Open.
  std::vector<std::uint8_t> out(size, 0);
  std::memcpy(out.data(), kMagic.data(), kMagic.size());
  Put32(out, kVersionAt, kImageVersion);
  Put32(out, kFirstBlockAt, first);
  Put32(out, kBlockCountAt, count);
  Put32(out, kPlaceCountAt, static_cast<std::uint32_t>(places.size()));
  Put32(out, kRowCountAt, static_cast<std::uint32_t>(blocks.size()));
  Put32(out, kIdsAt, static_cast<std::uint32_t>(ids_at));
  Put32(out, kIndexAt, static_cast<std::uint32_t>(index_at));
  Put32(out, kPoolAt, static_cast<std::uint32_t>(pool_at));
  Put32(out, kPoolSizeAt, static_cast<std::uint32_t>(pool_size));
  std::memcpy(out.data() + kDataVersionAt, data_version.data(), data_version.size());
  Put32(out, kImageSizeAt, static_cast<std::uint32_t>(size));

  for (const BlockPlace& b : blocks) {
    base::StoreLe16(out.data() + ids_at + 2 * std::size_t{b.block - first}, b.place);
  }

  // Offsets are relative to the pool and accumulate in Field order: texts "ab", "", "c" give
  // entries 0, 2, 2 and the closing 3, which equals pool_size.
  std::size_t k = 0;
  std::uint32_t offset = 0;
  for (const PlaceTexts& p : places) {
    for (std::string_view s : p) {
      Put32(out, index_at + 4 * k++, offset);
      std::memcpy(out.data() + pool_at + offset, s.data(), s.size());
      offset += static_cast<std::uint32_t>(s.size());
    }
  }
  Put32(out, index_at + 4 * k, offset);

  // The checksum covers every byte before it, header included, and fills the last kChecksumSize
  // bytes.
  if (!Sha256(std::span(out).first(size - kChecksumSize), out.data() + size - kChecksumSize)) {
    *error = "SHA-256 failed";
    return false;
  }
  *image = std::move(out);
  return true;
}

bool LookupImage::Open(std::span<const std::uint8_t> bytes, LookupImage* out, std::string* error) {
  const auto fail = [error](std::string reason) {
    *error = "lookup image: " + std::move(reason);
    return false;
  };
  // Enough bytes for the header fields read next, and for the body size below not to wrap.
  if (bytes.size() < kHeaderSize + kChecksumSize) return fail("too short");
  const std::uint8_t* start = bytes.data();
  if (std::memcmp(start, kMagic.data(), kMagic.size()) != 0) return fail("bad magic");
  if (Get32(start + kVersionAt) != kImageVersion) {
    return fail("format version " + std::to_string(Get32(start + kVersionAt)) + " is not " +
                std::to_string(kImageVersion));
  }
  if (Get32(start + kImageSizeAt) != bytes.size()) return fail("size does not match its header");

  std::uint8_t digest[kChecksumSize];
  const std::size_t body = bytes.size() - kChecksumSize;
  if (!Sha256(bytes.first(body), digest) || std::memcmp(digest, start + body, kChecksumSize) != 0) {
    return fail("checksum mismatch (the image is damaged)");
  }

  // The checksum only proves the bytes are as written; the bounds below are
  // what keeps PlaceId and Text inside the image.
  const std::uint32_t first = Get32(start + kFirstBlockAt);
  const std::uint32_t count = Get32(start + kBlockCountAt);
  const std::uint32_t places = Get32(start + kPlaceCountAt);
  const std::uint32_t rows = Get32(start + kRowCountAt);
  const std::size_t ids_at = Get32(start + kIdsAt);
  const std::size_t index_at = Get32(start + kIndexAt);
  const std::size_t pool_at = Get32(start + kPoolAt);
  const std::size_t pool_size = Get32(start + kPoolSizeAt);
  // Comparing count with kHighestBlock - first + 1, rather than adding first + count, cannot
  // overflow once first is in range.
  if (first < kLowestBlock || first > kHighestBlock || count > kHighestBlock - first + 1) {
    return fail("bad block range");
  }
  if (places > kMaxPlaces) return fail("too many places");
  const std::size_t index_entries = std::size_t{places} * kFieldCount + 1;
  // Each offset must equal exactly what BuildImage derives from the counts, and the pool must end
  // where the checksum starts, so every section lies inside the body.
  if (ids_at != kHeaderSize || index_at != RoundUp4(ids_at + 2 * std::size_t{count}) ||
      pool_at != index_at + 4 * index_entries || pool_at + pool_size != body) {
    return fail("bad section offsets");
  }
  const char* version = reinterpret_cast<const char*>(start + kDataVersionAt);
  // strnlen stops at kMaxDataVersion, so a version that fills its field without a NUL is still
  // read within it.
  const std::string_view data_version(version, strnlen(version, kMaxDataVersion));
  if (!IsValidDataVersion(data_version)) return fail("bad data version");

  std::uint32_t nonzero = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t id = base::LoadLe16(start + ids_at + 2 * i);
    // Every id must be 0 or name an existing place; the nonzero ones are counted to check the
    // header's row count.
    if (id > places) return fail("block " + std::to_string(first + i) + " names a missing place");
    nonzero += id != 0;
  }
  if (nonzero != rows) return fail("row count does not match the ids");
  std::uint32_t previous = 0;
  for (std::size_t k = 0; k < index_entries; ++k) {
    const std::uint32_t at = Get32(start + index_at + 4 * k);
    // Entries start at 0, never decrease, stay within the pool and end at pool_size, so Text's end
    // minus begin never wraps.
    if (at < previous || at > pool_size || (k == 0 && at != 0)) return fail("bad string index");
    previous = at;
  }
  if (previous != pool_size) return fail("bad string index");

  // *out is written only here, after every check has passed; the view points into bytes, which the
  // caller keeps alive.
  out->ids_ = start + ids_at;
  out->index_ = start + index_at;
  out->pool_ = start + pool_at;
  out->first_block_ = first;
  out->block_count_ = count;
  out->place_count_ = places;
  out->row_count_ = rows;
  out->data_version_ = data_version;
  return true;
}

}  // namespace zorvane
