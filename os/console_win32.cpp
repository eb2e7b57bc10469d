// A console program's arguments and output on Windows, in UTF-8.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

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
  // written to it is then read as UTF-8. Output to a file or pipe is bytes
  // and never converted.
  if (GetConsoleWindow() != nullptr || GetConsoleOutputCP() != 0) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace os
