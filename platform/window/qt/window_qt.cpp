#include "platform/window/window.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include "platform/window/qt/qt_support.h"

namespace platform {

窗口基类::窗口基类()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
}

窗口& 窗口基类::自身() { return static_cast<窗口&>(*this); }
const 窗口& 窗口基类::自身() const { return static_cast<const 窗口&>(*this); }

void 窗口基类::接纳控件(控件基类& 新控件, int 左, int 顶, int 宽, int 高, bool 可见) {
  QWidget& 部件 = 新控件.部件();
  部件.setParent(this);
  部件.setGeometry(左, 顶, 宽, 高);
  部件.setVisible(可见);
  部件.installEventFilter(this);
}

void 窗口基类::显示() {
  // The first control lies on top.
  const std::vector<控件*>& 表 = 自身().控件表();
  for (auto 它 = 表.rbegin(); 它 != 表.rend(); ++它) (*它)->部件().raise();
  show();
  activateWindow();
}

void 窗口基类::关闭() { close(); }

控件基类* 窗口基类::焦点控件() const {
  const QWidget* 焦点 = QApplication::focusWidget();
  for (控件* 成员 : 自身().控件表()) {
    if (&成员->部件() == 焦点) return 成员;
  }
  return nullptr;
}

bool 控件基类::可获焦点() const {
  const QWidget& 自己 = 部件();
  return 自己.isVisibleTo(自己.parentWidget()) && 自己.isEnabled() &&
         自己.focusPolicy() != Qt::NoFocus;
}

void 控件基类::以Tab置焦点(bool 向前) {
  部件().setFocus(向前 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void 窗口::置标题(std::string_view 标题) {
  setWindowTitle(转界面文本(标题));
  setAccessibleName(windowTitle());
}

void 窗口::置图标(std::string_view 资源名) {
  const QString 名 = QString::fromLatin1(资源名.data(), static_cast<qsizetype>(资源名.size()));
  // Read as the PNG it is: a reader that may detect the format loads every
  // image-format plugin first, to ask each whether it reads PNG better.
  QImageReader 读取器(QStringLiteral(":/%1/32.png").arg(名), "png");
  读取器.setAutoDetectImageFormat(false);
  const QImage 原图 = 读取器.read();
  if (原图.isNull()) return;
  QIcon 图标;
  for (const int 边长 : {32, 16}) {
    图标.addPixmap(
        QPixmap::fromImage(原图.scaled(边长, 边长, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  setWindowIcon(图标);
}

void 窗口::置外部尺寸并居中(int 宽, int 高) {
  setFixedSize(宽 - 2 * kFrameBorder, 高 - kCaptionHeight - 2 * kFrameBorder);
  const QScreen* 屏幕 = QGuiApplication::primaryScreen();
  const QRect 全屏 = 屏幕 ? 屏幕->geometry() : QRect(0, 0, 宽, 高);
  const 位置 处 = 居中位置(全屏.width(), 全屏.height(), 宽, 高);
  move(全屏.left() + 处.左, 全屏.top() + 处.顶);
}

// Qt's focusWidget() is the control that had the focus when the window was
// deactivated, or that was given it since; a destroyed control leaves none.
void 窗口基类::移交焦点() {
  const QWidget* 记住的 = focusWidget();
  for (控件* 成员 : 自身().控件表()) {
    if (记住的 && &成员->部件() == 记住的) {
      成员->部件().setFocus(Qt::ActiveWindowFocusReason);
      return;
    }
  }
  const std::vector<控件*> 循环 = 自身().Tab循环();
  if (!循环.empty()) 循环.front()->部件().setFocus(Qt::ActiveWindowFocusReason);
}

bool 窗口基类::eventFilter(QObject* 对象, QEvent* 事件) {
  if (事件->type() == QEvent::KeyPress) {
    for (控件* 成员 : 自身().控件表()) {
      if (&成员->部件() == 对象) {
        const auto& 按键 = static_cast<QKeyEvent&>(*事件);
        return 自身().预处理按键(成员, 虚拟键码(按键), 功能键状态(按键));
      }
    }
  }
  return QWidget::eventFilter(对象, 事件);
}

bool 窗口基类::event(QEvent* 事件) {
  switch (事件->type()) {
    case QEvent::KeyPress: {
      // Only a key addressed to the window itself; a key a control let go
      // has been through the pre-processing already.
      const QWidget* 焦点 = QApplication::focusWidget();
      const auto& 按键 = static_cast<QKeyEvent&>(*事件);
      if ((焦点 == nullptr || 焦点 == this) &&
          自身().预处理按键(nullptr, 虚拟键码(按键), 功能键状态(按键))) {
        return true;
      }
      break;
    }
    case QEvent::WindowActivate:
      移交焦点();
      if (!已首次激活_) {
        已首次激活_ = true;
        if (自身().首次激活) 自身().首次激活();
      }
      break;
    case QEvent::ApplicationPaletteChange:
      for (控件* 成员 : 自身().控件表()) 成员->套用颜色();
      break;
    default:
      break;
  }
  return QWidget::event(事件);
}

}  // namespace platform
