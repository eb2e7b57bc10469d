#include "platform/window/control.h"
#include "platform/window/win32/win32_support.h"

// The property service GUIDs are defined here, their one user.
#include <initguid.h>
#include <oleacc.h>

namespace platform {
namespace {

// Marks a window as one of this backend's controls.
constexpr wchar_t kControlProperty[] = L"Zorvane.Control";

}  // namespace

控件基类::~控件基类() {
  if (句柄_ != nullptr && IsWindow(句柄_)) {
    RemovePropW(句柄_, kControlProperty);
    DestroyWindow(句柄_);
  }
}

void 控件基类::接管句柄(HWND 句柄) {
  句柄_ = 句柄;
  if (句柄_ == nullptr) return;
  SetPropW(句柄_, kControlProperty, this);
}

// Screen readers take a control's name from its text or the label before
// it; the accessibility property service overrides both. Where the service
// is missing the control keeps what the system gives it.
void 控件基类::公布无障碍信息() {
  if (句柄_ == nullptr || (无障碍名称_.empty() && 无障碍描述_.empty()) || !win32::确保COM()) return;
  IAccPropServices* 服务 = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&服务)))) {
    return;
  }
  服务->SetHwndPropStr(句柄_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                       无障碍名称_.c_str());
  服务->SetHwndPropStr(句柄_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                       PROPID_ACC_DESCRIPTION, 无障碍描述_.c_str());
  服务->Release();
}

控件基类* 控件基类::从句柄(HWND 句柄) {
  return 句柄 ? static_cast<控件基类*>(GetPropW(句柄, kControlProperty)) : nullptr;
}

bool 控件基类::可获焦点() const {
  // Only controls with a tab stop take the focus (a label has none).
  constexpr LONG_PTR kShownTabStop = WS_VISIBLE | WS_TABSTOP;
  return 句柄_ != nullptr &&
         (GetWindowLongPtrW(句柄_, GWL_STYLE) & kShownTabStop) == kShownTabStop &&
         IsWindowEnabled(句柄_);
}

// Unlike a dialog, the window selects nothing when Tab brings the focus: a
// focus move changes neither the caret nor the selection.
void 控件基类::以Tab置焦点(bool) { SetFocus(句柄_); }

bool 控件基类::处理父窗口消息(const 父窗口消息&, std::intptr_t&) { return false; }

void 控件基类::换点数(int) {}

bool 控件::认领按键(std::int32_t) const { return false; }

// As on the window system, focusing a control of an inactive window also
// activates that window.
void 控件::置焦点() {
  if (句柄() == nullptr) return;
  HWND 顶层 = GetAncestor(句柄(), GA_ROOT);
  if (GetForegroundWindow() != 顶层) SetForegroundWindow(顶层);
  SetFocus(句柄());
}

void 控件::置无障碍信息(std::string_view 名称, std::string_view 描述) {
  无障碍名称_ = win32::宽文本(名称);
  无障碍描述_ = win32::宽文本(描述);
  // Before its window is shown the window publishes them all at once.
  if (句柄() != nullptr && IsWindowVisible(句柄())) 公布无障碍信息();
}

}  // namespace platform
