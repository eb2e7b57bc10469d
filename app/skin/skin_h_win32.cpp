// The skin library on Windows, Source\SkinH_EL.dll beside the program. The
// window keeps the system's own look there, so attaching a skin only checks
// that the skin file can be read, as the Linux library does before it
// applies one. Nothing of the C++ library is used: the program loads it at
// every start, and a small library loads faster.
#include <windows.h>

extern "C" __declspec(dllexport) int SkinH_AttachEx(const char* skin_file, const char* password) {
  // Skins without a password are the only kind this library knows.
  if (skin_file == nullptr || (password != nullptr && password[0] != '\0')) return 0;
  // The name is the program's GBK text.
  wchar_t path[32768];
  if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, skin_file, -1, path, 32768) <= 0) return 0;
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}
