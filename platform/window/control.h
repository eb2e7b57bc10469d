// What every control of a window shares: its colours and font as its settings
// give them, its place in the Tab cycle, and its key-down event.
//
// A control belongs to the window it is added to, which destroys it. Texts
// cross this layer as GBK and become UTF-16 only inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/native.h"

namespace platform {

// A colour of a control's settings: a fixed one, or the system's button face,
// which is looked up each time it is applied.
struct 颜色 {
  std::uint8_t 红 = 0;
  std::uint8_t 绿 = 0;
  std::uint8_t 蓝 = 0;
  bool 按钮表面 = false;
};
inline constexpr 颜色 kButtonFace{0, 0, 0, true};
constexpr 颜色 RGB(std::uint8_t 红, std::uint8_t 绿, std::uint8_t 蓝) {
  return {红, 绿, 蓝, false};
}

// A stored font record, as a LOGFONT holds it.
struct 字体记录 {
  std::string 字名;  // GBK
  int 高度像素 = 0;  // character height, as a negative LOGFONT height gives it
  int 字重 = 400;
  bool 斜体 = false;
  bool 下划线 = false;
  bool 删除线 = false;
  int 字符集 = 134;
  int 间距与族 = 34;
};

class 控件 : public 控件基类 {
 public:
  // Raised by the window's keyboard pre-processing with the virtual-key code
  // and the modifier state (1 Ctrl + 2 Shift + 4 Alt). A handler that returns
  // no value, or true, lets the key go on to the control; false consumes it.
  std::function<std::optional<bool>(std::int32_t 键代码, std::int32_t 功能键状态)> 按下某键;

  bool 停留 = false;  // a tab stop
  int Tab顺序 = 0;

  // Whether the control takes this key before the window looks at it.
  virtual bool 认领按键(std::int32_t 键代码) const;
  // Puts the keyboard focus on the control.
  void 置焦点();
  // What a screen reader announces for the control (GBK).
  void 置无障碍信息(std::string_view 名称, std::string_view 描述);
  virtual bool 是默认按钮() const { return false; }
  virtual void 单击() {}
  // Resolves the colours of its settings against the current system colours.
  virtual void 套用颜色() {}
};

}  // namespace platform
