/* The console a user's cmd window shares with the programs it starts: after
 * zorvane-lookup.exe and zorvane-db.exe end (done, failed, a usage error,
 * Ctrl+C) its code pages and its output mode are those from before, the
 * batch's too, which draws its progress line there. (Wine's console takes
 * the virtual-terminal mode but prints the sequences as text, so what the
 * line looks like is tested on its bytes, in
 * tests/tools/test_progress_line.cpp.)
 *
 *   console_state PROGRAM_DIR
 *
 * Runs on a console of its own, in code page 936 with no virtual-terminal
 * processing, as a classic Chinese console is. Every wait is bounded. Exit
 * status 0 when every check passed, 1 otherwise. */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#define WAIT_MS 60000
#define LINE_MAX 2048
#define CODE_PAGE 936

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

static HANDLE open_console(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, NULL);
}

/* Starts a command on this console: its standard error the console, its
 * standard output the console or NUL. */
static BOOL start(const wchar_t* command, HANDLE out, DWORD flags, PROCESS_INFORMATION* process) {
  wchar_t line[LINE_MAX];
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_console(L"CONIN$");
  startup.hStdOutput = out;
  startup.hStdError = open_console(L"CONOUT$");
  wcsncpy(line, command, LINE_MAX - 1);
  line[LINE_MAX - 1] = L'\0';
  const BOOL started =
      CreateProcessW(NULL, line, NULL, NULL, TRUE, flags, NULL, NULL, &startup, process);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdError);
  return started;
}

static DWORD finish(PROCESS_INFORMATION* process) {
  DWORD status = (DWORD)-1;
  if (WaitForSingleObject(process->hProcess, WAIT_MS) != WAIT_OBJECT_0) {
    TerminateProcess(process->hProcess, 1);
  } else {
    GetExitCodeProcess(process->hProcess, &status);
  }
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
  return status;
}

static void expect_console_as_before(const char* what, HANDLE screen, DWORD mode) {
  DWORD now = 0;
  GetConsoleMode(screen, &now);
  if (GetConsoleCP() != CODE_PAGE || GetConsoleOutputCP() != CODE_PAGE || now != mode) {
    fail("%s: input code page %u, output %u, mode %#lx; before %u, %u, %#lx", what, GetConsoleCP(),
         GetConsoleOutputCP(), now, CODE_PAGE, CODE_PAGE, mode);
  }
}

static BOOL WINAPI ignore_event(DWORD event) {
  (void)event;
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fputs("usage: console_state PROGRAM_DIR\n", stderr);
    return 2;
  }
  const wchar_t* dir = argv[1];
  /* The console's events are for the programs under test, not for us. */
  SetConsoleCtrlHandler(ignore_event, TRUE);
  /* Our output stays where the caller reads it: the console is a new one. */
  HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  if (!AllocConsole()) {
    fail("no console (error %lu)", GetLastError());
    return 1;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, report);
  SetConsoleCP(CODE_PAGE);
  SetConsoleOutputCP(CODE_PAGE);
  HANDLE screen = open_console(L"CONOUT$");
  DWORD mode = 0;
  GetConsoleMode(screen, &mode);
  mode &= ~(DWORD)ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  SetConsoleMode(screen, mode);
  GetConsoleMode(screen, &mode);

  wchar_t input[MAX_PATH];
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  GetTempFileNameW(temp, L"zcs", 0, input);
  HANDLE file = CreateFileW(input, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  for (int i = 0; i < 2000; ++i) {
    DWORD written;
    WriteFile(file, "13800138000\r\n", 13, &written, NULL);
  }
  CloseHandle(file);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, NULL);
  HANDLE console_out = open_console(L"CONOUT$");

  struct {
    const wchar_t* program;
    const wchar_t* args;
    BOOL output_to_nul;
    DWORD status;
  } cases[] = {
      {L"zorvane-lookup.exe", L"13800138000", FALSE, 0},
      {L"zorvane-lookup.exe", L"--db missing.dat 13800138000", FALSE, 1},
      {L"zorvane-lookup.exe", L"--bogus", FALSE, 2},
      {L"zorvane-lookup.exe", L"--batch --input \"%s\"", TRUE, 0},
      {L"zorvane-db.exe", L"--help", FALSE, 0},
      {L"zorvane-db.exe", L"verify missing.dat", FALSE, 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    wchar_t args[LINE_MAX];
    wchar_t command[LINE_MAX];
    _snwprintf(args, LINE_MAX, cases[i].args, input);
    _snwprintf(command, LINE_MAX, L"\"%s\\%s\" %s", dir, cases[i].program, args);
    char what[LINE_MAX];
    snprintf(what, sizeof what, "%ls %ls", cases[i].program, args);
    PROCESS_INFORMATION process;
    if (!start(command, cases[i].output_to_nul ? nul : console_out, 0, &process)) {
      fail("%s: cannot start (error %lu)", what, GetLastError());
      continue;
    }
    const DWORD status = finish(&process);
    if (status != cases[i].status)
      fail("%s: status %lu, expected %lu", what, status, cases[i].status);
    expect_console_as_before(what, screen, mode);
  }

  /* Ctrl+C while the program waits for a typed number: the console's own
   * handler ends it, after the program's has put the console back. */
  wchar_t command[LINE_MAX];
  _snwprintf(command, LINE_MAX, L"\"%s\\zorvane-lookup.exe\"", dir);
  PROCESS_INFORMATION process;
  if (!start(command, console_out, 0, &process)) {
    fail("the waiting lookup: cannot start (error %lu)", GetLastError());
  } else {
    int waited = 0;
    while (GetConsoleOutputCP() != CP_UTF8 && waited < WAIT_MS) {
      Sleep(50);
      waited += 50;
    }
    if (GetConsoleOutputCP() != CP_UTF8) fail("the waiting lookup never set UTF-8");
    Sleep(500);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    finish(&process);
    expect_console_as_before("the lookup ended by Ctrl+C", screen, mode);
  }
  DeleteFileW(input);
  printf("console_state: %s\n", failures ? "FAILED" : "ok");
  return failures ? 1 : 0;
}
