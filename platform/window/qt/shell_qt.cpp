#include "platform/window/shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "platform/window/qt/qt_support.h"

namespace platform {
namespace {

class 桌面外壳实现 final : public 外壳 {
 public:
  QWidget* 查找窗口(std::string_view 标题) override {
    const QString 目标 = 转界面文本(标题);
    for (QWidget* 窗口 : QApplication::topLevelWidgets()) {
      if (窗口->isWindow() && 窗口->windowTitle() == 目标) return 窗口;
    }
    return nullptr;
  }

  // The desktop chooses the browser (xdg-open); it has no use for an owner.
  void 执行(QWidget*, std::string_view 动作, std::string_view 文件) override {
    if (动作 != "open") return;
    QDesktopServices::openUrl(QUrl(转界面文本(文件)));
  }
};

}  // namespace

外壳& 桌面外壳() {
  static 桌面外壳实现 桌面;
  return 桌面;
}

}  // namespace platform
