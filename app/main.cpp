// The program: the platform's start-up, then 启动程序, then the exit clean-up.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "os/gbk.h"
#include "platform/window/gui_start.h"

int main(int argc, char** argv) {
  // The window's texts are GBK: without the conversion it would show nothing.
  if (const std::string why = os::GbkUnavailable(); !why.empty()) {
    std::fprintf(stderr, "zorvane: cannot convert GBK: %s\n", why.c_str());
    return 1;
  }
  const auto 图形界面 = platform::启动图形界面(argc, argv);
  启动程序();
  退出清理();
  return 本程序().退出码;
}
