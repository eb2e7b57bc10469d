#include "platform/window/gui_start.h"
#include "platform/window/win32/win32_support.h"
#include "platform/window/window.h"

#include <commctrl.h>

namespace platform {
namespace {

class Win32图形界面 final : public 图形界面 {
 public:
  Win32图形界面() {
    const INITCOMMONCONTROLSEX 控件类{sizeof(控件类), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&控件类);
  }
  ~Win32图形界面() override { win32::结束COM(); }
};

bool 按住(int 虚拟键) { return (GetKeyState(虚拟键) & 0x8000) != 0; }

// The modifiers held, a modifier key being pressed not reporting itself.
std::int32_t 当前功能键状态(WPARAM 键) {
  std::int32_t 状态 = 0;
  if (按住(VK_CONTROL) && 键 != VK_CONTROL) 状态 += 1;
  if (按住(VK_SHIFT) && 键 != VK_SHIFT) 状态 += 2;
  if (按住(VK_MENU) && 键 != VK_MENU) 状态 += 4;
  return 状态;
}

// The keyboard pre-processing of a key-down meant for one of the program's
// windows or its controls; true when it consumed the key.
bool 预处理(const MSG& 消息) {
  if (消息.message != WM_KEYDOWN && 消息.message != WM_SYSKEYDOWN) return false;
  窗口* 窗 = 窗口基类::从句柄(GetAncestor(消息.hwnd, GA_ROOT));
  if (窗 == nullptr) return false;
  控件* 目标 = nullptr;
  if (消息.hwnd != 窗->句柄()) {
    for (控件* 成员 : 窗->控件表()) {
      if (成员->句柄() == 消息.hwnd) 目标 = 成员;
    }
    if (目标 == nullptr) return false;  // a window inside a control
  }
  const auto 键代码 = static_cast<std::int32_t>(消息.wParam);
  return 窗->预处理按键(目标, 键代码, 当前功能键状态(消息.wParam));
}

}  // namespace

std::unique_ptr<图形界面> 启动图形界面(int, char**) { return std::make_unique<Win32图形界面>(); }

int 运行消息循环() {
  MSG 消息{};
  while (GetMessageW(&消息, nullptr, 0, 0) > 0) {
    if (预处理(消息)) continue;
    TranslateMessage(&消息);
    DispatchMessageW(&消息);
  }
  return static_cast<int>(消息.wParam);
}

void 投递退出消息(int 代码) { PostQuitMessage(代码); }

}  // namespace platform
