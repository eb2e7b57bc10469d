// What a program takes from and gives to the outside as text on Windows, in
// UTF-8: its arguments, its environment, its console.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
// The C runtime's own: its streams' modes.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "os/os.h"

namespace os {

void Utf8Arguments(int* argc, char*** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;  // main's own, then
  // Kept for the life of the process, as main's argv is.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(Utf8FromPath(std::filesystem::path(wide[i])));
  LocalFree(wide);
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

namespace {

// The console as the program found it. Code pages and modes belong to the
// console, not to the process: left changed, the user's cmd window would go
// on in UTF-8 after the program.
UINT g_input_code_page = 0;
UINT g_output_code_page = 0;
HANDLE g_error_console = nullptr;
DWORD g_error_mode = 0;
LineErase g_line_erase = LineErase::kEscape;
LONG g_restored = 0;

// What the program wrote reaches the console in the code page it was
// written for.
void RestoreAtExit() {
  std::fflush(stdout);
  std::fflush(stderr);
  RestoreConsole();
}

// Ctrl+C, Ctrl+Break, the console closed: the console's own handler ends
// the process next. No stream is flushed here: the main thread may hold its
// lock, blocked in a read or a write.
BOOL WINAPI RestoreOnConsoleEvent(DWORD /*event*/) {
  RestoreConsole();
  return FALSE;
}

}  // namespace

void Utf8Console() {
  // The code pages of the console the process is attached to, if any: text
  // written to it is then read as UTF-8.
  g_input_code_page = GetConsoleCP();
  g_output_code_page = GetConsoleOutputCP();
  if (g_output_code_page != 0) {
    std::atexit(RestoreAtExit);
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, TRUE);
    SetConsoleOutputCP(CP_UTF8);
  }
  // A console before Windows 10, or one that declines, prints escape
  // sequences as text; a file, a pipe or a terminal emulator's pipe is left
  // to read them.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error != INVALID_HANDLE_VALUE && error != nullptr && GetConsoleMode(error, &mode)) {
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
      if (SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        g_error_console = error;
        g_error_mode = mode;
      } else {
        g_line_erase = LineErase::kBlanks;
      }
    }
  }
  // And the C runtime's streams carry bytes as they are, "\n" ending a line
  // as on every other system: a file written here is the same file.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void RestoreConsole() {
  if (InterlockedExchange(&g_restored, 1) != 0) return;
  if (g_output_code_page != 0) SetConsoleOutputCP(g_output_code_page);
  if (g_input_code_page != 0) SetConsoleCP(g_input_code_page);
  if (g_error_console != nullptr) SetConsoleMode(g_error_console, g_error_mode);
}

LineErase StandardErrorLineErase() { return g_line_erase; }

std::optional<std::string> EnvironmentVariable(const char* name) {
  // _wgetenv: the C runtime's copy of the environment, which _wputenv changes.
  const std::filesystem::path wide_name = PathFromUtf8(name);
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromPath(std::filesystem::path(value));
}

}  // namespace os
