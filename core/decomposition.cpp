#include "core/decomposition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "os/gbk.h"

namespace {

// The text as ASCII, as far as it can take part in a number: the full-width
// forms of row 0xA3 fold to their ASCII characters and the ideographic space
// to a blank; the first other byte of 0x80 or more ends it (alone or as part
// of a double-byte character, it is nothing a number is made of).
std::string 折叠全角(std::string_view 文本) {
  std::string ascii;
  ascii.reserve(文本.size());
  for (std::size_t i = 0; i < 文本.size();) {
    const std::size_t 长度 = os::GbkCharLength(文本.substr(i));
    auto 字节 = static_cast<unsigned char>(文本[i]);
    if (长度 == 1 && 字节 < 0x80) {
      ascii += static_cast<char>(字节);
    } else if (长度 == 1) {
      break;
    } else {
      auto 次字节 = static_cast<unsigned char>(文本[i + 1]);
      if (字节 == 0xA3 && 次字节 >= 0xA1 && 次字节 <= 0xFE) {
        ascii += static_cast<char>(次字节 - 0x80);
      } else if (字节 == 0xA1 && 次字节 == 0xA1) {
        ascii += ' ';
      } else {
        break;
      }
    }
    i += 长度;
  }
  return ascii;
}

bool 是数字(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of the form  [+-] digits [. digits] [(e|E|d|D) [+-] digits]
// with at least one digit in the mantissa, rewritten for strtod (the exponent
// letter as 'e'); empty when there is none.
std::string 数值前缀(std::string_view s) {
  std::size_t i = 0;
  std::string 前缀;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) 前缀 += s[i++];
  std::size_t 位数 = 0;
  while (i < s.size() && 是数字(s[i])) {
    前缀 += s[i++];
    ++位数;
  }
  if (i < s.size() && s[i] == '.') {
    前缀 += s[i++];
    while (i < s.size() && 是数字(s[i])) {
      前缀 += s[i++];
      ++位数;
    }
  }
  if (位数 == 0) return {};
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && 是数字(s[j])) {
      前缀 += 'e';
      前缀.append(s.substr(i + 1, j - i - 1));
      while (j < s.size() && 是数字(s[j])) 前缀 += s[j++];
    }
  }
  return 前缀;
}

// Whether a prefix that is out of double's range lies above it: the power of
// ten of its first significant digit, plus its exponent, is positive.
bool 大于范围(std::string_view 前缀) {
  const std::size_t 指数处 = std::min(前缀.find('e'), 前缀.size());
  const std::string_view 尾数 = 前缀.substr(0, 指数处);
  const std::size_t 小数点 = std::min(尾数.find('.'), 尾数.size());
  const std::size_t 首位 = 尾数.find_first_of("123456789");
  if (首位 == std::string_view::npos) return false;
  const long long 量级 = 首位 < 小数点 ? static_cast<long long>(小数点 - 首位)
                                       : -static_cast<long long>(首位 - 小数点 - 1);
  long long 指数 = 0;
  bool 负指数 = false;
  for (std::size_t i = 指数处 + 1; i < 前缀.size(); ++i) {
    if (前缀[i] == '-') 负指数 = true;
    // Saturates: anything this far out is out of range either way.
    if (是数字(前缀[i]) && 指数 < 1'000'000'000) 指数 = 指数 * 10 + (前缀[i] - '0');
  }
  return 量级 + (负指数 ? -指数 : 指数) > 0;
}

// The prefix's value rounded to nearest, as strtod gives it, but in no
// locale at all: the window's toolkit may have set one whose decimal point
// is not '.', and not every C library has strtod_l. Out of range, strtod's
// answer: infinity above it, zero below.
double 转换为双精度(const std::string& 前缀) {
  std::string_view 文本 = 前缀;
  const bool 负 = !文本.empty() && 文本.front() == '-';
  if (!文本.empty() && (负 || 文本.front() == '+')) 文本.remove_prefix(1);
  double 值 = 0;
  const std::from_chars_result 结果 =
      std::from_chars(文本.data(), 文本.data() + 文本.size(), 值, std::chars_format::general);
  if (结果.ec == std::errc::result_out_of_range) {
    值 = 大于范围(文本) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return 负 ? -值 : 值;
}

std::int64_t 截为整数(double 值) {
  // A magnitude of 2^63 or more (and infinity) has no 64-bit value; the
  // conversion yields the integer indefinite, the most negative value.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(std::fabs(值) < kTwo63)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(值);  // truncates toward zero
}

}  // namespace

double 文本转数值(std::string_view 文本) {
  std::string ascii = 折叠全角(文本);
  std::size_t 起点 = ascii.find_first_not_of(" \t\n\v\f\r");
  if (起点 == std::string::npos) return 0;
  std::string 前缀 = 数值前缀(std::string_view(ascii).substr(起点));
  return 前缀.empty() ? 0 : 转换为双精度(前缀);
}

分解结果 分解文本(std::string_view 文本) {
  static constexpr double kDivisors[] = {1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1};

  分解结果 结果;
  结果.号码数值 = 截为整数(文本转数值(文本));
  const auto x = static_cast<double>(结果.号码数值);

  结果.各位数字[0] = static_cast<std::int32_t>(std::floor(x / kDivisors[0]));
  // Element k (1-based) divides what k-1 successive remainders, the first by
  // 10^10, leave; element 11 is that remainder itself. fmod is the exact
  // truncated remainder.
  double 余数 = x;
  for (std::size_t k = 1; k < 11; ++k) {
    余数 = std::fmod(余数, kDivisors[k - 1]);
    const double 商 = k < 10 ? 余数 / kDivisors[k] : 余数;
    结果.各位数字[k] = static_cast<std::int32_t>(std::floor(商));
  }

  for (std::size_t k = 0; k < 7; ++k) 结果.号段 += std::to_string(结果.各位数字[k]);
  return 结果;
}
