// What the Win32 backend's controls share: texts between GBK and UTF-16,
// GBK measures of UTF-16 text, colours, fonts and the screen's scale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/control.h"

#include <windows.h>

namespace platform::win32 {

std::wstring 宽文本(std::string_view gbk);
std::string 程序文本(std::wstring_view 文本);
// The whole text of a window, as the system holds it.
std::wstring 取文本(HWND 句柄);
// The UTF-16 text of a global memory block (the clipboard's) up to its
// first NUL, or to the block's end when it has none: whoever put the text
// there need not have ended it.
std::wstring 全局块文本(HGLOBAL 块);

// GBK bytes of the text; a character without a GBK form counts as its "?".
std::size_t Gbk字节数(std::wstring_view 文本);
// Its longest prefix of whole characters that fits into 容量 GBK bytes.
std::wstring 截取字节容量(std::wstring_view 文本, std::size_t 容量);

COLORREF 颜色值(颜色 色);

// The record's font at the screen's scale, or the default GUI font when
// there is no usable record; deleted with the object unless it is the
// system's stock font.
class 字体 {
 public:
  explicit 字体(const std::optional<字体记录>& 记录);
  ~字体();
  字体(const 字体&) = delete;
  字体& operator=(const 字体&) = delete;
  HFONT 句柄() const { return 句柄_; }
  // Made again for a screen of 点数 dots per inch.
  void 置点数(int 点数);

 private:
  void 释放();

  std::optional<字体记录> 记录_;
  HFONT 句柄_ = nullptr;
  bool 自有_ = false;
};

// Layout is given in pixels at 96 dots per inch; a screen may have more,
// and a window takes the scale of the screen it is on.
int 系统点数();
int 缩放(int 像素, int 点数);
inline int 缩放(int 像素) { return 缩放(像素, 系统点数()); }

// COM on this thread, started on first use (the accessibility property
// service is a COM object; starting COM costs a program's start-up tens of
// milliseconds, so it waits until the window is shown) and ended at exit.
bool 确保COM();
void 结束COM();

}  // namespace platform::win32
