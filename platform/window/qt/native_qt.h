// The Qt backend's part of the window classes: a window is a QWidget, every
// control is one too.
#pragma once

#include <QWidget>

class QKeyEvent;

namespace platform {

class 窗口;

using 本机窗口 = QWidget*;

class 控件基类 {
 public:
  virtual ~控件基类() = default;
  virtual QWidget& 部件() = 0;
  const QWidget& 部件() const { return const_cast<控件基类*>(this)->部件(); }

  // Shown, enabled and able to take the focus.
  bool 可获焦点() const;
  // The focus as Tab or Shift+Tab moves it.
  void 以Tab置焦点(bool 向前);
};

class 窗口基类 : public QWidget {
 protected:
  窗口基类();
  bool event(QEvent* 事件) override;
  bool eventFilter(QObject* 对象, QEvent* 事件) override;

  void 接纳控件(控件基类& 新控件, int 左, int 顶, int 宽, int 高, bool 可见);
  void 显示();
  void 关闭();
  控件基类* 焦点控件() const;

 private:
  窗口& 自身();
  const 窗口& 自身() const;
  void 移交焦点();

  bool 已首次激活_ = false;
};

}  // namespace platform
