#include "platform/window/gui_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace platform {
namespace {

bool 正在连接 = false;

// Qt acts on options of its own among the arguments it is given (-reverse,
// -stylesheet, -platform, -qwindowtitle...) and keeps referring to them for
// the application's life. The program takes no arguments, so Qt gets the
// program's name alone, from storage that outlives the application.
int Qt参数个数 = 1;
std::string 程序名;
char* Qt参数表[] = {nullptr, nullptr};

// While Qt connects to the display, its complaints are replaced by one line.
void 连接时消息(QtMsgType 类型, const QMessageLogContext&, const QString& 消息) {
  if (!正在连接) {
    std::fprintf(stderr, "%s\n", qPrintable(消息));
    return;
  }
  if (类型 == QtFatalMsg) {
    std::fprintf(stderr,
                 "zorvane: no graphical display could be opened (is DISPLAY set?); "
                 "on a console use zorvane-lookup instead\n");
    std::_Exit(kNoDisplayExitCode);
  }
}

class Qt图形界面 final : public 图形界面 {
 public:
  explicit Qt图形界面(std::unique_ptr<QApplication> 应用) : 应用_(std::move(应用)) {}

 private:
  std::unique_ptr<QApplication> 应用_;
};

}  // namespace

std::unique_ptr<图形界面> 启动图形界面(int argc, char** argv) {
  // A process may be started without even its name.
  程序名 = argc > 0 && argv[0] != nullptr ? argv[0] : "zorvane";
  Qt参数表[0] = 程序名.data();
  Qt参数个数 = 1;
  正在连接 = true;
  const QtMessageHandler 之前 = qInstallMessageHandler(连接时消息);
  auto 应用 = std::make_unique<QApplication>(Qt参数个数, Qt参数表);
  qInstallMessageHandler(之前);
  正在连接 = false;

  // The window closes the program itself once no window of it is left.
  QApplication::setQuitOnLastWindowClosed(false);
  // The window's face is a Windows font; fontconfig knows its likes.
  QFont::insertSubstitutions(
      QStringLiteral("微软雅黑"),
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});
  return std::make_unique<Qt图形界面>(std::move(应用));
}

int 运行消息循环() { return QApplication::exec(); }

void 投递退出消息(int 代码) { QCoreApplication::exit(代码); }

}  // namespace platform
