#include "platform/window/edit_box.h"
#include "platform/window/win32/win32_support.h"

#include <commctrl.h>

namespace platform {
namespace {

using win32::宽文本;

bool 可键入(const 编辑框设置& 设置, wchar_t 字) {
  return !设置.整数文本输入 || 字 == L'-' || (字 >= L'0' && 字 <= L'9');
}

// The clipboard's text up to its first line end; empty when it has none.
std::wstring 剪贴板首行(HWND 所有者) {
  std::wstring 文本;
  if (!OpenClipboard(所有者)) return 文本;
  if (HANDLE 数据 = GetClipboardData(CF_UNICODETEXT)) {
    文本 = win32::全局块文本(数据);
  }
  CloseClipboard();
  if (const std::size_t 行尾 = 文本.find(L'\n'); 行尾 != std::wstring::npos) {
    文本.resize(行尾);
    if (!文本.empty() && 文本.back() == L'\r') 文本.pop_back();
  }
  return 文本;
}

class 编辑框实现 final : public 编辑框 {
 public:
  explicit 编辑框实现(const 编辑框设置& 设置) : 设置_(设置), 字体_(设置.字体) {}

  ~编辑框实现() override {
    if (背景刷_) DeleteObject(背景刷_);
  }

  const 编辑框设置& 设置() const override { return 设置_; }

  void 创建(HWND 父, int 标识, int 左, int 顶, int 宽, int 高, bool 可见) override {
    // Overlapping controls paint in stacking order only when each clips its
    // siblings.
    DWORD 样式 = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | (可见 ? WS_VISIBLE : 0);
    // A box of several lines follows its text down (without ES_AUTOVSCROLL
    // it would refuse the lines it cannot show: a wrapped answer lost its
    // last line at 125 and 150 %).
    样式 |= 设置_.多行 ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL;
    if (设置_.只读) 样式 |= ES_READONLY;
    HWND 句柄 = CreateWindowExW(设置_.凹陷边框 ? WS_EX_CLIENTEDGE : 0, L"EDIT", 待置文本_.c_str(),
                                样式, 左, 顶, 宽, 高, 父, reinterpret_cast<HMENU>(INT_PTR{标识}),
                                GetModuleHandleW(nullptr), nullptr);
    待置文本_.clear();
    接管句柄(句柄);
    if (句柄 == nullptr) return;
    SendMessageW(句柄, WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), FALSE);
    if (设置_.最大字节 > 0) SendMessageW(句柄, EM_LIMITTEXT, 设置_.最大字节, 0);
    SetWindowSubclass(句柄, 子类过程, 0, reinterpret_cast<DWORD_PTR>(this));
    if (!设置_.多行) {
      文本高_ = 字体文本高();
      // Recomputes the client area, which centres the line vertically.
      SetWindowPos(句柄, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void 换点数(int 点数) override {
    字体_.置点数(点数);
    if (句柄() == nullptr) return;
    SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), TRUE);
    if (!设置_.多行) {
      文本高_ = 字体文本高();
      SetWindowPos(句柄(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  std::string 文本() const override {
    if (句柄() == nullptr) return win32::程序文本(待置文本_);
    return win32::程序文本(win32::取文本(句柄()));
  }

  void 置文本(std::string_view 新文本) override {
    if (句柄() == nullptr) {
      待置文本_ = 宽文本(新文本);
      return;
    }
    SetWindowTextW(句柄(), 宽文本(新文本).c_str());
    SendMessageW(句柄(), EM_SETSEL, 0, 0);
    SendMessageW(句柄(), EM_SCROLLCARET, 0, 0);
  }

  void 追加文本(std::string_view 新文本) override {
    if (句柄() == nullptr) {
      待置文本_ += 宽文本(新文本);
      return;
    }
    const auto 末尾 = static_cast<WPARAM>(GetWindowTextLengthW(句柄()));
    SendMessageW(句柄(), EM_SETSEL, 末尾, static_cast<LPARAM>(末尾));
    SendMessageW(句柄(), EM_SCROLLCARET, 0, 0);
    SendMessageW(句柄(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(宽文本(新文本).c_str()));
    SendMessageW(句柄(), EM_SCROLLCARET, 0, 0);
  }

  void 套用颜色() override {
    if (背景刷_) DeleteObject(背景刷_);
    背景刷_ = CreateSolidBrush(win32::颜色值(设置_.背景色));
    if (句柄()) RedrawWindow(句柄(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
  }

  // An editable box of several lines takes Enter for a new line.
  bool 认领按键(std::int32_t 键代码) const override { return !设置_.只读 && 键代码 == 0x0D; }

  bool 处理父窗口消息(const 父窗口消息& 消息, std::intptr_t& 结果) override {
    if (消息.消息 != WM_CTLCOLOREDIT && 消息.消息 != WM_CTLCOLORSTATIC) return false;
    HDC 设备 = reinterpret_cast<HDC>(消息.参数1);
    SetTextColor(设备, win32::颜色值(设置_.文本色));
    SetBkColor(设备, win32::颜色值(设置_.背景色));
    if (背景刷_ == nullptr) 背景刷_ = CreateSolidBrush(win32::颜色值(设置_.背景色));
    结果 = reinterpret_cast<std::intptr_t>(背景刷_);
    return true;
  }

 private:
  static LRESULT CALLBACK 子类过程(HWND 句柄, UINT 消息, WPARAM 参数1, LPARAM 参数2, UINT_PTR,
                                   DWORD_PTR 数据) {
    auto& 框 = *reinterpret_cast<编辑框实现*>(数据);
    switch (消息) {
      case WM_CHAR:
        if (框.拒绝字符(static_cast<wchar_t>(参数1))) return 0;
        break;
      case WM_PASTE:
        框.粘贴();
        return 0;
      case WM_NCCALCSIZE:
        if (!框.设置_.多行) return 框.居中文本行(句柄, 参数1, 参数2);
        break;
      case WM_NCPAINT:
        if (!框.设置_.多行) {
          DefSubclassProc(句柄, 消息, 参数1, 参数2);
          框.填充边距(句柄);
          return 0;
        }
        break;
      case WM_NCDESTROY:
        RemoveWindowSubclass(句柄, 子类过程, 0);
        break;
      default:
        break;
    }
    return DefSubclassProc(句柄, 消息, 参数1, 参数2);
  }

  // Refuses what may not be typed: a filtered character, one that does not
  // fit the GBK limit; and in a one-line box the control characters that
  // only make it beep (Enter, Tab, Esc, Ctrl+Enter).
  bool 拒绝字符(wchar_t 字) const {
    if (设置_.只读) return false;
    if (字 < 32) {
      return !设置_.多行 && (字 == L'\r' || 字 == L'\n' || 字 == L'\t' || 字 == 0x1B);
    }
    if (!可键入(设置_, 字)) return true;
    return 设置_.最大字节 > 0 && win32::Gbk字节数(std::wstring_view(&字, 1)) > 剩余字节();
  }

  std::size_t 剩余字节() const {
    const std::wstring 全文 = win32::取文本(句柄());
    DWORD 起 = 0;
    DWORD 止 = 0;
    SendMessageW(句柄(), EM_GETSEL, reinterpret_cast<WPARAM>(&起), reinterpret_cast<LPARAM>(&止));
    const std::size_t 选中 = 止 > 起 && 止 <= 全文.size()
                                 ? win32::Gbk字节数(std::wstring_view(全文).substr(起, 止 - 起))
                                 : 0;
    const std::size_t 已用 = win32::Gbk字节数(全文) - 选中;
    return 已用 >= 设置_.最大字节 ? 0 : 设置_.最大字节 - 已用;
  }

  // A pasted text is not filtered, but only its first line is taken, it
  // holds GBK text only (a character without a GBK form becomes "?") and
  // it is cut to what fits.
  void 粘贴() {
    if (设置_.只读) return;
    std::wstring 文本 = 宽文本(win32::程序文本(剪贴板首行(句柄())));
    if (设置_.最大字节 > 0) 文本 = win32::截取字节容量(文本, 剩余字节());
    DWORD 起 = 0;
    DWORD 止 = 0;
    SendMessageW(句柄(), EM_GETSEL, reinterpret_cast<WPARAM>(&起), reinterpret_cast<LPARAM>(&止));
    if (文本.empty() && 起 == 止) return;
    SendMessageW(句柄(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(文本.c_str()));
  }

  int 字体文本高() const {
    HDC 设备 = GetDC(句柄());
    HGDIOBJ 之前 = SelectObject(设备, 字体_.句柄());
    TEXTMETRICW 度量{};
    GetTextMetricsW(设备, &度量);
    SelectObject(设备, 之前);
    ReleaseDC(句柄(), 设备);
    return 度量.tmHeight;
  }

  // The one-line box draws its line at the top of its client area: the
  // client area is shrunk to one line high, centred in the box.
  LRESULT 居中文本行(HWND 句柄, WPARAM 参数1, LPARAM 参数2) const {
    const LRESULT 结果 = DefSubclassProc(句柄, WM_NCCALCSIZE, 参数1, 参数2);
    RECT& 客户区 = 参数1 ? reinterpret_cast<NCCALCSIZE_PARAMS*>(参数2)->rgrc[0]
                         : *reinterpret_cast<RECT*>(参数2);
    const int 余量 = (客户区.bottom - 客户区.top) - 文本高_;
    if (文本高_ > 0 && 余量 > 1) {
      客户区.top += 余量 / 2;
      客户区.bottom -= 余量 - 余量 / 2;
    }
    return 结果;
  }

  // Paints the band between the sunken edge and the shrunk client area in
  // the box's background.
  void 填充边距(HWND 句柄) const {
    RECT 窗口区{};
    GetWindowRect(句柄, &窗口区);
    RECT 客户区{};
    GetClientRect(句柄, &客户区);
    MapWindowPoints(句柄, nullptr, reinterpret_cast<POINT*>(&客户区), 2);
    OffsetRect(&客户区, -窗口区.left, -窗口区.top);
    OffsetRect(&窗口区, -窗口区.left, -窗口区.top);
    if (设置_.凹陷边框) {
      InflateRect(&窗口区, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    }
    HDC 设备 = GetWindowDC(句柄);
    ExcludeClipRect(设备, 客户区.left, 客户区.top, 客户区.right, 客户区.bottom);
    FillRect(设备, &窗口区, 背景刷_);
    ReleaseDC(句柄, 设备);
  }

  编辑框设置 设置_;
  win32::字体 字体_;
  HBRUSH 背景刷_ = nullptr;
  std::wstring 待置文本_;  // until the box's window exists
  int 文本高_ = 0;
};

}  // namespace

编辑框& 创建编辑框(const 编辑框设置& 设置) { return *new 编辑框实现(设置); }

}  // namespace platform
