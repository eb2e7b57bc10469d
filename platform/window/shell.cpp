/*
 * Returns the shell installed through 换用外壳 when there is one, and otherwise the desktop's own.
 */
#include "platform/window/shell.h"

namespace platform {
namespace {

外壳*& 已换用() {
  static 外壳* 外壳指针 = nullptr;
  return 外壳指针;
}

}  // namespace

外壳& 当前外壳() {
  if (外壳* 换用的 = 已换用()) return *换用的;
  return 桌面外壳();
}

外壳* 换用外壳(外壳* 新外壳) {
  外壳* 之前 = 已换用();
  已换用() = 新外壳;
  return 之前;
}

}  // namespace platform
