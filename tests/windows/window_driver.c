/* Drives zorvane.exe through its controls, as a screen reader or a UI
 * automation client reaches them: finds the WTWindow of the process it
 * started, checks its frame and controls, types and pastes into the number
 * box, submits with Enter or the query button, reads the result box and the
 * message boxes, moves the focus with Tab, and closes the window with Esc.
 * Then the program without its skin library: the fatal box and the status.
 *
 *   window_driver [--smoke | --attach | --folders | --scale DPI] PROGRAM_DIR CASES_FILE
 *
 * CASES_FILE is a table of cases in the form of the one the Linux window's
 * tests use. --smoke: the window comes up, answers the first case and
 * closes with Esc; no more. --attach: as --smoke, but for a window of
 * PROGRAM_DIR's zorvane.exe that someone else started (a shortcut). --folders:
 * the program folder copied into folders of several names, each copy started
 * the ways users start it (in its folder, from another folder, by PATH),
 * answers every case. --scale: the screen has DPI dots per inch; the frame
 * is checked at that scale and again after a move to a screen of twice as
 * many, or of 96 from 192 and more (WM_DPICHANGED), answering every case at
 * both. Every wait is bounded;
 * a program left running is ended. Exit status 0 when every check passed,
 * 1 otherwise. */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define WAIT_MS 15000
#define TEXT_MAX 4096

static int failures;

static void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("FAILED: ", stdout);
  vprintf(format, args);
  fputc('\n', stdout);
  va_end(args);
  fflush(stdout);
  ++failures;
}

/* Wide text as UTF-8, for messages (one static buffer per slot). */
static const char* utf8(const wchar_t* text) {
  static char buffers[4][TEXT_MAX * 3];
  static int next;
  char* buffer = buffers[next++ % 4];
  if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)sizeof buffers[0], NULL, NULL)) {
    buffer[0] = '\0';
  }
  return buffer;
}

static void expect_text(const char* what, const wchar_t* actual, const wchar_t* expected) {
  if (wcscmp(actual, expected) != 0) {
    fail("%s: got \"%s\", expected \"%s\"", what, utf8(actual), utf8(expected));
  }
}

/* Another process's control answers WM_GETTEXT; GetWindowText would not
 * ask it. */
static void text_of(HWND window, wchar_t* text) {
  DWORD_PTR length = 0;
  text[0] = L'\0';
  if (!SendMessageTimeoutW(window, WM_GETTEXT, TEXT_MAX, (LPARAM)text, SMTO_ABORTIFHUNG, WAIT_MS,
                           &length)) {
    fail("no answer to WM_GETTEXT");
  }
  text[length < TEXT_MAX ? length : TEXT_MAX - 1] = L'\0';
}

static void set_text(HWND window, const wchar_t* text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, (LPARAM)text, SMTO_ABORTIFHUNG, WAIT_MS, &result);
}

/* ---- finding the process's windows ---- */

struct search {
  DWORD pid;
  const wchar_t* class_name;
  HWND found;
};

static BOOL CALLBACK match_window(HWND window, LPARAM parameter) {
  struct search* search = (struct search*)parameter;
  DWORD pid = 0;
  wchar_t class_name[64];
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  if (!GetClassNameW(window, class_name, 64) || wcscmp(class_name, search->class_name) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

/* A visible top-level window of the class in the process; null after the
 * wait. */
static HWND wait_for_window(DWORD pid, const wchar_t* class_name, DWORD wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + wait_ms;
  for (;;) {
    struct search search = {pid, class_name, NULL};
    EnumWindows(match_window, (LPARAM)&search);
    if (search.found) return search.found;
    if (GetTickCount64() > deadline) return NULL;
    Sleep(10);
  }
}

/* The window's children in creation order (the top of the stacking order
 * first). */
static int children_of(HWND window, HWND* children, int capacity) {
  int count = 0;
  for (HWND child = GetWindow(window, GW_CHILD); child && count < capacity;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children[count++] = child;
  }
  return count;
}

static HWND focus_of(HWND window) {
  GUITHREADINFO info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) ? info.hwndFocus : NULL;
}

static BOOL wait_for_focus(HWND window, HWND control) {
  const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
  while (focus_of(window) != control) {
    if (GetTickCount64() > deadline) return FALSE;
    Sleep(10);
  }
  return TRUE;
}

/* ---- processes ---- */

/* The program's process; the launcher, when it was started through one
 * (cmd), is waited for too. */
struct program {
  HANDLE process;
  DWORD pid;
  HANDLE launcher;
};

/* How a program is started: in its own folder, from another folder, or by
 * its name alone, found on PATH by cmd. */
enum way { IN_ITS_FOLDER, FROM_ELSEWHERE, BY_PATH, WAYS };
static const char* const way_names[WAYS] = {"in its folder", "from another folder", "by PATH"};

/* The folder of the program whose window is driven: a window of another
 * program's zorvane.exe is no match. */
static wchar_t program_path[MAX_PATH * 2];

static BOOL start(const wchar_t* folder, enum way way, const wchar_t* elsewhere,
                  struct program* program) {
  wchar_t command[MAX_PATH * 2];
  wchar_t old_path[32767];
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  swprintf(program_path, MAX_PATH * 2, L"%ls\\zorvane.exe", folder);
  if (way == BY_PATH) {
    wchar_t path[32767 + MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"PATH", old_path, 32767);
    old_path[length < 32767 ? length : 0] = L'\0';
    swprintf(path, sizeof path / sizeof path[0], L"%ls;%ls", folder, old_path);
    SetEnvironmentVariableW(L"PATH", path);
    wcscpy(command, L"cmd /c zorvane");
  } else {
    swprintf(command, MAX_PATH * 2, L"\"%ls\"", program_path);
  }
  const BOOL started =
      CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL,
                     way == IN_ITS_FOLDER ? folder : elsewhere, &startup, &process);
  if (way == BY_PATH) SetEnvironmentVariableW(L"PATH", old_path);
  if (!started) {
    fail("cannot start %s (error %lu)", utf8(command), GetLastError());
    return FALSE;
  }
  CloseHandle(process.hThread);
  program->launcher = way == BY_PATH ? process.hProcess : NULL;
  program->process = way == BY_PATH ? NULL : process.hProcess;
  program->pid = way == BY_PATH ? 0 : process.dwProcessId;
  return TRUE;
}

/* Whether two paths name one file: a file has more than one path (Wine's
 * C: is a folder of its Z:). */
static BOOL same_file(const wchar_t* one, const wchar_t* other) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const wchar_t* paths[2] = {one, other};
  for (int i = 0; i < 2; ++i) {
    HANDLE file = CreateFileW(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    const BOOL read = GetFileInformationByHandle(file, &info[i]);
    CloseHandle(file);
    if (!read) return FALSE;
  }
  /* Not the volume's serial number: Wine gives each drive its own. */
  return info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow &&
         info[0].nFileSizeLow == info[1].nFileSizeLow &&
         CompareFileTime(&info[0].ftLastWriteTime, &info[1].ftLastWriteTime) == 0;
}

/* Whether the process runs the program of program_path. */
static BOOL runs_program(DWORD pid) {
  wchar_t image[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  BOOL same = FALSE;
  if (!process) return FALSE;
  if (QueryFullProcessImageNameW(process, 0, image, &size)) same = same_file(image, program_path);
  CloseHandle(process);
  return same;
}

/* The program's window; for a program started through a launcher or by
 * someone else, the process is taken from its window. */
static HWND wait_for_program_window(struct program* program, DWORD wait_ms) {
  if (program->pid) return wait_for_window(program->pid, L"WTWindow", wait_ms);
  const ULONGLONG deadline = GetTickCount64() + wait_ms;
  for (;;) {
    for (HWND window = FindWindowExW(NULL, NULL, L"WTWindow", NULL); window;
         window = FindWindowExW(NULL, window, L"WTWindow", NULL)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      if (!IsWindowVisible(window) || !runs_program(pid)) continue;
      program->process = OpenProcess(
          SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
      if (!program->process) continue;
      program->pid = pid;
      return window;
    }
    if (GetTickCount64() > deadline) return NULL;
    Sleep(50);
  }
}

static void end_program(struct program* program) {
  if (program->process) TerminateProcess(program->process, 99);
}

static DWORD wait_for_handle(HANDLE process) {
  DWORD status = ~(DWORD)0 - 1;
  if (WaitForSingleObject(process, WAIT_MS) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process, &status);
  } else {
    fail("the program did not end");
    TerminateProcess(process, 99);
    WaitForSingleObject(process, WAIT_MS);
  }
  CloseHandle(process);
  return status;
}

/* The program's exit status, or ~0 - 1 when it did not end in time (it is
 * ended then); or when its window was never found, its launcher's. */
static DWORD wait_for_exit(struct program* program) {
  DWORD status = ~(DWORD)0 - 1;
  if (program->process) status = wait_for_handle(program->process);
  if (program->launcher) {
    const DWORD launcher_status = wait_for_handle(program->launcher);
    if (!program->process) status = launcher_status;
  }
  program->process = program->launcher = NULL;
  return status;
}

/* ---- message boxes ---- */

struct message_box {
  wchar_t title[TEXT_MAX];
  wchar_t text[TEXT_MAX];
  BOOL icon;
};

/* Reads a message box: its title, its text (the static control that has
 * text) and whether it shows an icon (a static control of style SS_ICON). */
static void read_box(HWND box, struct message_box* read) {
  HWND children[32];
  const int count = children_of(box, children, 32);
  text_of(box, read->title);
  read->text[0] = L'\0';
  read->icon = FALSE;
  for (int i = 0; i < count; ++i) {
    wchar_t class_name[64];
    if (!GetClassNameW(children[i], class_name, 64) || _wcsicmp(class_name, L"Static") != 0) {
      continue;
    }
    if ((GetWindowLongPtrW(children[i], GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      /* A box without icon may keep the control, hidden and empty. */
      if (IsWindowVisible(children[i]) && SendMessageW(children[i], STM_GETICON, 0, 0)) {
        read->icon = TRUE;
      }
      continue;
    }
    wchar_t text[TEXT_MAX];
    text_of(children[i], text);
    if (text[0] != L'\0') wcscpy(read->text, text);
  }
}

static void close_box(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
}

/* ---- the table of cases ---- */

struct window_case {
  wchar_t how[16];
  wchar_t input[256];
  wchar_t submit[16];
  wchar_t box_title[256]; /* empty: no box */
  wchar_t box_text[TEXT_MAX];
  wchar_t result[TEXT_MAX];
};

static void unescape(wchar_t* field) {
  wchar_t* out = field;
  for (const wchar_t* in = field; *in; ++in) {
    if (*in == L'\\' && in[1]) {
      ++in;
      *out++ = *in == L't' ? L'\t' : *in == L'r' ? L'\r' : *in == L'n' ? L'\n' : *in;
    } else {
      *out++ = *in;
    }
  }
  *out = L'\0';
}

/* Splits a line at its tabs into at most 6 fields; returns their count. */
static int split(wchar_t* line, wchar_t** fields) {
  int count = 0;
  fields[count++] = line;
  for (wchar_t* c = line; *c && count < 6; ++c) {
    if (*c == L'\t') {
      *c = L'\0';
      fields[count++] = c + 1;
    }
  }
  for (int i = 0; i < count; ++i) unescape(fields[i]);
  return count;
}

static int read_cases(const wchar_t* path, struct window_case* cases, int capacity) {
  FILE* file = _wfopen(path, L"rb");
  char line[TEXT_MAX * 2];
  int count = 0;
  if (!file) {
    fail("cannot open %s", utf8(path));
    return 0;
  }
  while (count < capacity && fgets(line, sizeof line, file)) {
    static wchar_t wide[TEXT_MAX * 2];
    wchar_t* fields[6];
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0' || line[0] == '#') continue;
    if (!MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, TEXT_MAX * 2)) continue;
    const int n = split(wide, fields);
    struct window_case* c = &cases[count];
    if (n == 5 && wcscmp(fields[3], L"-") == 0) {
      c->box_title[0] = c->box_text[0] = L'\0';
      wcscpy(c->result, fields[4]);
    } else if (n == 6) {
      wcscpy(c->box_title, fields[3]);
      wcscpy(c->box_text, fields[4]);
      wcscpy(c->result, fields[5]);
    } else {
      fail("bad line in the cases: %s", line);
      continue;
    }
    wcscpy(c->how, fields[0]);
    wcscpy(c->input, fields[1]);
    wcscpy(c->submit, fields[2]);
    ++count;
  }
  fclose(file);
  return count;
}

/* ---- the checks ---- */

enum { UPDATE, LINK, RESULT, LABEL, QUERY, NUMBER, HIDDEN_BUTTON, CONTROLS };

/* Layout is given at 96 dots per inch; the window scales each measure. */
static int dpi = 96;

static LONG scaled(LONG pixels) { return MulDiv(pixels, dpi, 96); }

/* False when the window has not the controls to drive. */
static BOOL check_frame(HWND window, HWND* controls) {
  static const struct {
    const wchar_t* class_name;
    RECT place; /* left, top, right, bottom in the client area */
    const wchar_t* text;
  } expected[CONTROLS] = {
      {L"Button", {202, 96, 275, 121}, L"数据库更新"},
      {L"Button", {16, 95, 138, 120}, NULL},
      {L"Edit", {12, 35, 280, 117}, NULL},
      {L"Static", {12, 9, 73, 27}, L"手机号码："},
      {L"Button", {217, 8, 275, 30}, L"点击查询"},
      {L"Edit", {83, 6, 206, 30}, L""},
      {L"Button", {480, 40, 608, 80}, L"按钮"},
  };
  wchar_t text[TEXT_MAX];
  RECT outer;
  text_of(window, text);
  if (wcsncmp(text, L"Zorvane-", 8) != 0) fail("window title \"%s\"", utf8(text));
  GetWindowRect(window, &outer);
  const LONG width = scaled(293), height = scaled(149);
  if (outer.right - outer.left != width || outer.bottom - outer.top != height) {
    fail("outer size %ldx%ld, expected %ldx%ld", outer.right - outer.left, outer.bottom - outer.top,
         width, height);
  }
  if (outer.left != (GetSystemMetrics(SM_CXSCREEN) - width) / 2 ||
      outer.top != (GetSystemMetrics(SM_CYSCREEN) - height) / 2) {
    fail("not centred: at %ld,%ld", outer.left, outer.top);
  }
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (!(style & WS_SYSMENU) || (style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) {
    fail("window style %llx: the close box only, fixed size", (unsigned long long)style);
  }

  HWND children[16];
  const int count = children_of(window, children, 16);
  if (count != CONTROLS) {
    fail("%d controls, expected %d", count, CONTROLS);
    return FALSE;
  }
  for (int i = 0; i < CONTROLS; ++i) {
    wchar_t class_name[64];
    RECT place;
    const RECT* at96 = &expected[i].place;
    const LONG left = scaled(at96->left), top = scaled(at96->top);
    const RECT expected_place = {left, top, left + scaled(at96->right - at96->left),
                                 top + scaled(at96->bottom - at96->top)};
    controls[i] = children[i];
    GetClassNameW(children[i], class_name, 64);
    if (_wcsicmp(class_name, expected[i].class_name) != 0) {
      fail("control %d is a %s, expected %s", i, utf8(class_name), utf8(expected[i].class_name));
    }
    GetWindowRect(children[i], &place);
    MapWindowPoints(NULL, window, (POINT*)&place, 2);
    if (!EqualRect(&place, &expected_place)) {
      fail("control %d at %ld,%ld-%ld,%ld, expected %ld,%ld-%ld,%ld", i, place.left, place.top,
           place.right, place.bottom, expected_place.left, expected_place.top, expected_place.right,
           expected_place.bottom);
    }
    if (expected[i].text) {
      text_of(children[i], text);
      expect_text("control text", text, expected[i].text);
    }
  }
  const LONG_PTR number = GetWindowLongPtrW(controls[NUMBER], GWL_STYLE);
  if ((number & ES_MULTILINE) ||
      !(GetWindowLongPtrW(controls[NUMBER], GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
    fail("the number box is not a one-line box with a sunken edge");
  }
  if (SendMessageW(controls[NUMBER], EM_GETLIMITTEXT, 0, 0) != 11) fail("the limit is not 11");
  /* Without ES_AUTOVSCROLL the box refuses the lines it cannot show. */
  const LONG_PTR result_styles = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_WANTRETURN;
  if ((GetWindowLongPtrW(controls[RESULT], GWL_STYLE) & result_styles) != result_styles) {
    fail("the result box is not read-only with several lines that scroll");
  }
  static const int flat_buttons[] = {UPDATE, LINK, QUERY};
  for (size_t i = 0; i < sizeof flat_buttons / sizeof flat_buttons[0]; ++i) {
    const LONG_PTR button = GetWindowLongPtrW(controls[flat_buttons[i]], GWL_STYLE);
    if ((button & BS_TYPEMASK) != BS_OWNERDRAW) {
      fail("control %d is not an owner-drawn button", flat_buttons[i]);
    }
  }
  return TRUE;
}

/* Puts the text on the clipboard as Unicode text. */
static BOOL set_clipboard(const wchar_t* text) {
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return FALSE;
  memcpy(GlobalLock(memory), text, bytes);
  GlobalUnlock(memory);
  for (int tries = 0; tries < 100; ++tries) {
    if (OpenClipboard(NULL)) {
      EmptyClipboard();
      const BOOL set = SetClipboardData(CF_UNICODETEXT, memory) != NULL;
      CloseClipboard();
      if (!set) GlobalFree(memory);
      return set;
    }
    Sleep(10);
  }
  GlobalFree(memory);
  return FALSE;
}

static void press(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  PostMessageW(control, WM_KEYUP, key, (LPARAM)0xC0000001);
}

static void run_case(DWORD pid, HWND window, HWND* controls, const struct window_case* c, int n) {
  wchar_t text[TEXT_MAX];
  printf("case %d: %s \"%s\" %s\n", n, utf8(c->how), utf8(c->input), utf8(c->submit));
  fflush(stdout);
  set_text(controls[NUMBER], L"");
  set_text(controls[RESULT], L"");
  if (wcscmp(c->how, L"type") == 0) {
    for (const wchar_t* character = c->input; *character; ++character) {
      PostMessageW(controls[NUMBER], WM_CHAR, *character, 1);
    }
  } else {
    if (!set_clipboard(c->input)) fail("the clipboard cannot be set");
    PostMessageW(controls[NUMBER], WM_PASTE, 0, 0);
  }
  if (wcscmp(c->submit, L"enter") == 0) {
    press(controls[NUMBER], VK_RETURN);
  } else {
    PostMessageW(controls[QUERY], BM_CLICK, 0, 0);
  }

  /* A lookup fills the result box in one go: once it has text, it is
   * complete. A rejected number shows a box first. */
  const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
  BOOL box_seen = FALSE;
  for (;;) {
    HWND box = wait_for_window(pid, L"#32770", 0);
    if (box) {
      struct message_box read;
      box_seen = TRUE;
      read_box(box, &read);
      if (c->box_title[0] == L'\0') {
        fail("a box \"%s\" came up", utf8(read.text));
      } else {
        expect_text("box title", read.title, c->box_title);
        expect_text("box text", read.text, c->box_text);
        if (read.icon) fail("the box shows an icon");
        /* Task-modal: the main window takes no input while it waits. */
        if (IsWindowEnabled(window)) fail("the main window is enabled under the box");
      }
      close_box(box);
      while (IsWindow(box) && GetTickCount64() < deadline) Sleep(10);
    }
    text_of(controls[RESULT], text);
    if (text[0] != L'\0') break;
    if (GetTickCount64() > deadline) {
      fail("no result");
      return;
    }
    Sleep(10);
  }
  if (c->box_title[0] != L'\0' && !box_seen) fail("no box came up");
  expect_text("result", text, c->result);
  text_of(controls[NUMBER], text);
  expect_text("number box", text, L"");
  if (box_seen && !wait_for_focus(window, controls[NUMBER])) {
    fail("the focus did not come back to the number box");
  }
}

/* Tab goes round the controls in the window's order, from the number box. */
static void check_tab_cycle(HWND window, HWND* controls) {
  static const int order[] = {QUERY, RESULT, LINK, UPDATE, HIDDEN_BUTTON, NUMBER};
  if (!wait_for_focus(window, controls[NUMBER])) {
    fail("the focus is not in the number box");
    return;
  }
  for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
    press(focus_of(window), VK_TAB);
    if (!wait_for_focus(window, controls[order[i]])) {
      fail("Tab %zu did not reach control %d", i + 1, order[i]);
      return;
    }
  }
}

enum mode { FULL, SMOKE, ATTACH, FOLDERS, SCALE };

/* A move to a screen of the new scale, as the system tells a window that is
 * aware of each screen's scale: WM_DPICHANGED with the place it suggests,
 * the window's size at that scale, centred. lParam points into the window's
 * process, so the place is written there, and at the same address here in
 * case the message is carried across with its rectangle. */
static void move_to_scale(const struct program* program, HWND window, int new_dpi) {
  const LONG width = MulDiv(293, new_dpi, 96), height = MulDiv(149, new_dpi, 96);
  const LONG left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const LONG top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const RECT place = {left, top, left + width, top + height};
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, program->pid);
  void* there = process
                    ? VirtualAllocEx(process, NULL, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)
                    : NULL;
  void* here = there ? VirtualAlloc(there, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) : NULL;
  DWORD_PTR result = 0;
  if (!here || !WriteProcessMemory(process, there, &place, sizeof place, NULL)) {
    fail("cannot give the window a place to move to (error %lu)", GetLastError());
  } else {
    memcpy(here, &place, sizeof place);
    if (!SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(new_dpi, new_dpi), (LPARAM)there,
                             SMTO_ABORTIFHUNG, WAIT_MS, &result)) {
      fail("no answer to WM_DPICHANGED");
    }
  }
  if (here) VirtualFree(here, 0, MEM_RELEASE);
  if (there) VirtualFreeEx(process, there, 0, MEM_RELEASE);
  if (process) CloseHandle(process);
}

/* The one-line box's text area is one line of its font high. */
static LONG line_height(HWND number_box) {
  RECT client;
  GetClientRect(number_box, &client);
  return client.bottom - client.top;
}

/* Drives a window that is up through its frame and the cases, then closes
 * it with Esc; the program is ended when a check failed. */
static void drive(struct program* program, HWND window, const struct window_case* cases, int count,
                  enum mode mode) {
  HWND controls[CONTROLS];
  const int before = failures;
  if (check_frame(window, controls)) {
    if (!wait_for_focus(window, controls[NUMBER])) fail("the focus does not start in the box");
    for (int i = 0; i < count; ++i) run_case(program->pid, window, controls, &cases[i], i);
    if (mode == FULL) check_tab_cycle(window, controls);
    if (mode == SCALE) {
      /* Twice the scale, or back to 100 % where twice would not fit the
       * screen. */
      const int from = dpi, to = dpi >= 192 ? 96 : dpi * 2;
      const LONG line = line_height(controls[NUMBER]);
      printf("moved to a screen of %d dots per inch\n", to);
      move_to_scale(program, window, to);
      dpi = to;
      check_frame(window, controls);
      /* Its font was made again: a line as much higher, give or take. */
      const LONG expected_line = MulDiv(line, to, from);
      if (labs(line_height(controls[NUMBER]) - expected_line) > 3) {
        fail("a line of the number box is %ld high, expected about %ld",
             line_height(controls[NUMBER]), expected_line);
      }
      for (int i = 0; i < count; ++i) run_case(program->pid, window, controls, &cases[i], i);
      dpi = from;
    }
    press(focus_of(window), VK_ESCAPE);
  }
  if (failures != before) end_program(program);
  const DWORD status = wait_for_exit(program);
  if (failures == before && status != 0) fail("exit status %lu after Esc", status);
}

static void check_window(const wchar_t* folder, enum way way, const wchar_t* elsewhere,
                         const struct window_case* cases, int count, enum mode mode) {
  struct program program = {NULL, 0, NULL};
  if (count == 0) fail("no cases");
  if (!start(folder, way, elsewhere, &program)) return;
  HWND window = wait_for_program_window(&program, WAIT_MS);
  if (!window) {
    fail("no WTWindow came up");
    end_program(&program);
    wait_for_exit(&program);
    return;
  }
  drive(&program, window, cases, count, mode);
}

/* A window someone else started from the folder's program: it may take a
 * while (a shortcut goes through the shell). */
static void check_attached(const wchar_t* folder, const struct window_case* cases, int count) {
  struct program program = {NULL, 0, NULL};
  swprintf(program_path, MAX_PATH * 2, L"%ls\\zorvane.exe", folder);
  HWND window = wait_for_program_window(&program, WAIT_MS * 4);
  if (!window) {
    fail("no WTWindow of %s came up", utf8(program_path));
    return;
  }
  drive(&program, window, cases, count, ATTACH);
}

/* ---- copies of the program folder ---- */

static const wchar_t* const folder_files[] = {L"zorvane.exe", L"Source\\Mobile_DB.dat",
                                              L"Source\\vexa.she", L"Source\\SkinH_EL.dll"};
#define FOLDER_FILES (sizeof folder_files / sizeof folder_files[0])

/* Copies the files into copy (made with its parents) from folder, but the
 * last `leave_out` of them. */
static BOOL copy_folder(const wchar_t* folder, const wchar_t* copy, size_t leave_out) {
  wchar_t from[MAX_PATH * 2], to[MAX_PATH * 2];
  for (const wchar_t* c = copy + 3; *c; ++c) {
    if (*c != L'\\') continue;
    wcsncpy(to, copy, (size_t)(c - copy));
    to[c - copy] = L'\0';
    CreateDirectoryW(to, NULL);
  }
  CreateDirectoryW(copy, NULL);
  swprintf(to, MAX_PATH * 2, L"%ls\\Source", copy);
  CreateDirectoryW(to, NULL);
  for (size_t i = 0; i + leave_out < FOLDER_FILES; ++i) {
    swprintf(from, MAX_PATH * 2, L"%ls\\%ls", folder, folder_files[i]);
    swprintf(to, MAX_PATH * 2, L"%ls\\%ls", copy, folder_files[i]);
    if (!CopyFileW(from, to, FALSE)) {
      fail("cannot copy %s to %s (error %lu)", utf8(from), utf8(to), GetLastError());
      return FALSE;
    }
  }
  return TRUE;
}

/* Removes the copy's files and folders, up to (not including) root. */
static void remove_copy(const wchar_t* copy, const wchar_t* root) {
  wchar_t path[MAX_PATH * 2];
  for (size_t i = 0; i < FOLDER_FILES; ++i) {
    swprintf(path, MAX_PATH * 2, L"%ls\\%ls", copy, folder_files[i]);
    DeleteFileW(path);
  }
  swprintf(path, MAX_PATH * 2, L"%ls\\Source", copy);
  RemoveDirectoryW(path);
  wcscpy(path, copy);
  while (wcslen(path) > wcslen(root)) {
    RemoveDirectoryW(path);
    wchar_t* last = wcsrchr(path, L'\\');
    if (!last) break;
    *last = L'\0';
  }
}

/* Folders users put the program in: every one answers, however started. */
static void check_folders(const wchar_t* folder, const struct window_case* cases, int count) {
  static const wchar_t* const names[] = {
      L"zorvane",
      L"my programs",
      L"测试目录",
      L"测试 目录\\号码 查询",
      L"한국어 폴더 \U0001F600", /* no GBK form */
  };
  wchar_t temp[MAX_PATH], root[MAX_PATH], copy[MAX_PATH * 2];
  GetTempPathW(MAX_PATH, temp);
  swprintf(root, MAX_PATH, L"%lszorvane-folders-%lu", temp, GetCurrentProcessId());
  CreateDirectoryW(root, NULL);
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    swprintf(copy, MAX_PATH * 2, L"%ls\\%ls", root, names[i]);
    if (copy_folder(folder, copy, 0)) {
      for (int way = 0; way < WAYS; ++way) {
        printf("folder \"%s\", started %s\n", utf8(names[i]), way_names[way]);
        fflush(stdout);
        check_window(copy, (enum way)way, L"C:\\", cases, count, FOLDERS);
      }
    }
    remove_copy(copy, root);
  }
  RemoveDirectoryW(root);
}

/* Without Source\SkinH_EL.dll: the fatal box, then status -1. */
static void check_fatal(const wchar_t* folder) {
  wchar_t temp[MAX_PATH], copy[MAX_PATH];
  struct program program = {NULL, 0, NULL};
  GetTempPathW(MAX_PATH, temp);
  swprintf(copy, MAX_PATH, L"%lszorvane-fatal-%lu", temp, GetCurrentProcessId());
  if (copy_folder(folder, copy, 1) && start(copy, IN_ITS_FOLDER, NULL, &program)) {
    HWND box = wait_for_window(program.pid, L"#32770", WAIT_MS);
    if (!box) {
      fail("no fatal box");
    } else {
      struct message_box read;
      read_box(box, &read);
      expect_text("fatal box title", read.title, L"错误");
      expect_text("fatal box text", read.text,
                  L"运行时出错!\r\n\r\n错误信息：无法找到指定DLL库文件“Source\\SkinH_EL.dll”"
                  L"中的输出命令“SkinH_AttachEx”\r\n");
      if (!read.icon) fail("the fatal box shows no icon");
      if (wait_for_window(program.pid, L"WTWindow", 0)) fail("the window is shown");
      close_box(box);
    }
    const DWORD status = wait_for_exit(&program);
    if (status != (DWORD)-1) fail("fatal exit status %lu, expected -1", status);
  }
  remove_copy(copy, temp);
}

int wmain(int argc, wchar_t** argv) {
  static const wchar_t* const options[] = {NULL, L"--smoke", L"--attach", L"--folders", L"--scale"};
  enum mode mode = FULL;
  for (int m = SMOKE; m <= SCALE; ++m) {
    if (argc > 1 && wcscmp(argv[1], options[m]) == 0) mode = (enum mode)m;
  }
  const int arguments = mode == FULL ? 1 : mode == SCALE ? 3 : 2;
  if (argc != arguments + 2 || (mode == SCALE && _wtoi(argv[2]) < 96)) {
    fputs(
        "usage: window_driver [--smoke | --attach | --folders | --scale DPI] PROGRAM_DIR "
        "CASES_FILE\n",
        stderr);
    return 2;
  }
  /* Measures as the screen has them, not scaled back to 96 dots per inch. */
  SetProcessDPIAware();
  const wchar_t* folder = argv[argc - 2];
  static struct window_case cases[64];
  const int count = read_cases(argv[argc - 1], cases, mode == SMOKE || mode == ATTACH ? 1 : 64);
  switch (mode) {
    case FULL:
      check_window(folder, IN_ITS_FOLDER, NULL, cases, count, mode);
      check_fatal(folder);
      break;
    case SMOKE:
      check_window(folder, IN_ITS_FOLDER, NULL, cases, count, mode);
      break;
    case ATTACH:
      check_attached(folder, cases, count);
      break;
    case FOLDERS:
      check_folders(folder, cases, count);
      break;
    case SCALE: {
      HDC screen = GetDC(NULL);
      dpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(NULL, screen);
      if (dpi != _wtoi(argv[2])) fail("the screen has %d dots per inch, not %ls", dpi, argv[2]);
      check_window(folder, IN_ITS_FOLDER, NULL, cases, count, mode);
      break;
    }
  }
  printf(failures ? "%d checks failed\n" : "all checks passed\n", failures);
  return failures ? 1 : 0;
}
