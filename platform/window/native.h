// The window system underneath: Qt 6 Widgets on Linux, the Win32 API on
// Windows. Each backend gives the base classes of a window and of a control
// and the type of a native top-level window; nothing above this layer uses
// them by name.
#pragma once

#if defined(_WIN32)
#include "platform/window/win32/native_win32.h"
#else
#include "platform/window/qt/native_qt.h"
#endif
