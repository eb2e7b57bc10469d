#include "core/judge.h"

#include "base/utf.h"
#include "core/decomposition.h"
#include "core/number_box.h"
#include "core/pasted_number.h"
#include "os/gbk.h"

namespace zorvane {

WindowVerdict JudgeAsWindow(std::string_view gbk_text) {
  分解结果 结果 = 分解文本(截取号码框容量(gbk_text));
  WindowVerdict verdict;
  verdict.leading = 结果.各位数字[0];
  verdict.block = std::move(结果.号段);
  if (verdict.leading == 1) {
    // Leading element 1 means 10^10 <= value < 2*10^10: the block is the
    // seven digits of elements 1 to 7.
    for (std::size_t k = 0; k < 7; ++k) {
      verdict.block_number =
          verdict.block_number * 10 + static_cast<std::uint32_t>(结果.各位数字[k]);
    }
  }
  return verdict;
}

std::optional<std::string> NormalizeNumber(std::string_view utf8) {
  // No form longer than +86 or 0086 and eleven digits can become a number.
  constexpr PastedForm kMobileForm{.parentheses = false, .max_kept = 15};
  std::optional<std::string> cleaned = CleanPastedNumber(utf8, kMobileForm);
  if (!cleaned) return std::nullopt;
  std::string& kept = *cleaned;
  for (std::string_view prefix : {"+86", "0086", "86"}) {
    if (kept.size() == prefix.size() + 11 && kept.starts_with(prefix)) {
      kept.erase(0, prefix.size());
      break;
    }
  }
  if (kept.size() != 11) return std::nullopt;
  for (char c : kept) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return kept;
}

WindowVerdict JudgeUtf8(std::string_view utf8) {
  // The box keeps the first 11 GBK bytes of a text, which come from its
  // first 11 characters, at most 44 bytes of UTF-8: only those need
  // converting, however long the text.
  const std::string_view head = utf8.substr(0, kJudgedUtf8Bytes);
  if (base::IsAscii(head)) return JudgeAsWindow(head);
  return JudgeAsWindow(os::Utf8ToGbk(head));
}

}  // namespace zorvane
