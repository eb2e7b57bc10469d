// Times one start of a window program, under Windows or Wine
// (bench/windows_window_start.sh runs it): from just before CreateProcessW to
// the first moment a top-level window of the new process, of the given class,
// is visible and has its last child (a direct child with the given text), so
// that the window is whole and shown; it looks every millisecond. Then it
// closes the window (WM_CLOSE) and waits for the program to end, ending it
// after 10 s.
//
//   window_start.exe WINDOW_CLASS LAST_CHILD_TEXT PROGRAM.exe [TIMEOUT_S]
//
// The program runs in its own folder, its standard handles on NUL. Prints
// the milliseconds on standard output; exits 1 with a message on standard
// error when the program does not start, ends, or is not shown within
// TIMEOUT_S seconds (default 30), 2 on a wrong command line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { kCloseBoundMs = 10000, kPollMs = 1 };

// Messages may name files or texts in Chinese: UTF-8, as the terminal's.
static void Say(const wchar_t* format, ...) {
  wchar_t wide[4096];
  char text[16384];
  va_list arguments;
  va_start(arguments, format);
  _vsnwprintf(wide, sizeof wide / sizeof wide[0] - 1, format, arguments);
  va_end(arguments);
  wide[sizeof wide / sizeof wide[0] - 1] = L'\0';
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, (int)sizeof text, NULL, NULL) > 0) {
    fputs("window_start: ", stderr);
    fputs(text, stderr);
    fputc('\n', stderr);
  }
}

// The program's window of the class, once it is visible and has its last
// child; else NULL. By class first: one request to Wine's server a look, where
// going through every top-level window would take several for each, and the
// program starting needs the same server.
static HWND ShownWindow(DWORD process_id, const wchar_t* window_class, const wchar_t* last_child) {
  HWND window = NULL;
  while ((window = FindWindowExW(NULL, window, window_class, NULL)) != NULL) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id && IsWindowVisible(window) &&
        FindWindowExW(window, NULL, NULL, last_child)) {
      return window;
    }
  }
  return NULL;
}

// Names the visible windows of the process, for a run that found none of the
// class: a message box, say, or a window of another class.
static BOOL CALLBACK NameWindow(HWND window, LPARAM parameter) {
  DWORD process_id = 0;
  wchar_t class_name[256] = L"";
  wchar_t title[256] = L"";
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == (DWORD)parameter && IsWindowVisible(window)) {
    GetClassNameW(window, class_name, (int)(sizeof class_name / sizeof class_name[0]));
    GetWindowTextW(window, title, (int)(sizeof title / sizeof title[0]));
    Say(L"  it shows a window of class %ls titled \"%ls\"", class_name, title);
  }
  return TRUE;
}

// Ends the program, bounded; for a run that already failed.
static void EndProgram(HANDLE process) {
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 5000);
}

int wmain(int argc, wchar_t** argv) {
  // No "\r\n" in what the script reads.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  double timeout_s = 30;
  wchar_t* end = NULL;
  if (argc == 5) timeout_s = wcstod(argv[4], &end);
  if (argc < 4 || argc > 5 || (argc == 5 && (*end != L'\0' || !(timeout_s > 0)))) {
    Say(L"usage: window_start.exe WINDOW_CLASS LAST_CHILD_TEXT PROGRAM.exe [TIMEOUT_S]");
    return 2;
  }
  const wchar_t* window_class = argv[1];
  const wchar_t* last_child = argv[2];

  static wchar_t program[MAX_PATH * 4];
  static wchar_t folder[MAX_PATH * 4];
  static wchar_t command_line[MAX_PATH * 4 + 3];
  wchar_t* file_part = NULL;
  DWORD length = GetFullPathNameW(argv[3], MAX_PATH * 4, program, &file_part);
  if (length == 0 || length >= MAX_PATH * 4 || !file_part ||
      GetFileAttributesW(program) == INVALID_FILE_ATTRIBUTES) {
    Say(L"no program %ls", argv[3]);
    return 1;
  }
  wcscpy(folder, program);
  folder[file_part - program] = L'\0';
  _snwprintf(command_line, sizeof command_line / sizeof command_line[0], L"\"%ls\"", program);

  // Sleep(1) sleeps 1 ms, not a scheduler tick, on Windows too.
  timeBeginPeriod(1);
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  // The program's standard handles are NUL, as when it is started from the
  // desktop: what it might write does not land in the timer's output.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, NULL);
  if (null == INVALID_HANDLE_VALUE) {
    Say(L"cannot open NUL (error %lu)", GetLastError());
    return 1;
  }
  STARTUPINFOW startup = {.cb = sizeof startup,
                          .dwFlags = STARTF_USESTDHANDLES,
                          .hStdInput = null,
                          .hStdOutput = null,
                          .hStdError = null};
  PROCESS_INFORMATION process;
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(program, command_line, NULL, NULL, TRUE, 0, NULL, folder, &startup,
                      &process)) {
    Say(L"cannot start %ls (error %lu)", program, GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(null);
  LONGLONG deadline = start.QuadPart + (LONGLONG)(timeout_s * (double)frequency.QuadPart);
  HWND shown;
  for (;;) {
    shown = ShownWindow(process.dwProcessId, window_class, last_child);
    QueryPerformanceCounter(&now);
    if (shown) break;
    if (now.QuadPart >= deadline) {
      Say(L"%ls showed no window of class %ls with a child \"%ls\" within %g s", program,
          window_class, last_child, timeout_s);
      EnumWindows(NameWindow, (LPARAM)process.dwProcessId);
      EndProgram(process.hProcess);
      return 1;
    }
    // A sleep, then a look whether it ended: under Wine this costs its server
    // half what a wait of 1 ms on the process does.
    Sleep(kPollMs);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      GetExitCodeProcess(process.hProcess, &exit_code);
      Say(L"%ls ended (exit code %lu) before a window of class %ls with a child \"%ls\" was "
          L"shown",
          program, exit_code, window_class, last_child);
      return 1;
    }
  }
  double ms = (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;

  PostMessageW(shown, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, kCloseBoundMs) != WAIT_OBJECT_0) {
    Say(L"%ls did not end within %d s of WM_CLOSE; ended it", program, kCloseBoundMs / 1000);
    EndProgram(process.hProcess);
  }
  CloseHandle(process.hProcess);
  timeEndPeriod(1);
  printf("%.2f\n", ms);
  return 0;
}
