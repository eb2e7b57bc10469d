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
