/*
 * Helpers for the window's tests: they convert texts between the program's GBK and Qt's strings,
 * load the start window in a fixture, and send keys to whichever widget has focus. A closer clicks
 * OK on each message box as it appears and records it. A watchdog fails a test whose box stays up
 * past its limit, then closes that box. Both poll the top-level widgets on timers, so they act
 * only while Qt's event loop runs.
 */
#include "tests/app/app_test_support.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "app/startup.h"
#include "os/gbk.h"
#include "platform/window/qt/qt_support.h"

namespace zorvane_test {

QString 界面(const std::string& gbk) { return platform::转界面文本(gbk); }
std::string 程序(const char* utf8) { return os::Utf8ToGbk(utf8); }

void 已载入主窗口::SetUp() {
  准备应用程序(ZORVANE_PROGRAM_DIR);
  窗口 = 载入启动窗口();
  ASSERT_TRUE(窗口);
  // Keys go to the focused widget, so the window must be active before a test types.
  ASSERT_TRUE(QTest::qWaitForWindowActive(窗口));
}

void 已载入主窗口::TearDown() { 退出清理(); }

void 已载入主窗口::处理延迟删除() {
  // Runs only the pending deferred deletions, for every receiver, without running the rest of the
  // queue.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* 焦点部件() { return QApplication::focusWidget(); }

void 按键(Qt::Key 键, Qt::KeyboardModifiers 修饰) {
  QWidget* 焦点 = 焦点部件();
  ASSERT_NE(焦点, nullptr);
  QTest::keyClick(焦点, 键, 修饰);
}

void 键入(const QString& 文本) {
  for (const QChar 字 : 文本) {
    // Focus is looked up again for each character, since a keystroke may move it.
    QWidget* 焦点 = 焦点部件();
    ASSERT_NE(焦点, nullptr);
    QKeyEvent 按下(QEvent::KeyPress, 0, Qt::NoModifier, QString(字));
    QApplication::sendEvent(焦点, &按下);
    QKeyEvent 松开(QEvent::KeyRelease, 0, Qt::NoModifier, QString(字));
    QApplication::sendEvent(焦点, &松开);
  }
}

消息框关闭器::消息框关闭器() {
  计时器_.setInterval(10);
  QObject::connect(&计时器_, &QTimer::timeout, [this] {
    for (QWidget* 部件 : QApplication::topLevelWidgets()) {
      auto* 框 = qobject_cast<QMessageBox*>(部件);
      if (框 == nullptr || !框->isVisible() || 框->property("zorvane_seen").toBool()) continue;
      // Marks the box so that one still visible at the next tick is neither recorded nor clicked
      // twice.
      框->setProperty("zorvane_seen", true);
      记录.push_back({框->windowTitle(), 框->text(), 框->icon(), 框->windowModality()});
      if (期间) 期间();
      框->button(QMessageBox::Ok)->click();
    }
  });
  计时器_.start();
}

无人消息框看门狗::无人消息框看门狗(std::chrono::milliseconds 限时) : 限时_(限时) {
  // The interval is a quarter of the limit, at most 100 ms: a 5 s limit polls every 100 ms, and a
  // 200 ms limit every 50 ms.
  计时器_.setInterval(std::min(限时 / 4, std::chrono::milliseconds(100)));
  QObject::connect(&计时器_, &QTimer::timeout, [this] { 巡查(); });
  计时器_.start();
}

void 无人消息框看门狗::巡查() {
  // Forgets boxes that are gone or hidden, so a box shown again starts a fresh time.
  std::erase_if(见到_, [](const auto& 见) { return 见.first.isNull() || !见.first->isVisible(); });
  const auto 现在 = std::chrono::steady_clock::now();
  for (QWidget* 部件 : QApplication::topLevelWidgets()) {
    auto* 框 = qobject_cast<QMessageBox*>(部件);
    if (框 == nullptr || !框->isVisible()) continue;
    const auto 见 = std::find_if(见到_.begin(), 见到_.end(),
                                 [框](const auto& 已见) { return 已见.first == 框; });
    if (见 == 见到_.end()) {
      见到_.emplace_back(框, 现在);
    } else if (现在 - 见->second > 限时_) {
      ADD_FAILURE() << "a message box stayed up with nobody to close it: "
                    << 框->text().toStdString();
      // Closing the box lets the test's event loop go on; its entry is dropped at the next tick.
      框->done(QDialog::Rejected);
    }
  }
}

}  // namespace zorvane_test
