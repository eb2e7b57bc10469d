/*
 * Keeps the number box's last decomposition in two globals and quotes GBK blocks as SQL literals.
 * It walks whole characters, so only a single-byte quote is doubled.
 */
#include "lookup/decompose.h"

#include "core/decomposition.h"
#include "lookup/query_view.h"
#include "os/gbk.h"

std::string 号段;
std::int32_t 首位数字 = 0;

void 分解号码(const 查询界面& 界面) {
  分解结果 结果 = 分解文本(界面.号码框文本());
  首位数字 = 结果.各位数字[0];
  号段 = std::move(结果.号段);
}

std::string 加引号(std::string_view 号段文本) {
  std::string 引用 = "'";
  for (std::size_t i = 0; i < 号段文本.size();) {
    const std::size_t 长度 = os::GbkCharLength(号段文本.substr(i));
    if (长度 == 1 && 号段文本[i] == '\'') 引用 += '\'';
    引用.append(号段文本.substr(i, 长度));
    i += 长度;
  }
  引用 += '\'';
  return 引用;
}
