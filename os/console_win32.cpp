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

void Utf8Console() {
  // The code page of the console the process is attached to, if any: text
  // written to it is then read as UTF-8.
  if (GetConsoleOutputCP() != 0) SetConsoleOutputCP(CP_UTF8);
  // And the C runtime's streams carry bytes as they are, "\n" ending a line
  // as on every other system: a file written here is the same file.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  // _wgetenv: the C runtime's copy of the environment, which _wputenv changes.
  const std::filesystem::path wide_name = PathFromUtf8(name);
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromPath(std::filesystem::path(value));
}

}  // namespace os
