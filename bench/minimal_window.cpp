// The floor for the window program's start-up (bench/window_startup.sh): the
// smallest Qt Widgets program showing a window of the same size with the same
// controls, in the same order, with the same Chinese texts, fonts and
// tooltips, shown the same way, and doing nothing else (no skin, no icon of
// its own, no database). Its flat buttons paint only their caption, as the
// window program's do.
#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace {

// The window's face and the faces that stand in for it, as the window
// program asks for them.
QFont Face(int pixels) {
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(pixels);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

class FlatButton final : public QAbstractButton {
 public:
  FlatButton(const QString& text, const QString& tip, int pixels) {
    setText(text);
    setToolTip(tip);
    setFont(Face(pixels));
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(QColor(128, 0, 0));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
  }
};

void Place(QWidget& window, QWidget* control, int x, int y, int width, int height) {
  control->setParent(&window);
  control->setGeometry(x, y, width, height);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QFont::insertSubstitutions(
      QStringLiteral("微软雅黑"),
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});

  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal-最小窗口"));
  window.setFixedSize(287, 124);
  window.setBackgroundRole(QPalette::Button);
  window.setAutoFillBackground(true);

  // In the window program's order of creation; the last one lies outside
  // the client area there too.
  Place(window,
        new FlatButton(QStringLiteral("数据库更新"), QStringLiteral("下载最新版数据库"), 14), 202,
        96, 73, 25);
  Place(window,
        new FlatButton(QStringLiteral("zorvane.example"), QStringLiteral("欢迎支持朔禾科技"), 14),
        16, 95, 122, 25);
  auto* result = new QPlainTextEdit(
      QStringLiteral("    欢迎登录 -朔禾工作室- "
                     "实用软件，专业定制软件，我们的宗旨是：『打造属于客户自己的软件平台！』"));
  result->setReadOnly(true);
  result->setFont(Face(14));
  result->setFrameStyle(QFrame::NoFrame);
  result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Place(window, result, 12, 35, 268, 82);
  auto* label = new QLabel(QStringLiteral("手机号码："));
  label->setFont(Face(12));
  Place(window, label, 12, 9, 61, 18);
  Place(window, new FlatButton(QStringLiteral("点击查询"), QStringLiteral("查询归属地信息"), 12),
        217, 8, 58, 22);
  auto* number = new QLineEdit;
  number->setFont(Face(12));
  number->setMaxLength(11);
  Place(window, number, 83, 6, 123, 24);
  Place(window, new QPushButton(QStringLiteral("按钮")), 480, 40, 128, 40);

  window.show();
  number->setFocus();
  return QApplication::exec();
}
