/*
 * Cuts text to what fits a GBK byte budget, stepping one whole character at a time and stopping
 * before the first that would overflow.
 */
#include "core/number_box.h"

#include "os/gbk.h"

std::string 截取号码框容量(std::string_view 文本) {
  std::size_t 长度 = 0;
  while (长度 < 文本.size()) {
    const std::size_t n = os::GbkCharLength(文本.substr(长度));
    if (长度 + n > kNumberBoxLimit) break;
    长度 += n;
  }
  return std::string(文本.substr(0, 长度));
}

std::size_t 可容纳长度(std::u16string_view 文本, std::size_t 容量) {
  const auto 高代理 = [](char16_t 单元) { return 单元 >= 0xD800 && 单元 <= 0xDBFF; };
  const auto 低代理 = [](char16_t 单元) { return 单元 >= 0xDC00 && 单元 <= 0xDFFF; };
  std::size_t 已用 = 0;
  std::size_t 位置 = 0;
  while (位置 < 文本.size()) {
    // A high surrogate followed by a low one is measured as one character; a lone surrogate is
    // measured alone.
    const bool 代理对 = 高代理(文本[位置]) && 位置 + 1 < 文本.size() && 低代理(文本[位置 + 1]);
    const std::size_t 长 = 代理对 ? 2 : 1;
    const std::size_t 字节 = os::UnicodeToGbk(文本.substr(位置, 长)).size();
    if (已用 + 字节 > 容量) break;
    已用 += 字节;
    位置 += 长;
  }
  return 位置;
}
