/*
 * Ranks a call's distinct blocks in str order without sorting the bitmap's blocks. Add records
 * each block as a bit or as a hash-table entry. Sort counts the bits per word, sorts only the
 * other texts, and places each by how many noted blocks sort before it. Rank and MakeStrs then
 * read that result, so Sort must come after the last Add and before either of them.
 */
#include "python/src/block_ranks.h"

#include <algorithm>
#include <array>
#include <bit>

namespace zorvane_python {
namespace {

// Clears the flag bit, leaving the number Add gave the other text.
constexpr std::uint32_t kOtherNumber = ~kOtherBlock;

// Bytes compared as unsigned: UTF-8 then sorts as str does, by code point.
bool TextBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The returned view points into `digits`, so it holds only until the next call with the same
// array.
std::string_view SevenDigitText(std::uint32_t value, std::array<char, 7>& digits) {
  for (int i = 6; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  return {digits.data(), digits.size()};
}

}  // namespace

BlockRanks::BlockRanks(std::size_t texts) {
  // The extra word is never set, so NotedBelow can take kSpan, which SpanBefore returns for a text
  // after every seven-digit one.
  if (texts >= kBitmapFrom) bits_.assign(kSpan / 64 + 1, 0);
}

std::uint32_t BlockRanks::Add(std::string_view block) {
  const std::uint32_t value = SevenDigits(block) - kLowest;  // wraps for any other block
  if (value < kSpan && !bits_.empty()) {
    bits_[value / 64] |= std::uint64_t{1} << (value % 64);
    return value;
  }
  return kOtherBlock | others_.Add(OtherBlock(block));
}

std::uint32_t BlockRanks::NotedBelow(std::uint32_t value) const {
  const std::uint64_t below_bit = (std::uint64_t{1} << (value % 64)) - 1;
  return below_[value / 64] +
         static_cast<std::uint32_t>(std::popcount(bits_[value / 64] & below_bit));
}

std::uint32_t BlockRanks::SpanBefore(std::string_view text) {
  // The seven-digit texts of the span sort as their values do.
  std::uint32_t low = 0, high = kSpan;
  std::array<char, 7> digits;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (TextBefore(SevenDigitText(kLowest + middle, digits), text)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void BlockRanks::Sort() {
  std::uint32_t noted = 0;
  below_.resize(bits_.size());
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    below_[w] = noted;
    noted += static_cast<std::uint32_t>(std::popcount(bits_[w]));
  }
  const std::vector<OtherBlock>& texts = others_.keys();
  sorted_others_.resize(texts.size());
  for (std::uint32_t k = 0; k < texts.size(); ++k) sorted_others_[k] = k;
  std::sort(sorted_others_.begin(), sorted_others_.end(),
            [&texts](std::uint32_t a, std::uint32_t b) {
              return TextBefore(texts[a].view(), texts[b].view());
            });
  noted_before_.resize(texts.size());
  other_rank_.resize(texts.size());
  for (std::size_t j = 0; j < sorted_others_.size(); ++j) {
    const std::uint32_t k = sorted_others_[j];
    // Example: with 1300000 and 1500000 noted, the text "14" sorts after "1399999" and before
    // "1400000", so SpanBefore gives 400000, NotedBelow counts one bit, and that other's rank is 1
    // + 0.
    noted_before_[j] = bits_.empty() ? 0 : NotedBelow(SpanBefore(texts[k].view()));
    other_rank_[k] = noted_before_[j] + static_cast<std::uint32_t>(j);
  }
  count_ = noted + texts.size();
}

std::uint32_t BlockRanks::Rank(std::uint32_t code) const {
  if (code & kOtherBlock) return other_rank_[code & kOtherNumber];
  const std::uint32_t noted = NotedBelow(code);
  // The others that sort before it: those with at most `noted` before them.
  const auto others = static_cast<std::uint32_t>(
      std::upper_bound(noted_before_.begin(), noted_before_.end(), noted) - noted_before_.begin());
  // Continuing the example, 1500000 has one noted block below it and one other with noted_before
  // 1, so its rank is 2. An other whose count equals `noted` sorts before this block, since the
  // block itself would otherwise be in that count.
  return noted + others;
}

bool BlockRanks::MakeStrs(PyObject** slots) const {
  const std::vector<OtherBlock>& texts = others_.keys();
  // Others go straight to their ranks; the bitmap pass below fills the slots between them.
  for (std::size_t j = 0; j < sorted_others_.size(); ++j) {
    const std::uint32_t k = sorted_others_[j];
    if ((slots[other_rank_[k]] = BlockStr(kOtherBlock | k, texts)) == nullptr) return false;
  }
  std::uint32_t noted = 0;
  std::size_t next_other = 0;
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    // Each step clears the lowest set bit, so values come out rising, which is also their str
    // order.
    for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
      const auto value = static_cast<std::uint32_t>(w * 64 + std::countr_zero(word));
      while (next_other < noted_before_.size() && noted_before_[next_other] <= noted) ++next_other;
      // next_other is now past every other that sorts before this block, so noted + next_other is
      // the same slot Rank gives.
      PyObject* const str = BlockStr(kLowest + value, texts);
      if ((slots[noted + next_other] = str) == nullptr) return false;
      ++noted;
    }
  }
  return true;
}

}  // namespace zorvane_python
