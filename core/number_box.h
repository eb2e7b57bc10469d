// The number box's rule for text that is typed or pasted into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The box holds at most this many bytes of GBK text (a double-byte character
// counts as two).
inline constexpr std::size_t kNumberBoxLimit = 11;

// What is left of a pasted GBK text in the empty number box: its longest
// prefix of whole characters that fits the limit, never split inside a
// double-byte character.
std::string 截取号码框容量(std::string_view 文本);
