#include "platform/window/process.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/os.h"

namespace platform {

// The folder is UTF-8 (a narrow path would be read in the ANSI code page on
// Windows, which lacks most of its characters). A folder that cannot be
// entered leaves every relative path of the program wrong: it is said on
// standard error, where whoever started the program can see it.
bool 置当前目录(std::string_view 目录) {
  std::error_code 错误;
  std::filesystem::current_path(os::PathFromUtf8(目录), 错误);
  if (错误) {
    std::fprintf(stderr, "zorvane: cannot enter the program's folder %.*s: %s\n",
                 static_cast<int>(目录.size()), 目录.data(), 错误.message().c_str());
  }
  return !错误;
}

// Either separator is taken; the system's own is passed on (Windows' loader
// asks for backslashes).
库句柄 载入库(std::string_view 路径) {
  std::string 文件(路径);
  std::replace(文件.begin(), 文件.end(), '\\', '/');
  return os::OpenLibrary(os::PathFromUtf8(文件).make_preferred());
}

void* 取入口地址(库句柄 库, std::string_view 名称) { return os::FindSymbol(库, std::string(名称)); }

void 释放库(库句柄 库) { os::CloseLibrary(库); }

}  // namespace platform
