/*
 * Helpers for the Win32 controls. They convert text between GBK and UTF-16, read window and
 * clipboard text, and measure or cut text by its GBK byte count. They also map colours, own fonts
 * and their lifetimes, scale pixels by DPI, and start COM once per thread.
 */
#include "platform/window/win32/win32_support.h"

#include "core/number_box.h"
#include "os/gbk.h"

#include <objbase.h>

namespace platform::win32 {

std::wstring 宽文本(std::string_view gbk) {
  const std::u16string 文本 = os::GbkToUnicode(gbk);
  // On Windows wchar_t is 16 bits, so each char16_t unit is copied across unchanged.
  return std::wstring(文本.begin(), 文本.end());
}

std::string 程序文本(std::wstring_view 文本) {
  return os::UnicodeToGbk(
      std::u16string_view(reinterpret_cast<const char16_t*>(文本.data()), 文本.size()));
}

std::wstring 取文本(HWND 句柄) {
  // The extra element leaves room for the terminating NUL. A result of zero or less leaves the
  // string empty.
  std::wstring 文本(static_cast<std::size_t>(GetWindowTextLengthW(句柄)) + 1, L'\0');
  const int 长 = GetWindowTextW(句柄, 文本.data(), static_cast<int>(文本.size()));
  文本.resize(static_cast<std::size_t>(长 > 0 ? 长 : 0));
  return 文本;
}

std::wstring 全局块文本(HGLOBAL 块) {
  const auto* 内容 = static_cast<const wchar_t*>(GlobalLock(块));
  if (内容 == nullptr) return {};
  // wcsnlen stops at the block's end, so a text with no NUL is not read past its memory.
  std::wstring 文本(内容, wcsnlen(内容, GlobalSize(块) / sizeof(wchar_t)));
  GlobalUnlock(块);
  return 文本;
}

std::size_t Gbk字节数(std::wstring_view 文本) { return 程序文本(文本).size(); }

std::wstring 截取字节容量(std::wstring_view 文本, std::size_t 容量) {
  const std::u16string_view 单元(reinterpret_cast<const char16_t*>(文本.data()), 文本.size());
  return std::wstring(文本.substr(0, 可容纳长度(单元, 容量)));
}

COLORREF 颜色值(颜色 色) {
  if (色.按钮表面) return GetSysColor(COLOR_BTNFACE);
  return RGB(色.红, 色.绿, 色.蓝);
}

字体::字体(const std::optional<字体记录>& 记录) : 记录_(记录) { 置点数(系统点数()); }

字体::~字体() { 释放(); }

void 字体::置点数(int 点数) {
  释放();
  // 自有_ becomes true only when CreateFontW succeeds, so the stock fallback font is never deleted.
  if (记录_ && !记录_->字名.empty() && 记录_->高度像素 > 0) {
    // A face the system lacks is replaced by the font mapper with one of
    // the record's character set (GB2312: SimSun).
    句柄_ = CreateFontW(-缩放(记录_->高度像素, 点数), 0, 0, 0, 记录_->字重, 记录_->斜体,
                        记录_->下划线, 记录_->删除线, static_cast<DWORD>(记录_->字符集),
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        static_cast<DWORD>(记录_->间距与族), 宽文本(记录_->字名).c_str());
    自有_ = 句柄_ != nullptr;
  }
  if (句柄_ == nullptr) 句柄_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void 字体::释放() {
  if (自有_) DeleteObject(句柄_);
  句柄_ = nullptr;
  自有_ = false;
}

int 系统点数() {
  static const int 每英寸点数 = [] {
    HDC 屏幕 = GetDC(nullptr);
    // Without a screen DC, or with a value that is not positive, 96 is used.
    const int 点数 = 屏幕 ? GetDeviceCaps(屏幕, LOGPIXELSY) : 96;
    if (屏幕) ReleaseDC(nullptr, 屏幕);
    return 点数 > 0 ? 点数 : 96;
  }();
  return 每英寸点数;
}

// MulDiv rounds, so 缩放(10, 120) gives 12.5, which rounds to 13.
int 缩放(int 像素, int 点数) { return MulDiv(像素, 点数, 96); }

namespace {
bool com已初始化 = false;
bool com已尝试 = false;
}  // namespace

bool 确保COM() {
  // Initialisation is tried once only. A failure is not retried, and the function then keeps
  // returning false.
  if (!com已尝试) {
    com已尝试 = true;
    com已初始化 = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  return com已初始化;
}

void 结束COM() {
  // CoUninitialize runs only if initialisation succeeded. com已尝试 stays set, so 确保COM does not
  // start COM again.
  if (com已初始化) CoUninitialize();
  com已初始化 = false;
}

}  // namespace platform::win32
