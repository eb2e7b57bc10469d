// The main window: layout and settings, the Tab cycle, the
// window-level keys and where the focus goes.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "app/startup.h"
#include "app/web_domain.h"
#include "platform/window/qt/qt_support.h"
#include "platform/window/window.h"
#include "tests/app/app_test_support.h"

namespace zorvane_test {
namespace {

using 主窗口 = 已载入主窗口;

// Expected place of one control: its name for the failure trace, its geometry in the client area,
// and the value its 停留 field must hold.
struct 布局 {
  const char* 名称;
  QRect 位置;
  bool 停留;
};

TEST_F(主窗口, ControlsSitAtTheirLayoutPlaces) {
  启动窗口& 窗 = *窗口;
  const std::vector<std::pair<platform::控件*, 布局>> 表 = {
      {窗.超级按钮更新, {"超级按钮更新", QRect(202, 96, 73, 25), true}},
      {窗.超级按钮链接, {"超级按钮链接", QRect(16, 95, 122, 25), true}},
      {窗.编辑框结果, {"编辑框结果", QRect(12, 35, 268, 82), true}},
      {窗.标签手机号码, {"标签手机号码", QRect(12, 9, 61, 18), false}},
      {窗.超级按钮查询, {"超级按钮查询", QRect(217, 8, 58, 22), true}},
      {窗.编辑框手机号, {"编辑框手机号", QRect(83, 6, 123, 24), true}},
      {窗.按钮1, {"按钮1", QRect(480, 40, 128, 40), true}},
  };
  // Each control must sit exactly at its rectangle and be visible and enabled. Only the
  // phone-number label is expected with 停留 false.
  for (const auto& [控件, 期望] : 表) {
    SCOPED_TRACE(期望.名称);
    EXPECT_EQ(控件->部件().geometry(), 期望.位置);
    EXPECT_TRUE(控件->部件().isVisible());
    EXPECT_TRUE(控件->部件().isEnabled());
    EXPECT_EQ(控件->停留, 期望.停留);
  }
  // The link buttons lie above the result box they overlap.
  const QList<QObject*> 层次 = 窗.children();
  // children() lists siblings in stacking order, with later ones drawn above, so a higher index
  // means the button paints over the result box.
  EXPECT_GT(层次.indexOf(&窗.超级按钮更新->部件()), 层次.indexOf(&窗.编辑框结果->部件()));
  EXPECT_GT(层次.indexOf(&窗.超级按钮链接->部件()), 层次.indexOf(&窗.编辑框结果->部件()));
  // 按钮1 lies wholly right of the client area.
  EXPECT_GT(窗.按钮1->部件().geometry().left(), 窗.width());
}

TEST_F(主窗口, WindowIsFixedCentredAndHasOnlyTheCloseBox) {
  // The fixed size is the client area: the outer 293×149 less two frame borders across, and less
  // the caption plus two borders down.
  const QSize 客户区(293 - 2 * platform::kFrameBorder,
                     149 - platform::kCaptionHeight - 2 * platform::kFrameBorder);
  EXPECT_EQ(窗口->size(), 客户区);
  EXPECT_EQ(窗口->minimumSize(), 客户区);
  EXPECT_EQ(窗口->maximumSize(), 客户区);
  const Qt::WindowFlags 标志 = 窗口->windowFlags();
  EXPECT_TRUE(标志 & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(标志 & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(标志 & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(标志 & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(窗口->windowTitle(), QStringLiteral("Zorvane-" ZORVANE_WEB_DOMAIN));
  const QRect 屏幕 = QGuiApplication::primaryScreen()->geometry();
  // Centring uses the outer 293×149 size on the primary screen, not the client size, and divides
  // with integers.
  EXPECT_EQ(窗口->pos(), QPoint((屏幕.width() - 293) / 2, (屏幕.height() - 149) / 2));
  const QList<QSize> 图标尺寸 = 窗口->windowIcon().availableSizes();
  EXPECT_TRUE(图标尺寸.contains(QSize(32, 32)));
  EXPECT_TRUE(图标尺寸.contains(QSize(16, 16)));
}

TEST(居中位置, TruncatesTowardZeroOnTheWholeScreen) {
  // (1024 − 293) / 2 = 731 / 2 = 365 and (768 − 149) / 2 = 619 / 2 = 309. On a screen smaller than
  // the window the result goes negative, and there -93 / 2 gives -46 rather than the floor -47.
  EXPECT_EQ(platform::居中位置(1024, 768, 293, 149).左, 365);
  EXPECT_EQ(platform::居中位置(1024, 768, 293, 149).顶, 309);
  EXPECT_EQ(platform::居中位置(200, 100, 293, 149).左, -46);  // -93 / 2
  EXPECT_EQ(platform::居中位置(200, 100, 293, 149).顶, -24);  // -49 / 2
}

TEST_F(主窗口, TextsColoursAndFontsSurviveTheSkin) {
  // Without the skin, the colour checks below would only test the default palette.
  ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "the skin was not applied";
  启动窗口& 窗 = *窗口;
  // The result box's base, the label's background and the unfocused selection all take this
  // surface colour from the application palette.
  const QColor 按钮表面 = QApplication::palette().color(QPalette::Button);

  auto& 号码框 = static_cast<QLineEdit&>(窗.编辑框手机号->部件());
  EXPECT_EQ(号码框.palette().color(QPalette::Text), QColor(0, 0, 128));
  EXPECT_EQ(号码框.palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(号码框.font().pixelSize(), 12);
  EXPECT_EQ(号码框.font().family(), QStringLiteral("微软雅黑"));
  EXPECT_TRUE(号码框.text().isEmpty());

  auto& 结果框 = static_cast<QPlainTextEdit&>(窗.编辑框结果->部件());
  EXPECT_EQ(结果框.palette().color(QPalette::Text), QColor(0, 128, 0));
  EXPECT_EQ(结果框.palette().color(QPalette::Base), 按钮表面);
  EXPECT_EQ(结果框.font().pixelSize(), 14);
  EXPECT_EQ(结果框.frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(结果框.isReadOnly());
  EXPECT_EQ(结果框.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(结果框.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(结果框.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(
      结果框.toPlainText(),
      QStringLiteral("    欢迎登录 -朔禾工作室- "
                     "实用软件，专业定制软件，我们的宗旨是：『打造属于客户自己的软件平台！』"));
  EXPECT_EQ(结果框.textCursor().position(), 0);
  // The selection disappears while the box has no focus.
  EXPECT_EQ(结果框.palette().color(QPalette::Inactive, QPalette::Highlight), 按钮表面);

  auto& 标签 = static_cast<QLabel&>(窗.标签手机号码->部件());
  EXPECT_EQ(标签.text(), QStringLiteral("手机号码："));
  EXPECT_EQ(标签.palette().color(标签.foregroundRole()), QColor(128, 0, 0));
  EXPECT_EQ(标签.palette().color(标签.backgroundRole()), 按钮表面);
  EXPECT_EQ(标签.font().pixelSize(), 12);

  struct 按钮期望 {
    platform::超级按钮* 按钮;
    QString 标题;
    QString 提示;
    int 字高;
  };
  // Each braced 按钮期望 is unpacked into its button, caption, tooltip and pixel height. The tooltip
  // must also be the button's accessible description.
  for (const auto& [按钮, 标题, 提示, 字高] : {
           按钮期望{窗.超级按钮更新, QStringLiteral("数据库更新"),
                    QStringLiteral("下载最新版数据库"), 14},
           按钮期望{窗.超级按钮链接, QStringLiteral(ZORVANE_WEB_DOMAIN),
                    QStringLiteral("欢迎支持朔禾科技"), 14},
           按钮期望{窗.超级按钮查询, QStringLiteral("点击查询"), QStringLiteral("查询归属地信息"),
                    12},
       }) {
    SCOPED_TRACE(标题.toStdString());
    auto& 部件 = static_cast<QAbstractButton&>(按钮->部件());
    EXPECT_EQ(部件.text(), 标题);
    EXPECT_EQ(部件.toolTip(), 提示);
    EXPECT_EQ(部件.accessibleDescription(), 提示);
    EXPECT_EQ(部件.font().pixelSize(), 字高);
    EXPECT_FALSE(按钮->是默认按钮());
  }
  EXPECT_EQ(static_cast<QAbstractButton&>(窗.按钮1->部件()).text(), QStringLiteral("按钮"));
  EXPECT_FALSE(窗.编辑框手机号->部件().accessibleName().isEmpty());
  EXPECT_FALSE(窗.编辑框结果->部件().accessibleName().isEmpty());
}

// A flat button draws no frame and changes no colour when pressed; only its
// caption moves one pixel right and down.
TEST_F(主窗口, FlatButtonShiftsItsCaptionWhilePressed) {
  auto& 按钮 = static_cast<QAbstractButton&>(窗口->超级按钮查询->部件());
  const QImage 松开 = 按钮.grab().toImage();
  按钮.setDown(true);
  const QImage 按下 = 按钮.grab().toImage();
  按钮.setDown(false);
  const QColor 背景 = QApplication::palette().color(QPalette::Button);
  // Border pixels keep the background colour in both states.
  for (const QImage& 图 : {松开, 按下}) {
    EXPECT_EQ(QColor(图.pixel(0, 0)), 背景);
    EXPECT_EQ(QColor(图.pixel(图.width() - 1, 图.height() - 1)), 背景);
  }
  // The pressed image is cropped from (1, 1) and the released one from (0, 0), both one pixel
  // smaller each way, which lines the moved caption up again. The crops must match, while the
  // whole images must differ, so a shift really happened.
  const QImage 移回 = 按下.copy(1, 1, 按下.width() - 1, 按下.height() - 1);
  EXPECT_EQ(移回, 松开.copy(0, 0, 松开.width() - 1, 松开.height() - 1));
  EXPECT_NE(按下, 松开);
}

TEST_F(主窗口, ResultBoxFollowsTheCaretWithoutScrollBars) {
  // Twenty CRLF lines are more than the 82-pixel-high box can show, so the scroll range is
  // non-zero. The bar sits at its maximum because the view followed the caret to the end, yet the
  // bar stays hidden.
  for (int 行 = 0; 行 < 20; ++行) 窗口->追加结果框文本(程序("一行结果\r\n"));
  auto& 结果框 = static_cast<QPlainTextEdit&>(窗口->编辑框结果->部件());
  const QScrollBar* 滚动条 = 结果框.verticalScrollBar();
  EXPECT_GT(滚动条->maximum(), 0);
  EXPECT_EQ(滚动条->value(), 滚动条->maximum());
  EXPECT_FALSE(滚动条->isVisible());
}

TEST(提示文本, WrapsOnlyBeyond400Pixels) {
  const QFont 字体 = QApplication::font();
  // A short tooltip comes back unchanged. 200 'x' characters come back wrapped in text carrying
  // width="400", with the full text still inside.
  EXPECT_EQ(platform::提示文本(程序("欢迎支持朔禾科技"), 字体), QStringLiteral("欢迎支持朔禾科技"));
  const std::string 长提示(200, 'x');
  const QString 包装 = platform::提示文本(长提示, 字体);
  EXPECT_TRUE(包装.contains(QStringLiteral("width=\"400\"")));
  EXPECT_TRUE(包装.contains(QString::fromStdString(长提示)));
}

TEST_F(主窗口, FocusStartsInTheNumberBox) { EXPECT_EQ(焦点部件(), &窗口->编辑框手机号->部件()); }

// Starting in the number box, Tab visits query, result, link, update, 按钮1 and the number box
// again. This is the layout table's order reversed as a cycle, with the label left out.
TEST_F(主窗口, TabCyclesAgainstLayoutOrderBothWays) {
  启动窗口& 窗 = *窗口;
  const std::vector<QWidget*> 向前 = {&窗.超级按钮查询->部件(), &窗.编辑框结果->部件(),
                                      &窗.超级按钮链接->部件(), &窗.超级按钮更新->部件(),
                                      &窗.按钮1->部件(),        &窗.编辑框手机号->部件()};
  for (QWidget* 期望 : 向前) {
    按键(Qt::Key_Tab);
    EXPECT_EQ(焦点部件(), 期望) << 期望->metaObject()->className();
  }
  // The forward loop ends in the number box, the vector's last entry, so Shift+Tab walks from
  // rbegin() + 1: 按钮1, update, link, result, query.
  for (auto 它 = 向前.rbegin() + 1; 它 != 向前.rend(); ++它) {
    按键(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(焦点部件(), *它) << (*它)->metaObject()->className();
  }
  // One more Shift+Tab wraps from the query button back to the number box.
  按键(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(焦点部件(), &窗.编辑框手机号->部件());
  按键(Qt::Key_Tab, Qt::ShiftModifier);  // Shift+Tab as some keyboards report it
  EXPECT_EQ(焦点部件(), &窗.按钮1->部件());
}

// The parameter is an index into the Tab cycle, and each run gets a fresh window from SetUp.
class 按Esc关闭 : public 已载入主窗口, public ::testing::WithParamInterface<int> {};

TEST_P(按Esc关闭, FromAnyControlOfTheTabCycle) {
  const std::vector<platform::控件*> 循环 = 窗口->Tab循环();
  ASSERT_EQ(循环.size(), 6u);
  // Esc is pressed with the focus on the chosen control, so no control of the cycle may swallow
  // it.
  循环.at(static_cast<std::size_t>(GetParam()))->置焦点();
  按键(Qt::Key_Escape);
  // A closed window is deleted only by the event loop. Until that runs, the QPointer stays set and
  // the window still counts.
  处理延迟删除();
  EXPECT_TRUE(窗口.isNull());
  EXPECT_EQ(platform::窗口::现存数量(), 0);
}
// Range(0, 6) gives 0 to 5: one run for each entry of the six-entry cycle.
INSTANTIATE_TEST_SUITE_P(每个控件, 按Esc关闭, ::testing::Range(0, 6));

TEST_F(主窗口, EscWithAModifierDoesNotClose) {
  按键(Qt::Key_Escape, Qt::ShiftModifier);
  处理延迟删除();
  EXPECT_FALSE(窗口.isNull());
}

TEST_F(主窗口, FocusReturnsToItsControlWhenTheWindowIsActivatedAgain) {
  // Another top-level widget takes the activation, then the main window gets it back. The focus
  // must land on the result box again, not on the first control of the cycle.
  窗口->编辑框结果->置焦点();
  QWidget 别的窗口;
  别的窗口.show();
  别的窗口.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&别的窗口));
  窗口->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(窗口));
  EXPECT_EQ(焦点部件(), &窗口->编辑框结果->部件());
}

// Where a box's selection starts (its anchor) and where its caret is.
struct 选区 {
  int 锚点;
  int 光标;
  bool operator==(const 选区&) const = default;
};
// gtest prints a 选区 through this as anchor->caret, e.g. 7->3 for a backward selection.
void PrintTo(const 选区& 选, std::ostream* 输出) { *输出 << 选.锚点 << "->" << 选.光标; }

// QLineEdit has no anchor getter, so the anchor is the end of the selection that the caret is not
// at. For example, caret 3 with selection 3..7 gives anchor 7. Any other widget is taken to be a
// QPlainTextEdit.
选区 选区之(QWidget& 框) {
  if (auto* 单行 = qobject_cast<QLineEdit*>(&框)) {
    const int 光标 = 单行->cursorPosition();
    if (!单行->hasSelectedText()) return {光标, 光标};
    return {光标 == 单行->selectionStart() ? 单行->selectionEnd() : 单行->selectionStart(), 光标};
  }
  const QTextCursor 光标 = static_cast<QPlainTextEdit&>(框).textCursor();
  return {光标.anchor(), 光标.position()};
}

// deselect() comes first, so moving the caret to the anchor cannot extend an old selection. A
// negative length selects backwards: {7, 3} calls setSelection(7, -4) and leaves the caret at 3.
void 置选区(QWidget& 框, 选区 新) {
  if (auto* 单行 = qobject_cast<QLineEdit*>(&框)) {
    单行->deselect();
    单行->setCursorPosition(新.锚点);
    if (新.光标 != 新.锚点) 单行->setSelection(新.锚点, 新.光标 - 新.锚点);
    return;
  }
  auto& 多行 = static_cast<QPlainTextEdit&>(框);
  QTextCursor 光标(多行.document());
  光标.setPosition(新.锚点);
  光标.setPosition(新.光标, QTextCursor::KeepAnchor);
  多行.setTextCursor(光标);
}

// Tab, Shift+Tab, a click elsewhere and the window's deactivation only move
// the focus: each box keeps its caret and its selection (either way round),
// which stays hidden while the box lacks the focus.
TEST_F(主窗口, FocusMovesKeepEachBoxsCaretAndSelection) {
  启动窗口& 窗 = *窗口;
  // Eleven digits give the number box positions up to 9. The result box already holds its longer
  // welcome text.
  窗.置号码框文本("13800138000");
  for (platform::编辑框* 编辑框 : {窗.编辑框手机号, 窗.编辑框结果}) {
    QWidget& 框 = 编辑框->部件();
    SCOPED_TRACE(框.metaObject()->className());
    编辑框->置焦点();
    // A backward selection, a forward one and a bare caret.
    for (const 选区 选中 : {选区{7, 3}, 选区{2, 9}, 选区{5, 5}}) {
      SCOPED_TRACE(testing::PrintToString(选中));
      置选区(框, 选中);
      for (const Qt::KeyboardModifiers 修饰 : {Qt::NoModifier, Qt::ShiftModifier}) {
        // As many presses as the cycle has controls bring the focus round to the box again.
        for (std::size_t 次 = 0; 次 < 窗.Tab循环().size(); ++次) {
          按键(修饰 == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, 修饰);
          // After the first press the box has lost the focus. Its picture must equal the picture
          // with the selection removed, which shows that the selection is not drawn.
          if (次 == 0) {
            ASSERT_NE(焦点部件(), &框);
            const QImage 显示 = 框.grab().toImage();
            置选区(框, {选中.光标, 选中.光标});
            EXPECT_EQ(框.grab().toImage(), 显示) << "the selection shows without the focus";
            置选区(框, 选中);
          }
        }
        ASSERT_EQ(焦点部件(), &框);
        EXPECT_EQ(选区之(框), 选中);
      }
      // setFocus with a mouse reason acts as a click on another control.
      窗.按钮1->部件().setFocus(Qt::MouseFocusReason);
      编辑框->置焦点();
      EXPECT_EQ(选区之(框), 选中);
      // The same check follows, this time deactivating the whole window and activating it again.
      QWidget 别的窗口;
      别的窗口.show();
      别的窗口.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&别的窗口));
      窗.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(窗口));
      ASSERT_EQ(焦点部件(), &框);
      EXPECT_EQ(选区之(框), 选中);
    }
  }
}

// The key-down event reaches the number box's handler with the virtual-key
// code and the modifiers, repeats included; the key then goes on to the box.
TEST_F(主窗口, KeyDownEventCarriesCodeAndModifiers) {
  std::vector<std::pair<std::int32_t, std::int32_t>> 收到;
  // An empty optional lets the key go on to the box, unlike the false in the next test.
  窗口->编辑框手机号->按下某键 = [&收到](std::int32_t 键代码, std::int32_t 功能键状态) {
    收到.emplace_back(键代码, 功能键状态);
    return std::optional<bool>();
  };
  QWidget& 号码框 = 窗口->编辑框手机号->部件();
  QTest::keyClick(&号码框, Qt::Key_5, Qt::KeypadModifier);
  QTest::keyClick(&号码框, Qt::Key_Minus, Qt::KeypadModifier);
  // Ctrl is pressed first: the modifier key reports itself with no state.
  QTest::keyClick(&号码框, Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier);
  // A hand-made auto-repeat press with empty text: it must reach the handler, but it inserts
  // nothing.
  QKeyEvent 重复(QEvent::KeyPress, Qt::Key_7, Qt::ShiftModifier | Qt::AltModifier, "", true);
  QApplication::sendEvent(&号码框, &重复);
  QTest::keyClick(&号码框, Qt::Key_F1);
  // Shift+Alt on the repeated 7 gives 2 + 4 = 6, and Ctrl held with keypad Enter gives 1.
  const std::vector<std::pair<std::int32_t, std::int32_t>> 期望 = {{0x35, 0}, {0xBD, 0}, {0x11, 0},
                                                                   {13, 1},   {0x37, 6}, {0x70, 0}};
  EXPECT_EQ(收到, 期望);
  // The keypad digit and minus went on to the box.
  EXPECT_EQ(static_cast<QLineEdit&>(号码框).text(), QStringLiteral("5-"));
}

TEST_F(主窗口, HandlerReturningFalseConsumesTheKey) {
  // Returning false consumes every key, so neither digit reaches the box.
  窗口->编辑框手机号->按下某键 = [](std::int32_t, std::int32_t) {
    return std::optional<bool>(false);
  };
  键入(QStringLiteral("12"));
  EXPECT_EQ(窗口->号码框文本(), "");
}

}  // namespace
}  // namespace zorvane_test
