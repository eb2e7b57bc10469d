// What the OS layer does alike on every system: moving a File, and a
// PendingFile's construction, writes and closing. The rest is each system's
// file (os_posix.cpp, os_win32.cpp).
#include "os/os.h"

namespace os {

File::File(File&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    other.handle_ = kClosed;
  }
  return *this;
}

PendingFile::PendingFile(std::filesystem::path target, std::filesystem::path path, File file,
                         File lock, int slot)
    : target_(std::move(target)),
      path_(std::move(path)),
      file_(std::move(file)),
      lock_(std::move(lock)),
      slot_(slot) {}

bool PendingFile::Write(std::string_view data, std::string* error) {
  Error failure;
  if (file_.Write(data, &failure)) return true;
  *error = "cannot write " + Utf8FromPath(path_) + ": " + failure.text;
  return false;
}

void PendingFile::CloseDescriptor() { file_.Close(); }

}  // namespace os
