// The window system's start takes no orders from the command line: Qt's own
// options would mirror the window, replace the skin, choose another platform
// or retitle the window. A program of its own, as a process holds one
// application object only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QStringList>

#include "platform/window/gui_start.h"

namespace {

TEST(图形界面启动, QtGetsOnlyTheProgramsName) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::vector<std::string> 参数 = {"zorvane",   "-reverse", "-stylesheet",   "/nonexistent.qss",
                                   "-platform", "minimal",  "-qwindowtitle", "X"};
  std::vector<char*> 表;
  表.reserve(参数.size() + 1);
  for (std::string& 一个 : 参数) 表.push_back(一个.data());
  表.push_back(nullptr);
  const auto 应用 = platform::启动图形界面(static_cast<int>(参数.size()), 表.data());
  EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("zorvane")});
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

}  // namespace
