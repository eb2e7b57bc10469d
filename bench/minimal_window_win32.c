// The floor for the Windows window program's start-up under Wine
// (bench/windows_window_start.sh): the smallest plain Win32 program showing a
// window of the same outer size with the same controls, in the same order,
// with the same texts, fonts and tooltips, and doing nothing else (no DLL of
// its own, no database). Its last child is the "按钮" button, as the window
// program's is, which is what the timer waits for.
#include <windows.h>

#include <commctrl.h>

enum { kOuterWidth = 293, kOuterHeight = 149, kFirstId = 1001 };

static const wchar_t kClassName[] = L"MinimalWindow";

// The result box's first text, as the window program shows it.
static const wchar_t kWelcome[] =
    L"    欢迎登录 -朔禾工作室- "
    L"实用软件，专业定制软件，我们的宗旨是：『打造属于客户自己的软件平台！』";

typedef struct {
  const wchar_t* class_name;
  const wchar_t* text;
  DWORD style;
  DWORD ex_style;
  int x, y, width, height;
  int large_font;      // the 14-pixel font, else the 12-pixel one
  const wchar_t* tip;  // the tooltip's text, or none
} Child;

// In the window program's order of creation; the last one lies outside the
// client area there too.
static const Child kChildren[] = {
    {WC_BUTTONW, L"数据库更新", BS_OWNERDRAW | WS_TABSTOP, 0, 202, 96, 73, 25, 1,
     L"下载最新版数据库"},
    {WC_BUTTONW, L"zorvane.example", BS_OWNERDRAW | WS_TABSTOP, 0, 16, 95, 122, 25, 1,
     L"欢迎支持朔禾科技"},
    {WC_EDITW, kWelcome, ES_MULTILINE | ES_READONLY | WS_TABSTOP, 0, 12, 35, 268, 82, 1, NULL},
    {WC_STATICW, L"手机号码：", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 12, 9, 61, 18, 0, NULL},
    {WC_BUTTONW, L"点击查询", BS_OWNERDRAW | WS_TABSTOP, 0, 217, 8, 58, 22, 0, L"查询归属地信息"},
    {WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 83, 6, 123, 24, 0, NULL},
    {WC_BUTTONW, L"按钮", BS_PUSHBUTTON | WS_TABSTOP, 0, 480, 40, 128, 40, 0, NULL},
};

static HFONT small_font;
static HFONT large_font;

// GB2312: where the face is missing (under Wine) the font mapper then picks
// one with Chinese glyphs, not one that draws boxes.
static HFONT MakeFont(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"微软雅黑");
}

static BOOL CreateChildren(HWND window) {
  HINSTANCE instance = (HINSTANCE)GetWindowLongPtrW(window, GWLP_HINSTANCE);
  small_font = MakeFont(12);
  large_font = MakeFont(14);
  HWND tooltip = CreateWindowExW(
      WS_EX_TOPMOST, TOOLTIPS_CLASSW, NULL, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, NULL, instance, NULL);
  if (!small_font || !large_font || !tooltip) return FALSE;
  for (int i = 0; i < (int)(sizeof kChildren / sizeof kChildren[0]); ++i) {
    const Child* child = &kChildren[i];
    HWND control = CreateWindowExW(child->ex_style, child->class_name, child->text,
                                   WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | child->style, child->x,
                                   child->y, child->width, child->height, window,
                                   (HMENU)(INT_PTR)(kFirstId + i), instance, NULL);
    if (!control) return FALSE;
    SendMessageW(control, WM_SETFONT, (WPARAM)(child->large_font ? large_font : small_font), FALSE);
    if (child->tip) {
      // A size that comctl32 5 accepts as well as 6.
      TTTOOLINFOW tool = {.cbSize = TTTOOLINFOW_V2_SIZE,
                          .uFlags = TTF_IDISHWND | TTF_SUBCLASS,
                          .hwnd = window,
                          .uId = (UINT_PTR)control,
                          .lpszText = (LPWSTR)child->tip};
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, (LPARAM)&tool);
    }
  }
  return TRUE;
}

// Owner-drawn buttons draw nothing of their own: the least that shows them.
static void DrawButton(const DRAWITEMSTRUCT* item) {
  wchar_t text[64];
  int length = GetWindowTextW(item->hwndItem, text, (int)(sizeof text / sizeof text[0]));
  RECT rect = item->rcItem;
  FillRect(item->hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(item->hDC, &rect, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  SetBkMode(item->hDC, TRANSPARENT);
  DrawTextW(item->hDC, text, length, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return CreateChildren(window) ? 0 : -1;
    case WM_DRAWITEM:
      DrawButton((const DRAWITEMSTRUCT*)lparam);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)previous;
  (void)command_line;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};  // the tooltips
  InitCommonControlsEx(&controls);
  WNDCLASSEXW window_class = {.cbSize = sizeof window_class,
                              .lpfnWndProc = WindowProc,
                              .hInstance = instance,
                              .hIcon = LoadIconW(NULL, (LPCWSTR)IDI_APPLICATION),
                              .hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW),
                              .hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1),
                              .lpszClassName = kClassName};
  if (!RegisterClassExW(&window_class)) return 1;
  int x = (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2;
  HWND window = CreateWindowExW(0, kClassName, L"Minimal-最小窗口",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                                kOuterWidth, kOuterHeight, NULL, NULL, instance, NULL);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(small_font);
  DeleteObject(large_font);
  return (int)message.wParam;
}
