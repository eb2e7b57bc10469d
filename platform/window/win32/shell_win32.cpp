#include "platform/window/shell.h"

#include <string>

#include "platform/window/win32/win32_support.h"

namespace platform {
namespace {

struct 查找条件 {
  std::wstring 标题;
  HWND 结果 = nullptr;
};

BOOL CALLBACK 比较标题(HWND 句柄, LPARAM 参数) {
  auto& 条件 = *reinterpret_cast<查找条件*>(参数);
  if (win32::取文本(句柄) != 条件.标题) return TRUE;
  条件.结果 = 句柄;
  return FALSE;
}

class 桌面外壳实现 final : public 外壳 {
 public:
  // The program's windows all belong to its one thread.
  HWND 查找窗口(std::string_view 标题) override {
    查找条件 条件{win32::宽文本(标题)};
    EnumThreadWindows(GetCurrentThreadId(), 比较标题, reinterpret_cast<LPARAM>(&条件));
    return 条件.结果;
  }

  // The shell's library is loaded by the first link clicked: loading it
  // with the program would cost every start some 50 ms.
  void 执行(HWND 所有者, std::string_view 动作, std::string_view 文件) override {
    using 执行函数 = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static const auto 入口 = [] {
      HMODULE 库 = LoadLibraryW(L"shell32.dll");
      return 库 ? reinterpret_cast<执行函数>(
                      reinterpret_cast<void*>(GetProcAddress(库, "ShellExecuteW")))
                : nullptr;
    }();
    if (入口 == nullptr) return;
    入口(所有者, win32::宽文本(动作).c_str(), win32::宽文本(文件).c_str(), nullptr, nullptr,
         SW_SHOWNORMAL);
  }
};

}  // namespace

外壳& 桌面外壳() {
  static 桌面外壳实现 桌面;
  return 桌面;
}

}  // namespace platform
