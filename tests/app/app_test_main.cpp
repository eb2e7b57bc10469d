// The test program of the window: Qt's offscreen platform, one application
// object for all tests, and a watchdog that fails a test whose message box
// nobody closes.
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QtGlobal>

#include "platform/window/gui_start.h"
#include "tests/app/app_test_support.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // A death test runs in a fresh copy of this program, with its own Qt.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto 应用 = platform::启动图形界面(argc, argv);
  // Far longer than any closer of a test takes, far shorter than ctest waits.
  const zorvane_test::无人消息框看门狗 看门狗(std::chrono::seconds(5));
  return RUN_ALL_TESTS();
}
