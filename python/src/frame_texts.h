// What lookup_frame looks up, read with no str made per row where none is
// needed: the str items of an iterable or object array where they lie, and
// integers as their decimal digits on a stack buffer. Strings and bytes of
// a NumPy array are made into str as lookup_many makes them, a chunk at a
// time, so that both read every text alike.
//
// The call owns what it reads (a new array of the items, or a copy of the
// caller's array), so that no other thread can change or free a text while
// the lookups run without the GIL.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane_python {

// A new NumPy array of `size` objects. NumPy fills the memory it allocates
// for objects with nulls (which it reads as None): a slot is set without a
// reference to drop, and one left null is no leak.
pybind11::array ObjectArray(std::size_t size);

class FrameTexts {
 public:
  // Takes what lookup_many takes, and raises as it does (naming
  // lookup_frame); a pandas Series gives its index too. With the GIL.
  FrameTexts(pybind11::handle argument, const pybind11::module_& pandas);

  std::size_t size() const { return size_; }
  // The input column: the caller's objects, in an array of this call.
  const pybind11::array& input() const { return input_; }
  // The frame's index: a Series' own, else None.
  const pybind11::object& index() const { return index_; }
  // How many rows Prepare readies at a time.
  std::size_t chunk() const { return chunk_; }

  // With the GIL: readies rows [begin, end), at most chunk() of them, to be
  // read without it. TypeError for an item that is not a str, naming it.
  void Prepare(std::size_t begin, std::size_t end);

  // Without the GIL: the UTF-8 text of row i of the rows last readied;
  // an integer's digits are written into `digits`.
  using Digits = std::array<char, 24>;
  std::string_view Text(std::size_t i, Digits& digits) const {
    switch (kind_) {
      case Kind::kSigned:
        return Decimal(static_cast<const std::int64_t*>(integers_.data())[i], digits);
      case Kind::kUnsigned:
        return Decimal(static_cast<const std::uint64_t*>(integers_.data())[i], digits);
      default:
        return utf8_[i - begin_];
    }
  }

 private:
  enum class Kind { kItems, kArrayTexts, kSigned, kUnsigned };

  template <typename Int>
  static std::string_view Decimal(Int value, Digits& digits) {
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return {digits.data(), static_cast<std::size_t>(end - digits.data())};
  }

  void FromArray(const pybind11::array& array);

  Kind kind_ = Kind::kItems;
  std::size_t size_ = 0;
  std::size_t chunk_ = 0;
  pybind11::array input_;
  pybind11::object index_ = pybind11::none();
  pybind11::array integers_;  // int64 or uint64, for kSigned and kUnsigned
  // The rows last readied: from begin_, their texts, and for kArrayTexts the
  // str that hold them.
  std::size_t begin_ = 0;
  std::vector<std::string_view> utf8_;
  pybind11::list made_;
};

}  // namespace zorvane_python
