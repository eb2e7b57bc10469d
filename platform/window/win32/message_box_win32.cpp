/*
 * Shows a blocking OK message box with GBK text converted to UTF-16, an optional error icon, and
 * an optional task-modal mode.
 */
#include "platform/window/message_box.h"

#include <string>

#include "platform/window/win32/win32_support.h"

namespace platform {

void 消息框(std::string_view 消息, std::optional<std::string_view> 标题, 消息框图标 图标,
            消息框模态 模态) {
  const std::wstring 文本 = win32::宽文本(消息);
  const std::wstring 标题文本 = 标题 ? win32::宽文本(*标题) : std::wstring();
  UINT 样式 = MB_OK | MB_SETFOREGROUND;
  if (图标 == 消息框图标::错误) 样式 |= MB_ICONERROR;
  if (模态 == 消息框模态::任务) 样式 |= MB_TASKMODAL;
  // Without a title a null caption is passed, so the system supplies its default caption.
  MessageBoxW(nullptr, 文本.c_str(), 标题 ? 标题文本.c_str() : nullptr, 样式);
}

}  // namespace platform
