/* What a user does around the installer while the program runs: waits for
 * the program's window, closes it, and answers the installer's retry/cancel
 * box after printing its text.
 *
 *   installer_driver wait-window      the WTWindow is up
 *   installer_driver close-window     asks it to close, and it is gone
 *   installer_driver box retry|cancel|none
 *                                     prints the box's title (a line) and its
 *                                     text (UTF-8), then presses the button
 *   installer_driver press LABEL      presses the installer's button 1 (Next,
 *                                     Install, Close) once it is enabled and
 *                                     its label begins with LABEL
 *   installer_driver run COMMAND_LINE runs it as it is written and exits with
 *                                     its status: NSIS reads /D= and _?= only
 *                                     unquoted, which Wine's own start would
 *                                     quote when the path has a blank
 *
 * Every wait is bounded. Exit status 0 when done (run: the command's), 1 when
 * what was waited for did not come, 2 on a usage error. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#define WAIT_MS 60000
#define STEP_MS 100
#define TEXT_MAX 2048

static void print_utf8(const wchar_t* text) {
  char buffer[TEXT_MAX * 3];
  if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)sizeof buffer, NULL, NULL)) {
    buffer[0] = '\0';
  }
  fputs(buffer, stdout);
  fputc('\n', stdout);
}

static HWND wait_for_window(void) {
  for (int waited = 0; waited < WAIT_MS; waited += STEP_MS) {
    HWND window = FindWindowW(L"WTWindow", NULL);
    if (window != NULL && IsWindowVisible(window)) return window;
    Sleep(STEP_MS);
  }
  return NULL;
}

/* The box: a dialog with a Retry button, the installer having no other
 * window yet. */
static BOOL CALLBACK find_box(HWND window, LPARAM found) {
  wchar_t class_name[64];
  if (!IsWindowVisible(window) || !GetClassNameW(window, class_name, 64) ||
      wcscmp(class_name, L"#32770") != 0 || GetDlgItem(window, IDRETRY) == NULL) {
    return TRUE;
  }
  *(HWND*)found = window;
  return FALSE;
}

/* The longest static text of the box is its message; the other is its
 * icon. */
static BOOL CALLBACK longest_static(HWND child, LPARAM best) {
  wchar_t class_name[64];
  wchar_t text[TEXT_MAX];
  if (!GetClassNameW(child, class_name, 64) || _wcsicmp(class_name, L"Static") != 0) return TRUE;
  SendMessageW(child, WM_GETTEXT, TEXT_MAX, (LPARAM)text);
  if (wcslen(text) > wcslen((wchar_t*)best)) wcscpy((wchar_t*)best, text);
  return TRUE;
}

static int answer_box(int button) {
  HWND box = NULL;
  for (int waited = 0; box == NULL && waited < WAIT_MS; waited += STEP_MS) {
    EnumWindows(find_box, (LPARAM)&box);
    if (box == NULL) Sleep(STEP_MS);
  }
  if (box == NULL) {
    fputs("no box came\n", stderr);
    return 1;
  }
  wchar_t title[TEXT_MAX] = L"";
  wchar_t text[TEXT_MAX] = L"";
  SendMessageW(box, WM_GETTEXT, TEXT_MAX, (LPARAM)title);
  EnumChildWindows(box, longest_static, (LPARAM)text);
  print_utf8(title);
  print_utf8(text);
  fflush(stdout);
  if (button != 0) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(box, button));
  }
  return 0;
}

struct Press {
  const wchar_t* label;
  HWND button;
};

/* The installer's window: a dialog whose button 1 is enabled and so
 * labelled. */
static BOOL CALLBACK find_button(HWND window, LPARAM wanted) {
  struct Press* press = (struct Press*)wanted;
  wchar_t class_name[64];
  wchar_t label[TEXT_MAX] = L"";
  HWND button = GetDlgItem(window, IDOK);
  if (!IsWindowVisible(window) || !GetClassNameW(window, class_name, 64) ||
      wcscmp(class_name, L"#32770") != 0 || button == NULL || !IsWindowEnabled(button)) {
    return TRUE;
  }
  SendMessageW(button, WM_GETTEXT, TEXT_MAX, (LPARAM)label);
  if (wcsncmp(label, press->label, wcslen(press->label)) != 0) return TRUE;
  press->button = button;
  return FALSE;
}

static int press(const wchar_t* label) {
  struct Press wanted = {label, NULL};
  for (int waited = 0; wanted.button == NULL && waited < WAIT_MS; waited += STEP_MS) {
    EnumWindows(find_button, (LPARAM)&wanted);
    if (wanted.button == NULL) Sleep(STEP_MS);
  }
  if (wanted.button == NULL) {
    fputs("no such button came\n", stderr);
    return 1;
  }
  PostMessageW(GetParent(wanted.button), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               (LPARAM)wanted.button);
  return 0;
}

static int run(const wchar_t* command_line) {
  wchar_t line[TEXT_MAX];
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  wcsncpy(line, command_line, TEXT_MAX - 1);
  line[TEXT_MAX - 1] = L'\0';
  if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "cannot start the command (error %lu)\n", GetLastError());
    return 1;
  }
  DWORD status = 1;
  if (WaitForSingleObject(process.hProcess, 2 * WAIT_MS) != WAIT_OBJECT_0) {
    fputs("the command did not end\n", stderr);
    TerminateProcess(process.hProcess, 1);
  } else {
    GetExitCodeProcess(process.hProcess, &status);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)status;
}

int wmain(int argc, wchar_t** argv) {
  /* The box's text has its own line ends, which must come out as they are. */
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 3 && wcscmp(argv[1], L"run") == 0) return run(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"press") == 0) return press(argv[2]);
  if (argc == 2 && wcscmp(argv[1], L"wait-window") == 0) return wait_for_window() ? 0 : 1;
  if (argc == 2 && wcscmp(argv[1], L"close-window") == 0) {
    HWND window = wait_for_window();
    if (window == NULL) return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < WAIT_MS; waited += STEP_MS) {
      if (!IsWindow(window)) return 0;
      Sleep(STEP_MS);
    }
    return 1;
  }
  if (argc == 3 && wcscmp(argv[1], L"box") == 0) {
    if (wcscmp(argv[2], L"retry") == 0) return answer_box(IDRETRY);
    if (wcscmp(argv[2], L"cancel") == 0) return answer_box(IDCANCEL);
    if (wcscmp(argv[2], L"none") == 0) return answer_box(0);
  }
  fputs(
      "usage: installer_driver wait-window | close-window | box retry|cancel|none | press LABEL | "
      "run COMMAND_LINE\n",
      stderr);
  return 2;
}
