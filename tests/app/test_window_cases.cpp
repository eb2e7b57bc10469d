// The window's answers to the cases of tests/support/window_cases.tsv, which
// the Windows window's driver checks too: typed or pasted into the number
// box, submitted with Enter or the query button.
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "tests/app/app_test_support.h"

namespace zorvane_test {
namespace {

// One row of the case table, after its escapes are undone.
struct 窗口用例 {
  std::string 方式;  // type or paste
  std::string 输入;
  std::string 提交;    // enter or click
  std::string 框标题;  // empty: no box
  std::string 框文本;
  std::string 结果;
};

std::string 还原转义(const std::string& 字段) {
  std::string 结果;
  for (std::size_t 位置 = 0; 位置 < 字段.size(); ++位置) {
    if (字段[位置] != '\\' || 位置 + 1 == 字段.size()) {
      结果 += 字段[位置];
      continue;
    }
    const char 下个 = 字段[++位置];
    结果 += 下个 == 't' ? '\t' : 下个 == 'r' ? '\r' : 下个 == 'n' ? '\n' : 下个;
  }
  return 结果;
}

std::vector<窗口用例> 读用例表() {
  std::ifstream 文件(ZORVANE_SOURCE_ROOT "/tests/support/window_cases.tsv");
  std::vector<窗口用例> 表;
  std::string 行;
  while (std::getline(文件, 行)) {
    if (行.empty() || 行[0] == '#') continue;
    std::vector<std::string> 字段;
    for (std::size_t 起 = 0;;) {
      const std::size_t 止 = 行.find('\t', 起);
      // When no tab is left, find gives npos, and substr takes the rest of the line as the last
      // field.
      字段.push_back(还原转义(行.substr(起, 止 - 起)));
      if (止 == std::string::npos) break;
      起 = 止 + 1;
    }
    // Five fields with "-" in the box-title column mean that no box is expected. Any other shape
    // fails the test, but reading goes on.
    if (字段.size() == 5 && 字段[3] == "-") {
      表.push_back({字段[0], 字段[1], 字段[2], "", "", 字段[4]});
    } else if (字段.size() == 6) {
      表.push_back({字段[0], 字段[1], 字段[2], 字段[3], 字段[4], 字段[5]});
    } else {
      ADD_FAILURE() << "bad line: " << 行;
    }
  }
  return 表;
}

using 用例表 = 已载入主窗口;

TEST_F(用例表, TheWindowGivesTheTableAnswers) {
  const std::vector<窗口用例> 表 = 读用例表();
  ASSERT_FALSE(表.empty());
  for (const 窗口用例& 例 : 表) {
    SCOPED_TRACE(例.方式 + " " + 例.输入 + " " + 例.提交);
    窗口->置号码框文本("");
    窗口->编辑框手机号->置焦点();
    const QString 输入 = QString::fromStdString(例.输入);
    if (例.方式 == "type") {
      键入(输入);
    } else {
      QApplication::clipboard()->setText(输入);
      按键(Qt::Key_V, Qt::ControlModifier);
    }
    // The closer starts only after the input, so it records just the boxes that the submission
    // raises. It ends with each row.
    消息框关闭器 关闭器;
    if (例.提交 == "enter") {
      按键(Qt::Key_Return);
    } else {
      QTest::mouseClick(&窗口->超级按钮查询->部件(), Qt::LeftButton);
    }
    if (例.框标题.empty()) {
      // The streamed text is built only when the check fails, that is, when a first record exists.
      EXPECT_TRUE(关闭器.记录.empty()) << 关闭器.记录[0].文本.toStdString();
    } else {
      ASSERT_EQ(关闭器.记录.size(), 1u);
      EXPECT_EQ(关闭器.记录[0].标题.toStdString(), 例.框标题);
      EXPECT_EQ(关闭器.记录[0].文本.toStdString(), 例.框文本);
      // After the box closes, the focus must come back to the number box, which may take several
      // event-loop turns.
      EXPECT_TRUE(QTest::qWaitFor([&] { return 焦点部件() == &窗口->编辑框手机号->部件(); }));
    }
    EXPECT_EQ(界面(窗口->编辑框结果->文本()).toStdString(), 例.结果);
    EXPECT_EQ(窗口->号码框文本(), "");
  }
}

}  // namespace
}  // namespace zorvane_test
