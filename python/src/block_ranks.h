// The distinct blocks of one lookup_many or lookup_frame call, in str's
// order, each with its rank: the records of one block share one str, and a
// frame's block column has them as categories and the ranks as codes. The
// blocks of eleven-digit numbers beginning with 1 (1000000 to 1999999) are
// noted in a bitmap of 125 KB, in which the rank of a block is a count of
// bits; the others, by their text, in a hash table, then sorted. Runs
// without the GIL, but for the str.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "python/src/block_code.h"
#include "python/src/dense_ids.h"

namespace zorvane_python {

class BlockRanks {
 public:
  // For a call of `texts` texts: the bitmap pays off only for many.
  explicit BlockRanks(std::size_t texts);

  // A block's code, for Rank once Sort has run; kOtherBlock is set in the
  // code of a block that is not in the bitmap.
  std::uint32_t Add(std::string_view block);

  // Orders the distinct blocks; Add no more after it.
  void Sort();
  std::size_t size() const { return count_; }
  // The rank of a block among the distinct blocks, by its code.
  std::uint32_t Rank(std::uint32_t code) const;
  // The str of each distinct block in their order, into `slots`; false with
  // a Python error set when one cannot be made. With the GIL.
  bool MakeStrs(PyObject** slots) const;

 private:
  static constexpr std::uint32_t kLowest = 1000000;
  static constexpr std::uint32_t kSpan = 1000000;
  static constexpr std::size_t kBitmapFrom = std::size_t{1} << 14;  // texts; 125 KB

  // How many noted blocks lie below kLowest + value.
  std::uint32_t NotedBelow(std::uint32_t value) const;
  // How many of the bitmap's seven-digit texts sort before `text`, noted or not.
  static std::uint32_t SpanBefore(std::string_view text);

  std::vector<std::uint64_t> bits_;   // bit v: block kLowest + v was added
  std::vector<std::uint32_t> below_;  // bits set in the words before each word
  DenseIds<OtherBlock, OtherBlockHash> others_;
  // In the others' order: their numbers, and how many noted blocks sort
  // before each (which never falls).
  std::vector<std::uint32_t> sorted_others_;
  std::vector<std::uint32_t> noted_before_;
  std::vector<std::uint32_t> other_rank_;  // by number
  std::size_t count_ = 0;
};

}  // namespace zorvane_python
