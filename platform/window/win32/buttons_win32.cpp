/*
 * Implements three Win32 controls: a flat owner-drawn button that tracks hovering and can show a
 * tooltip, a standard push button, and a static label with its own colours. Each control keeps its
 * settings and a font, then creates its child window through 创建子窗口 when 创建 is called. The parent
 * window forwards WM_COMMAND, WM_DRAWITEM and colour messages to the control through 处理父窗口消息. 换点数
 * rebuilds the font and sends it to the existing window with a repaint.
 */
#include "platform/window/buttons.h"
#include "platform/window/win32/win32_support.h"

#include <commctrl.h>

namespace platform {
namespace {

using win32::宽文本;

// The control's identifier goes in the HMENU slot, which is where a child window keeps its
// identifier. WS_VISIBLE is added only when 可见 is set.
HWND 创建子窗口(const wchar_t* 类名, const std::string& 标题, DWORD 样式, HWND 父, int 标识, int 左,
                int 顶, int 宽, int 高, bool 可见) {
  return CreateWindowExW(0, 类名, 宽文本(标题).c_str(),
                         WS_CHILD | WS_CLIPSIBLINGS | 样式 | (可见 ? WS_VISIBLE : 0), 左, 顶, 宽,
                         高, 父, reinterpret_cast<HMENU>(INT_PTR{标识}), GetModuleHandleW(nullptr),
                         nullptr);
}

// The subclass procedure sets 悬停_ and 绘制 reads it to choose colours, so the caption is drawn by
// this class rather than by the system.
class 超级按钮实现 final : public 超级按钮 {
 public:
  explicit 超级按钮实现(const 超级按钮设置& 设置) : 设置_(设置), 字体_(设置.字体) {}

  ~超级按钮实现() override {
    // The tooltip is a popup owned by the parent and can be destroyed along with the parent first,
    // so the handle is checked before it is destroyed.
    if (提示窗_ && IsWindow(提示窗_)) DestroyWindow(提示窗_);
  }

  const 超级按钮设置& 设置() const override { return 设置_; }
  bool 正按下() const override {
    return 句柄() && (SendMessageW(句柄(), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  }
  bool 是默认按钮() const override { return 设置_.默认按钮; }
  void 单击() override {
    if (句柄()) SendMessageW(句柄(), BM_CLICK, 0, 0);
  }

  void 创建(HWND 父, int 标识, int 左, int 顶, int 宽, int 高, bool 可见) override {
    HWND 句柄 = 创建子窗口(L"BUTTON", 设置_.标题, WS_TABSTOP | BS_OWNERDRAW, 父, 标识, 左, 顶, 宽,
                           高, 可见);
    // The accessible name and description fall back to the caption and tooltip only when nothing
    // was set earlier. This happens even if the window could not be created.
    if (无障碍名称_.empty()) 无障碍名称_ = 宽文本(设置_.标题);
    if (无障碍描述_.empty()) 无障碍描述_ = 宽文本(设置_.提示);
    接管句柄(句柄);
    if (句柄 == nullptr) return;
    SendMessageW(句柄, WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), FALSE);
    // The subclass data is this object, which is how 子类过程 reaches 悬停_.
    SetWindowSubclass(句柄, 子类过程, 0, reinterpret_cast<DWORD_PTR>(this));
    添加提示(父);
  }

  void 换点数(int 点数) override {
    字体_.置点数(点数);
    if (句柄()) SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), TRUE);
  }

  bool 处理父窗口消息(const 父窗口消息& 消息, std::intptr_t& 结果) override {
    // A click arrives at the parent as WM_COMMAND, with BN_CLICKED in the high word of the first
    // parameter.
    if (消息.消息 == WM_COMMAND && HIWORD(消息.参数1) == BN_CLICKED) {
      if (被单击) 被单击();
      结果 = 0;
      return true;
    }
    if (消息.消息 == WM_DRAWITEM) {
      绘制(*reinterpret_cast<const DRAWITEMSTRUCT*>(消息.参数2));
      // Answering TRUE tells the system that the item was drawn here.
      结果 = TRUE;
      return true;
    }
    return false;
  }

 private:
  // Hovering is followed so that the button can show its hover colours.
  static LRESULT CALLBACK 子类过程(HWND 句柄, UINT 消息, WPARAM 参数1, LPARAM 参数2, UINT_PTR,
                                   DWORD_PTR 数据) {
    auto& 按钮 = *reinterpret_cast<超级按钮实现*>(数据);
    switch (消息) {
      case WM_MOUSEMOVE:
        // Mouse-leave tracking is requested only on the first move after entering. TME_LEAVE
        // delivers one WM_MOUSELEAVE, which clears the flag again.
        if (!按钮.悬停_) {
          按钮.悬停_ = true;
          TRACKMOUSEEVENT 跟踪{sizeof(跟踪), TME_LEAVE, 句柄, 0};
          TrackMouseEvent(&跟踪);
          InvalidateRect(句柄, nullptr, FALSE);
        }
        break;
      case WM_MOUSELEAVE:
        按钮.悬停_ = false;
        InvalidateRect(句柄, nullptr, FALSE);
        break;
      case WM_NCDESTROY:
        // The subclass is removed while the window is being torn down, so the procedure is not
        // called for this object after its window is gone.
        RemoveWindowSubclass(句柄, 子类过程, 0);
        break;
      default:
        break;
    }
    return DefSubclassProc(句柄, 消息, 参数1, 参数2);
  }

  void 添加提示(HWND 父) {
    if (设置_.提示.empty()) return;
    提示窗_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, 父, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
    if (提示窗_ == nullptr) return;
    // The text is kept in a member because lpszText points into it for as long as the tool exists.
    提示文本_ = 宽文本(设置_.提示);
    TOOLINFOW 工具{};
    工具.cbSize = sizeof(工具);
    // TTF_IDISHWND makes uId the button's handle, and TTF_SUBCLASS lets the tooltip watch the
    // button's mouse messages itself.
    工具.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    工具.hwnd = 父;
    工具.uId = reinterpret_cast<UINT_PTR>(句柄());
    工具.lpszText = 提示文本_.data();
    SendMessageW(提示窗_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&工具));
    // Wider tooltips wrap.
    SendMessageW(提示窗_, TTM_SETMAXTIPWIDTH, 0, win32::缩放(kTooltipMaxWidth));
  }

  // Flat in every state: no frame, no focus rectangle; only the caption moves
  // 1 pixel right and down while the button is pressed.
  void 绘制(const DRAWITEMSTRUCT& 项) const {
    const bool 按下 = (项.itemState & ODS_SELECTED) != 0;
    // Pressed or hovered takes precedence over focused, and focused takes precedence over normal.
    const 颜色对& 配色 = 按下 || 悬停_                     ? 设置_.悬停或按下
                         : (项.itemState & ODS_FOCUS) != 0 ? 设置_.焦点
                                                           : 设置_.正常;
    HBRUSH 背景 = CreateSolidBrush(win32::颜色值(配色.背景色));
    FillRect(项.hDC, &项.rcItem, 背景);
    DeleteObject(背景);

    const std::wstring 标题 = 宽文本(设置_.标题);
    const HGDIOBJ 之前 = SelectObject(项.hDC, 字体_.句柄());
    SetBkMode(项.hDC, TRANSPARENT);
    SetTextColor(项.hDC, win32::颜色值(配色.文本色));
    constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    RECT 文本区 = 项.rcItem;
    // DT_CALCRECT only measures the wrapped caption's height; nothing is drawn by this call.
    DrawTextW(项.hDC, 标题.c_str(), -1, &文本区, kFormat | DT_CALCRECT);
    const int 文本高 = 文本区.bottom - 文本区.top;
    RECT 区域 = 项.rcItem;
    // For example, with an item 40 high and a text 16 high, the top moves down by 12, which
    // centres the text vertically.
    区域.top += (区域.bottom - 区域.top - 文本高) / 2;
    if (按下) OffsetRect(&区域, 1, 1);
    DrawTextW(项.hDC, 标题.c_str(), -1, &区域, kFormat);
    // The font that was selected before is put back into the shared DC.
    SelectObject(项.hDC, 之前);
  }

  超级按钮设置 设置_;
  win32::字体 字体_;
  HWND 提示窗_ = nullptr;
  std::wstring 提示文本_;
  bool 悬停_ = false;
};

class 按钮实现 final : public 按钮 {
 public:
  explicit 按钮实现(const 按钮设置& 设置) : 设置_(设置), 字体_(设置.字体) {}

  bool 是默认按钮() const override { return 设置_.默认按钮; }
  void 单击() override {
    if (句柄()) SendMessageW(句柄(), BM_CLICK, 0, 0);
  }

  void 创建(HWND 父, int 标识, int 左, int 顶, int 宽, int 高, bool 可见) override {
    // The default-button style is fixed when the window is created; changing 默认按钮 later has no
    // effect on an existing window.
    const DWORD 样式 = WS_TABSTOP | (设置_.默认按钮 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    接管句柄(创建子窗口(L"BUTTON", 设置_.标题, 样式, 父, 标识, 左, 顶, 宽, 高, 可见));
    if (句柄()) SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), FALSE);
  }

  void 换点数(int 点数) override {
    字体_.置点数(点数);
    if (句柄()) SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), TRUE);
  }

  bool 处理父窗口消息(const 父窗口消息& 消息, std::intptr_t& 结果) override {
    if (消息.消息 != WM_COMMAND || HIWORD(消息.参数1) != BN_CLICKED) return false;
    if (被单击) 被单击();
    结果 = 0;
    return true;
  }

 private:
  按钮设置 设置_;
  win32::字体 字体_;
};

class 标签实现 final : public 标签 {
 public:
  explicit 标签实现(const 标签设置& 设置) : 设置_(设置), 字体_(设置.字体) {}
  ~标签实现() override {
    // The label owns its brush, which stays alive as long as the parent may still paint with it.
    if (背景刷_) DeleteObject(背景刷_);
  }

  void 创建(HWND 父, int 标识, int 左, int 顶, int 宽, int 高, bool 可见) override {
    接管句柄(创建子窗口(L"STATIC", 设置_.标题, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 父, 标识, 左,
                        顶, 宽, 高, 可见));
    if (句柄()) SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), FALSE);
  }

  void 换点数(int 点数) override {
    字体_.置点数(点数);
    if (句柄()) SendMessageW(句柄(), WM_SETFONT, reinterpret_cast<WPARAM>(字体_.句柄()), TRUE);
  }

  // A label never takes the focus.
  bool 认领按键(std::int32_t) const override { return false; }

  void 套用颜色() override {
    // The old brush is deleted before the new one is made, so a colour change does not leak a
    // brush.
    if (背景刷_) DeleteObject(背景刷_);
    背景刷_ = CreateSolidBrush(win32::颜色值(设置_.背景色));
    if (句柄()) InvalidateRect(句柄(), nullptr, TRUE);
  }

  bool 处理父窗口消息(const 父窗口消息& 消息, std::intptr_t& 结果) override {
    if (消息.消息 != WM_CTLCOLORSTATIC) return false;
    // The brush is created here if the first colour message comes before 套用颜色 has run.
    if (背景刷_ == nullptr) 背景刷_ = CreateSolidBrush(win32::颜色值(设置_.背景色));
    HDC 设备 = reinterpret_cast<HDC>(消息.参数1);
    SetTextColor(设备, win32::颜色值(设置_.文本色));
    SetBkColor(设备, win32::颜色值(设置_.背景色));
    // The returned brush paints the label's background; the text background colour set above
    // covers the area behind the glyphs.
    结果 = reinterpret_cast<std::intptr_t>(背景刷_);
    return true;
  }

 private:
  标签设置 设置_;
  win32::字体 字体_;
  HBRUSH 背景刷_ = nullptr;
};

}  // namespace

// Each factory returns a heap object by reference. 窗口基类::接纳控件 takes ownership of it in a
// unique_ptr.
超级按钮& 创建超级按钮(const 超级按钮设置& 设置) { return *new 超级按钮实现(设置); }
按钮& 创建按钮(const 按钮设置& 设置) { return *new 按钮实现(设置); }
标签& 创建标签(const 标签设置& 设置) { return *new 标签实现(设置); }

}  // namespace platform
