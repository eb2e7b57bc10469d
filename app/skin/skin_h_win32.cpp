// The skin library on Windows, Source\SkinH_EL.dll beside the program. The
// window keeps the system's own look there, so attaching a skin only checks
// that the skin file can be read, as the Linux library does before it
// applies one.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) int SkinH_AttachEx(const char* skin_file, const char* password) {
  // Skins without a password are the only kind this library knows.
  if (skin_file == nullptr || (password != nullptr && password[0] != '\0')) return 0;
  // The name is the program's GBK text.
  const int length = MultiByteToWideChar(936, 0, skin_file, -1, nullptr, 0);
  if (length <= 0) return 0;
  std::wstring path(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(936, 0, skin_file, -1, path.data(), length);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}
