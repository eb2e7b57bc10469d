// The Win32 backend's part of the window classes: a window and each of its
// controls own a window of the system's, created by the backend. The
// system's headers stay out of this one: their macros (RGB among them) would
// reach every user of the window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HWND__;  // the system's window handle type, HWND

namespace platform {

class 窗口;
class 控件基类;

using 本机窗口 = HWND__*;

// The window messages a control gets from its parent window.
struct 父窗口消息 {
  unsigned 消息;
  std::uintptr_t 参数1;
  std::intptr_t 参数2;
};

class 控件基类 {
 public:
  控件基类() = default;
  控件基类(const 控件基类&) = delete;
  控件基类& operator=(const 控件基类&) = delete;
  // Destroys the control's window if it still exists.
  virtual ~控件基类();

  HWND__* 句柄() const { return 句柄_; }
  // Shown, enabled and able to take the focus.
  bool 可获焦点() const;
  // The focus as Tab or Shift+Tab moves it.
  void 以Tab置焦点(bool 向前);

  // Creates the control's window as the child 标识 of 父, at that place.
  virtual void 创建(HWND__* 父, int 标识, int 左, int 顶, int 宽, int 高, bool 可见) = 0;
  // A notification, owner-draw or colour message the parent got for this
  // control; true with 结果 set when the control answered it.
  virtual bool 处理父窗口消息(const 父窗口消息& 消息, std::intptr_t& 结果);
  // The window moved to a screen of 点数 dots per inch: the control's font
  // is made again at that scale (its place is the window's to set).
  virtual void 换点数(int 点数);

  // The control of a window handle made by this backend; null otherwise.
  static 控件基类* 从句柄(HWND__* 句柄);

 protected:
  // Remembers the handle and ties it to this control.
  void 接管句柄(HWND__* 句柄);

  // What a screen reader announces, kept until the window is shown.
  std::wstring 无障碍名称_;
  std::wstring 无障碍描述_;
  // Gives the names and descriptions to the accessibility property service.
  void 公布无障碍信息();

 private:
  friend struct 窗口消息;

  HWND__* 句柄_ = nullptr;
};

class 窗口基类 {
 public:
  窗口基类(const 窗口基类&) = delete;
  窗口基类& operator=(const 窗口基类&) = delete;

  HWND__* 句柄() const { return 句柄_; }
  // The window of a handle of this backend's window class; null otherwise.
  static 窗口* 从句柄(HWND__* 句柄);

 protected:
  // Creates the window, hidden.
  窗口基类();
  // Destroys the window with its controls unless the system did already.
  virtual ~窗口基类();

  void 接纳控件(控件基类& 新控件, int 左, int 顶, int 宽, int 高, bool 可见);
  void 显示();
  void 关闭();
  控件基类* 焦点控件() const;
  // Dots per inch of the screen the window is on.
  int 点数() const { return 点数_; }

 private:
  friend struct 窗口消息;
  void 移交焦点();

  // A control's place at 96 dots per inch, as the window was given it.
  struct 布局 {
    int 左, 顶, 宽, 高;
  };

  HWND__* 句柄_ = nullptr;
  int 点数_ = 96;  // of the screen the window is on
  std::vector<std::unique_ptr<控件基类>> 控件_;
  std::vector<布局> 布局_;  // one per control
  HWND__* 记住的焦点_ = nullptr;
  bool 已首次激活_ = false;
};

}  // namespace platform
