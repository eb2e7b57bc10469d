#include "platform/window/window.h"

#include <algorithm>

#include "platform/window/key_codes.h"

namespace platform {
namespace {

std::vector<窗口*>& 全部窗口() {
  static std::vector<窗口*> 表;
  return 表;
}

}  // namespace

位置 居中位置(int 屏幕宽, int 屏幕高, int 窗口宽, int 窗口高) {
  return {(屏幕宽 - 窗口宽) / 2, (屏幕高 - 窗口高) / 2};
}

窗口::窗口() { 全部窗口().push_back(this); }

窗口::~窗口() {
  std::erase(全部窗口(), this);
  if (已销毁) 已销毁();
}

int 窗口::现存数量() { return static_cast<int>(全部窗口().size()); }

bool 窗口::存活(const 窗口* 窗口) {
  return std::find(全部窗口().begin(), 全部窗口().end(), 窗口) != 全部窗口().end();
}

void 窗口::销毁全部() {
  while (!全部窗口().empty()) delete 全部窗口().back();
}

void 窗口::添加控件(控件& 新控件, int 左, int 顶, int 宽, int 高, bool 可见) {
  接纳控件(新控件, 左, 顶, 宽, 高, 可见);
  新控件.套用颜色();
  控件表_.push_back(&新控件);
}

bool 窗口::载入() {
  if (创建完毕) 创建完毕();
  // The created event may have destroyed the window (a fatal error box).
  if (!存活(this)) return false;
  显示();
  return true;
}

std::vector<控件*> 窗口::Tab循环() const {
  std::vector<控件*> 循环;
  // On equal tab-order values the control later in layout order comes first.
  for (auto 它 = 控件表_.rbegin(); 它 != 控件表_.rend(); ++它) {
    if ((*它)->停留 && (*它)->可获焦点()) 循环.push_back(*它);
  }
  std::stable_sort(循环.begin(), 循环.end(),
                   [](const 控件* 甲, const 控件* 乙) { return 甲->Tab顺序 < 乙->Tab顺序; });
  return 循环;
}

void 窗口::移动焦点(bool 向前) {
  const std::vector<控件*> 循环 = Tab循环();
  if (循环.empty()) return;
  const 控件基类* 焦点 = 焦点控件();
  const auto 当前 = std::find(循环.begin(), 循环.end(), 焦点);
  std::size_t 下个 = 0;
  if (当前 == 循环.end()) {
    下个 = 向前 ? 0 : 循环.size() - 1;
  } else {
    const auto 序号 = static_cast<std::size_t>(当前 - 循环.begin());
    下个 = 向前 ? (序号 + 1) % 循环.size() : (序号 + 循环.size() - 1) % 循环.size();
  }
  循环[下个]->以Tab置焦点(向前);
}

bool 窗口::预处理按键(控件* 目标, std::int32_t 键代码, std::int32_t 功能键状态) {
  const std::int32_t 修饰 = 功能键状态 & (kCtrlHeld | kShiftHeld | kAltHeld);
  if (!(目标 && 目标->认领按键(键代码))) {
    if (键代码 == kVkTab && (修饰 == 0 || 修饰 == kShiftHeld)) {
      移动焦点(修饰 == 0);
      return true;
    }
    if (键代码 == kVkReturn && 修饰 == 0) {
      if (目标 && 目标->是默认按钮()) {
        目标->单击();
        return true;
      }
      for (控件* 成员 : 控件表_) {
        if (成员->是默认按钮()) {
          成员->单击();
          return true;
        }
      }
    }
    if (键代码 == kVkEscape && 修饰 == 0) {
      关闭();
      return true;
    }
    // F1 (help is off), the arrows and Alt with a letter have no window-level
    // meaning here and go on.
  }
  if (目标 && 目标->按下某键) {
    const std::optional<bool> 结果 = 目标->按下某键(键代码, 功能键状态);
    if (结果 && !*结果) return true;
  }
  return false;
}

}  // namespace platform
