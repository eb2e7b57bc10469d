#include "platform/window/win32/win32_support.h"
#include "platform/window/window.h"

#include <optional>

namespace platform {

namespace {

constexpr wchar_t kWindowClass[] = L"WTWindow";
// Posted once the window is shown: the work that need not delay showing it.
constexpr UINT kShownMessage = WM_APP + 1;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

ATOM 窗口类();

}  // namespace

// The window procedure of every window of the class.
struct 窗口消息 {
  static LRESULT CALLBACK 过程(HWND 句柄, UINT 消息, WPARAM 参数1, LPARAM 参数2) {
    if (消息 == WM_NCCREATE) {
      auto* 窗 = static_cast<窗口基类*>(reinterpret_cast<CREATESTRUCTW*>(参数2)->lpCreateParams);
      窗->句柄_ = 句柄;
      SetWindowLongPtrW(句柄, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(窗));
    }
    auto* 窗 = reinterpret_cast<窗口基类*>(GetWindowLongPtrW(句柄, GWLP_USERDATA));
    if (窗 == nullptr) return DefWindowProcW(句柄, 消息, 参数1, 参数2);
    return 处理(*窗, 消息, 参数1, 参数2);
  }

  static LRESULT 处理(窗口基类& 窗, UINT 消息, WPARAM 参数1, LPARAM 参数2) {
    HWND 句柄 = 窗.句柄_;
    switch (消息) {
      case WM_COMMAND:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        if (auto 结果 = 转给控件(reinterpret_cast<HWND>(参数2), 消息, 参数1, 参数2)) return *结果;
        break;
      case WM_DRAWITEM: {
        HWND 控件句柄 = reinterpret_cast<const DRAWITEMSTRUCT*>(参数2)->hwndItem;
        if (auto 结果 = 转给控件(控件句柄, 消息, 参数1, 参数2)) return *结果;
        break;
      }
      case WM_ACTIVATE:
        if (LOWORD(参数1) == WA_INACTIVE) {
          HWND 焦点 = GetFocus();
          if (焦点 && IsChild(句柄, 焦点)) 窗.记住的焦点_ = 焦点;
          return 0;
        }
        窗.移交焦点();
        if (!窗.已首次激活_) {
          窗.已首次激活_ = true;
          窗口& 自身 = static_cast<窗口&>(窗);
          if (自身.首次激活) 自身.首次激活();
        }
        return 0;
      case kShownMessage:
        for (const auto& 成员 : 窗.控件_) 成员->公布无障碍信息();
        return 0;
      case WM_DPICHANGED:
        换点数(窗, HIWORD(参数1), *reinterpret_cast<const RECT*>(参数2));
        return 0;
      case WM_SYSCOLORCHANGE:
        for (控件* 成员 : static_cast<窗口&>(窗).控件表()) 成员->套用颜色();
        break;
      case WM_NCDESTROY:
        // The window object goes with its window, whoever closed it.
        SetWindowLongPtrW(句柄, GWLP_USERDATA, 0);
        窗.句柄_ = nullptr;
        delete static_cast<窗口*>(&窗);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(句柄, 消息, 参数1, 参数2);
  }

  // On a screen of another scale the window takes the place the system
  // suggests, and lays out its controls and fonts again at that scale.
  static void 换点数(窗口基类& 窗, int 点数, const RECT& 建议) {
    窗.点数_ = 点数;
    SetWindowPos(窗.句柄_, nullptr, 建议.left, 建议.top, 建议.right - 建议.left,
                 建议.bottom - 建议.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t 序 = 0; 序 < 窗.控件_.size(); ++序) {
      控件基类& 成员 = *窗.控件_[序];
      const 窗口基类::布局& 处 = 窗.布局_[序];
      成员.换点数(点数);
      SetWindowPos(成员.句柄(), nullptr, win32::缩放(处.左, 点数), win32::缩放(处.顶, 点数),
                   win32::缩放(处.宽, 点数), win32::缩放(处.高, 点数),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(窗.句柄_, nullptr, TRUE);
  }

  static std::optional<LRESULT> 转给控件(HWND 控件句柄, UINT 消息, WPARAM 参数1, LPARAM 参数2) {
    控件基类* 目标 = 控件基类::从句柄(控件句柄);
    std::intptr_t 结果 = 0;
    if (目标 && 目标->处理父窗口消息(父窗口消息{消息, 参数1, 参数2}, 结果)) return 结果;
    return std::nullopt;
  }
};

namespace {

// The class is registered by the first window.
ATOM 窗口类() {
  static const ATOM 类 = [] {
    WNDCLASSEXW 类别{};
    类别.cbSize = sizeof(类别);
    类别.lpfnWndProc = 窗口消息::过程;
    类别.hInstance = GetModuleHandleW(nullptr);
    类别.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    类别.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    类别.lpszClassName = kWindowClass;
    return RegisterClassExW(&类别);
  }();
  return 类;
}

}  // namespace

窗口基类::窗口基类() {
  CreateWindowExW(0, MAKEINTATOM(窗口类()), L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (句柄_ != nullptr) {
    const int 点数 = static_cast<int>(GetDpiForWindow(句柄_));
    点数_ = 点数 > 0 ? 点数 : 96;
  }
}

窗口基类::~窗口基类() {
  // The controls' windows go first, then the window itself; its final
  // message must not delete this object a second time.
  控件_.clear();
  if (HWND 句柄 = 句柄_) {
    SetWindowLongPtrW(句柄, GWLP_USERDATA, 0);
    句柄_ = nullptr;
    DestroyWindow(句柄);
  }
}

窗口* 窗口基类::从句柄(HWND 句柄) {
  if (句柄 == nullptr || GetClassLongPtrW(句柄, GCW_ATOM) != 窗口类()) return nullptr;
  return static_cast<窗口*>(reinterpret_cast<窗口基类*>(GetWindowLongPtrW(句柄, GWLP_USERDATA)));
}

void 窗口基类::接纳控件(控件基类& 新控件, int 左, int 顶, int 宽, int 高, bool 可见) {
  控件_.emplace_back(&新控件);
  布局_.push_back({左, 顶, 宽, 高});
  // Fonts are made at the system's scale; a window on another screen has
  // its own.
  if (点数_ != win32::系统点数()) 新控件.换点数(点数_);
  新控件.创建(句柄_, static_cast<int>(控件_.size()), win32::缩放(左, 点数_), win32::缩放(顶, 点数_),
              win32::缩放(宽, 点数_), win32::缩放(高, 点数_), 可见);
}

// Created in layout order, the first control is at the top of the stacking
// order already.
void 窗口基类::显示() {
  ShowWindow(句柄_, SW_SHOWNORMAL);
  UpdateWindow(句柄_);
  SetForegroundWindow(句柄_);
  PostMessageW(句柄_, kShownMessage, 0, 0);
}

void 窗口基类::关闭() { PostMessageW(句柄_, WM_CLOSE, 0, 0); }

控件基类* 窗口基类::焦点控件() const {
  HWND 焦点 = GetFocus();
  for (const auto& 成员 : 控件_) {
    if (成员->句柄() == 焦点) return 成员.get();
  }
  return nullptr;
}

// The control that had the focus when the window was deactivated gets it
// back; without one, the first of the Tab cycle.
void 窗口基类::移交焦点() {
  for (const auto& 成员 : 控件_) {
    if (记住的焦点_ && 成员->句柄() == 记住的焦点_ && IsWindow(记住的焦点_)) {
      SetFocus(记住的焦点_);
      return;
    }
  }
  const std::vector<控件*> 循环 = static_cast<窗口&>(*this).Tab循环();
  if (!循环.empty()) SetFocus(循环.front()->句柄());
}

void 窗口::置标题(std::string_view 标题) { SetWindowTextW(句柄(), win32::宽文本(标题).c_str()); }

void 窗口::置图标(std::string_view 资源名) {
  const std::wstring 名 = win32::宽文本(资源名);
  HINSTANCE 模块 = GetModuleHandleW(nullptr);
  const int 大 = GetSystemMetrics(SM_CXICON);
  const int 小 = GetSystemMetrics(SM_CXSMICON);
  if (HANDLE 图标 = LoadImageW(模块, 名.c_str(), IMAGE_ICON, 大, 大, LR_SHARED)) {
    SendMessageW(句柄(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(图标));
  }
  if (HANDLE 图标 = LoadImageW(模块, 名.c_str(), IMAGE_ICON, 小, 小, LR_SHARED)) {
    SendMessageW(句柄(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(图标));
  }
}

void 窗口::置外部尺寸并居中(int 宽, int 高) {
  宽 = win32::缩放(宽, 点数());
  高 = win32::缩放(高, 点数());
  const 位置 处 = 居中位置(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 宽, 高);
  SetWindowPos(句柄(), nullptr, 处.左, 处.顶, 宽, 高, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace platform
