// The test programs' watchdog: a message box that nobody closes fails the
// test with its text instead of waiting for a click for ever.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "os/gbk.h"
#include "platform/window/message_box.h"
#include "tests/app/app_test_support.h"

namespace zorvane_test {
namespace {

TEST(无人消息框, FailsTheTestWithTheBoxsTextAndClosesTheBox) {
  const 无人消息框看门狗 看门狗(std::chrono::milliseconds(200));
  // The box returns only once it is closed.
  EXPECT_NONFATAL_FAILURE(platform::消息框(os::Utf8ToGbk("没有人来关的框"), std::nullopt,
                                           platform::消息框图标::无, platform::消息框模态::无),
                          "没有人来关的框");
}

}  // namespace
}  // namespace zorvane_test
