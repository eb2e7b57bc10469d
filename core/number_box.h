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

// How many UTF-16 units of the text make its longest prefix of whole
// characters that fits into 容量 GBK bytes: the cut of text typed or pasted
// into a box of a GBK limit. A surrogate pair is one character; a lone
// surrogate is one too, and, as any character GBK lacks, counts as the "?"
// it becomes.
std::size_t 可容纳长度(std::u16string_view 文本, std::size_t 容量);
