/*
 * Finds and reads the database file. ResolveDataSource turns a Data Source into an absolute UTF-8
 * path and the form shown in descriptions. ReadWholeFile opens that path without waiting, refuses
 * anything that is not a regular file of at most kMaxFileBytes, and reads the file into a
 * FileCopy. FileCopy::Allocate maps the pages for that copy; large copies start on a 2 MiB
 * boundary and get a huge-page hint. Each refusal returns a Status that names the file.
 */
#include "platform/ado/file_copy.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/utf.h"
#include "os/os.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/descriptions.h"

namespace ado {
namespace {

std::u16string SystemMessage(const os::Error& error) { return base::Utf8ToUtf16(error.text); }

Status NoSuchFile(const DatabaseFile& file) {
  return Status::Fail(Concat({u"找不到文件“", file.shown, u"”。"}), Cause::kNoSuchFile);
}

}  // namespace

bool ResolveDataSource(std::u16string_view data_source, DatabaseFile* file) {
  std::string path = PathOfDataSource(data_source);
  // An empty path or a relative one is joined to the current directory.
  if (path.empty() || !os::PathFromUtf8(path).is_absolute()) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return false;
    // Joined as the system joins paths: on Windows "\\x" keeps the drive of
    // the current folder.
    if (path.empty()) {
      path = os::Utf8FromPath(here);
      // An empty path names the current folder itself, with a '/' appended unless it already ends
      // in one.
      if (path.empty() || path.back() != '/') path += '/';
    } else {
      path = os::Utf8FromPath(here / os::PathFromUtf8(path));
    }
  }
  file->shown = base::Utf8ToUtf16(path);
  file->path = std::move(path);
  return true;
}

// The whole mapping is unmapped from its true start, not from the aligned start.
FileCopy::~FileCopy() { os::UnmapPages(mapped_, length_); }

std::unique_ptr<FileCopy> FileCopy::Allocate(std::size_t capacity) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const bool huge = capacity >= kHugePage;
  const std::size_t page = huge ? kHugePage : 4096;
  // For example, 10000 bytes round up to 12288 and 0 bytes to one 4096-byte page. 5 MiB rounds up
  // to 6 MiB and maps 8 MiB, so the 2 MiB boundary found inside the first 2 MiB still leaves 6 MiB
  // after it.
  const std::size_t rounded = (std::max<std::size_t>(capacity, 1) + page - 1) / page * page;
  const std::size_t length = huge ? rounded + kHugePage : rounded;  // room to align the start
  void* mapped = os::MapPages(length);
  if (mapped == nullptr) return nullptr;
  auto* start = static_cast<unsigned char*>(mapped);
  std::size_t offset = 0;
  if (huge) {
    // The outer modulo makes the offset 0 when the mapping is already aligned.
    offset = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    os::AdviseHugePages(start + offset, rounded);  // a hint: ordinary pages without it
  }
  return std::unique_ptr<FileCopy>(new FileCopy(mapped, length, start + offset));
}

Status ReadWholeFile(const DatabaseFile& file, std::unique_ptr<FileCopy>* copy) {
  // A path with a NUL byte cannot name a file, so it is reported as not found.
  if (file.path.find('\0') != std::string::npos) {
    return NoSuchFile(file);
  }
  // Without waiting: a FIFO in the file's place must not hold the open; it
  // is refused below as no regular file.
  os::Error error;
  os::File opened =
      os::File::OpenPath(os::PathFromUtf8(file.path), os::File::Open::kReadNoWait, &error);
  if (!opened.is_open()) {
    if (error.kind == os::Error::Kind::kNotFound) return NoSuchFile(file);
    if (error.kind == os::Error::Kind::kDenied) {
      return Status::Fail(Concat({u"无法打开文件“", file.shown, u"”：没有读取它的权限。"}),
                          Cause::kCannotRead, error.text);
    }
    return Status::Fail(Concat({u"无法打开文件“", file.shown, u"”：", SystemMessage(error), u"。"}),
                        Cause::kCannotRead, error.text);
  }
  const std::optional<os::FileInfo> info = opened.Info(&error);
  // The file is refused before any memory is allocated for it.
  if (!info || info->kind != os::FileKind::kRegular || info->size > kMaxFileBytes) {
    return Status::Fail(
        Concat({u"无法识别的数据库格式“", file.shown, u"”。"}), Cause::kNotADatabase,
        info && info->kind == os::FileKind::kFolder ? "a folder"
                                                    : "not a regular file of a database's size");
  }
  const auto size = static_cast<std::size_t>(info->size);
  *copy = FileCopy::Allocate(size);
  if (!*copy) {
    return Status::Fail(Concat({u"读取文件“", file.shown, u"”时出错（out of memory）。"}),
                        Cause::kOutOfMemory);
  }
  // A file that shrinks meanwhile is read as far as it goes.
  FileCopy& bytes = **copy;
  // Read may return fewer bytes than asked for, and 0 means the end. A file that grew after Info
  // is read only up to the size Info gave.
  while (bytes.size < size) {
    std::size_t got = 0;
    if (!opened.Read(reinterpret_cast<char*>(bytes.data()) + bytes.size, size - bytes.size, &got,
                     &error)) {
      return Status::Fail(
          Concat({u"读取文件“", file.shown, u"”时出错（", SystemMessage(error), u"）。"}),
          Cause::kCannotRead, error.text);
    }
    if (got == 0) break;
    bytes.size += got;
  }
  return Status::Ok();
}

}  // namespace ado
