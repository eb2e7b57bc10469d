// A record's block in four bytes, for numbering the distinct blocks of one
// call: the value of seven ASCII digits (what every eleven-digit number
// has), else kOtherBlock plus the number of its text among the call's other
// blocks (an OtherBlock). Runs without the GIL, but for BlockStr.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zorvane_python {

inline constexpr std::uint32_t kOtherBlock = 0x80000000u;

// A block's text as a record holds it: at most 31 bytes.
struct OtherBlock {
  std::array<char, 32> text;
  std::uint8_t size;

  explicit OtherBlock(std::string_view block) : text{} {
    size = static_cast<std::uint8_t>(std::min(block.size(), text.size() - 1));
    std::memcpy(text.data(), block.data(), size);
  }
  std::string_view view() const { return {text.data(), size}; }
  bool operator==(const OtherBlock& other) const { return view() == other.view(); }
};

struct OtherBlockHash {
  std::uint64_t operator()(const OtherBlock& block) const {
    std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a, then mixed into the high bits
    for (char c : block.view()) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    return h * 0x9E3779B97F4A7C15u;
  }
};

// The value of a block of seven ASCII digits; kOtherBlock for any other.
inline std::uint32_t SevenDigits(std::string_view block) {
  if (block.size() != 7) return kOtherBlock;
  std::uint32_t value = 0;
  for (char c : block) {
    if (c < '0' || c > '9') return kOtherBlock;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

// The str of a block; a new reference, or null with a Python error set.
// Bytes cut off inside a character show as U+FFFD.
inline PyObject* BlockStr(std::uint32_t code, const std::vector<OtherBlock>& others) {
  if (code & kOtherBlock) {
    const OtherBlock& other = others[code & ~kOtherBlock];
    return PyUnicode_DecodeUTF8(other.text.data(), other.size, "replace");
  }
  PyObject* str = PyUnicode_New(7, 127);
  if (str == nullptr) return nullptr;
  Py_UCS1* digits = PyUnicode_1BYTE_DATA(str);
  for (int i = 6; i >= 0; --i, code /= 10) digits[i] = static_cast<Py_UCS1>('0' + code % 10);
  return str;
}

}  // namespace zorvane_python
