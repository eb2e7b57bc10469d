/* Drives zorvane.exe through its controls, as a screen reader or a UI
 * automation client reaches them: finds the WTWindow of the process it
 * started, checks its frame and controls, types and pastes into the number
 * box, submits with Enter or the query button, reads the result box and the
 * message boxes, moves the focus with Tab, and closes the window with Esc.
 * Then the program without its skin library: the fatal box and the status.
 *
 *   window_driver [--smoke] PROGRAM_DIR CASES_FILE
 *
 * CASES_FILE is the table the Linux window's tests use too. --smoke: the
 * window comes up, answers the first case and closes with Esc; no more. Every wait is
 * bounded; a program left running is ended. Exit status 0 when every check
 * passed, 1 otherwise. */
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

static BOOL start(const wchar_t* folder, PROCESS_INFORMATION* process) {
  wchar_t command[MAX_PATH * 2];
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  swprintf(command, MAX_PATH * 2, L"\"%ls\\zorvane.exe\"", folder);
  if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, folder, &startup, process)) {
    fail("cannot start %s (error %lu)", utf8(command), GetLastError());
    return FALSE;
  }
  return TRUE;
}

/* The exit status, or ~0 - 1 when the process did not end in time (it is
 * ended then). */
static DWORD wait_for_exit(PROCESS_INFORMATION* process) {
  DWORD status = ~(DWORD)0 - 1;
  if (WaitForSingleObject(process->hProcess, WAIT_MS) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process->hProcess, &status);
  } else {
    fail("the program did not end");
    TerminateProcess(process->hProcess, 99);
    WaitForSingleObject(process->hProcess, WAIT_MS);
  }
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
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

static void check_frame(HWND window, HWND* controls) {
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
  if (outer.right - outer.left != 293 || outer.bottom - outer.top != 149) {
    fail("outer size %ldx%ld, expected 293x149", outer.right - outer.left,
         outer.bottom - outer.top);
  }
  if (outer.left != (GetSystemMetrics(SM_CXSCREEN) - 293) / 2 ||
      outer.top != (GetSystemMetrics(SM_CYSCREEN) - 149) / 2) {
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
    return;
  }
  for (int i = 0; i < CONTROLS; ++i) {
    wchar_t class_name[64];
    RECT place;
    controls[i] = children[i];
    GetClassNameW(children[i], class_name, 64);
    if (_wcsicmp(class_name, expected[i].class_name) != 0) {
      fail("control %d is a %s, expected %s", i, utf8(class_name), utf8(expected[i].class_name));
    }
    GetWindowRect(children[i], &place);
    MapWindowPoints(NULL, window, (POINT*)&place, 2);
    if (!EqualRect(&place, &expected[i].place)) {
      fail("control %d at %ld,%ld-%ld,%ld", i, place.left, place.top, place.right, place.bottom);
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
  const LONG_PTR result = GetWindowLongPtrW(controls[RESULT], GWL_STYLE);
  if (!(result & ES_MULTILINE) || !(result & ES_READONLY)) {
    fail("the result box is not read-only with several lines");
  }
  static const int flat_buttons[] = {UPDATE, LINK, QUERY};
  for (size_t i = 0; i < sizeof flat_buttons / sizeof flat_buttons[0]; ++i) {
    const LONG_PTR button = GetWindowLongPtrW(controls[flat_buttons[i]], GWL_STYLE);
    if ((button & BS_TYPEMASK) != BS_OWNERDRAW) {
      fail("control %d is not an owner-drawn button", flat_buttons[i]);
    }
  }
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

static void check_window(const wchar_t* folder, const wchar_t* cases_path, BOOL smoke) {
  static struct window_case cases[64];
  const int count = read_cases(cases_path, cases, smoke ? 1 : 64);
  PROCESS_INFORMATION process;
  HWND controls[CONTROLS];
  if (count == 0) fail("no cases");
  if (!start(folder, &process)) return;
  HWND window = wait_for_window(process.dwProcessId, L"WTWindow", WAIT_MS);
  if (!window) {
    fail("no WTWindow came up");
  } else {
    check_frame(window, controls);
    if (failures == 0) {
      if (!wait_for_focus(window, controls[NUMBER])) fail("the focus does not start in the box");
      for (int i = 0; i < count; ++i) run_case(process.dwProcessId, window, controls, &cases[i], i);
      if (!smoke) check_tab_cycle(window, controls);
      press(focus_of(window), VK_ESCAPE);
    }
  }
  if (failures) TerminateProcess(process.hProcess, 99);
  const DWORD status = wait_for_exit(&process);
  if (!failures && status != 0) fail("exit status %lu after Esc", status);
}

/* Without Source\SkinH_EL.dll: the fatal box, then status -1. */
static void check_fatal(const wchar_t* folder) {
  wchar_t temp[MAX_PATH], copy[MAX_PATH], from[MAX_PATH * 2], to[MAX_PATH * 2];
  PROCESS_INFORMATION process;
  GetTempPathW(MAX_PATH, temp);
  swprintf(copy, MAX_PATH, L"%lszorvane-fatal-%lu", temp, GetCurrentProcessId());
  swprintf(to, MAX_PATH * 2, L"%ls\\Source", copy);
  CreateDirectoryW(copy, NULL);
  CreateDirectoryW(to, NULL);
  static const wchar_t* files[] = {L"zorvane.exe", L"Source\\Mobile_DB.dat", L"Source\\vexa.she"};
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    swprintf(from, MAX_PATH * 2, L"%ls\\%ls", folder, files[i]);
    swprintf(to, MAX_PATH * 2, L"%ls\\%ls", copy, files[i]);
    if (!CopyFileW(from, to, FALSE)) fail("cannot copy %s", utf8(from));
  }
  if (start(copy, &process)) {
    HWND box = wait_for_window(process.dwProcessId, L"#32770", WAIT_MS);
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
      if (wait_for_window(process.dwProcessId, L"WTWindow", 0)) fail("the window is shown");
      close_box(box);
    }
    const DWORD status = wait_for_exit(&process);
    if (status != (DWORD)-1) fail("fatal exit status %lu, expected -1", status);
  }
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    swprintf(to, MAX_PATH * 2, L"%ls\\%ls", copy, files[i]);
    DeleteFileW(to);
  }
  swprintf(to, MAX_PATH * 2, L"%ls\\Source", copy);
  RemoveDirectoryW(to);
  RemoveDirectoryW(copy);
}

int wmain(int argc, wchar_t** argv) {
  const BOOL smoke = argc == 4 && wcscmp(argv[1], L"--smoke") == 0;
  if (argc != 3 && !smoke) {
    fputs("usage: window_driver [--smoke] PROGRAM_DIR CASES_FILE\n", stderr);
    return 2;
  }
  check_window(argv[argc - 2], argv[argc - 1], smoke);
  if (!smoke) check_fatal(argv[argc - 2]);
  printf(failures ? "%d checks failed\n" : "all checks passed\n", failures);
  return failures ? 1 : 0;
}
