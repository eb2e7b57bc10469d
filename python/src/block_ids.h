// Numbers the distinct blocks of one lookup_many call 0, 1, 2, ... in the
// order they are first seen, so that the records of one block share one str.
// A block is four bytes (see columns.cpp). Runs without the GIL.
//
// The blocks of eleven-digit numbers beginning with 1 are 1000000 to
// 1999999: for a long list they are numbered through a table indexed by the
// block, one probe of one array; any other block, and every block of a short
// list (for which that table would cost more than the lookups), through a
// hash table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "python/src/dense_ids.h"

namespace zorvane_python {

class BlockIds {
 public:
  explicit BlockIds(std::size_t texts) {
    if (texts >= kTableFrom) table_.assign(kSpan, 0);
  }

  std::uint32_t Add(std::uint32_t block) {
    const std::uint32_t index = block - kLowest;
    std::uint32_t* id;
    if (index < kSpan && !table_.empty()) {
      id = &table_[index];
    } else {
      const std::uint32_t local = others_.Add(block);
      if (local == id_of_other_.size()) id_of_other_.push_back(0);
      id = &id_of_other_[local];
    }
    if (*id == 0) {
      blocks_.push_back(block);
      *id = static_cast<std::uint32_t>(blocks_.size());
    }
    return *id - 1;
  }

  // Each distinct block at its number.
  const std::vector<std::uint32_t>& blocks() const { return blocks_; }

  // The numbers of the distinct blocks in the order before(a, b) of their
  // blocks, which must order the blocks of the table by value. Those come
  // in that order from the table; only the others are sorted.
  template <typename Before>
  std::vector<std::uint32_t> Ordered(Before before) const {
    std::vector<std::uint32_t> from_table;
    for (std::uint32_t id : table_) {
      if (id != 0) from_table.push_back(id - 1);
    }
    std::vector<std::uint32_t> others(id_of_other_.size());
    for (std::size_t i = 0; i < others.size(); ++i) others[i] = id_of_other_[i] - 1;
    const auto by_block = [&](std::uint32_t a, std::uint32_t b) {
      return before(blocks_[a], blocks_[b]);
    };
    std::sort(others.begin(), others.end(), by_block);
    std::vector<std::uint32_t> ordered(blocks_.size());
    std::merge(from_table.begin(), from_table.end(), others.begin(), others.end(), ordered.begin(),
               by_block);
    return ordered;
  }

 private:
  static constexpr std::uint32_t kLowest = 1000000;
  static constexpr std::uint32_t kSpan = 1000000;
  static constexpr std::size_t kTableFrom = 1 << 16;  // texts; the table is 4 MB

  struct Hash {
    std::uint64_t operator()(std::uint32_t block) const { return block * 0x9E3779B97F4A7C15u; }
  };

  std::vector<std::uint32_t> blocks_;
  std::vector<std::uint32_t> table_;  // number + 1 of block kLowest + i; 0: not seen
  DenseIds<std::uint32_t, Hash> others_;
  std::vector<std::uint32_t> id_of_other_;  // number + 1 of each of others_
};

}  // namespace zorvane_python
