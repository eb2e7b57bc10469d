#include "platform/ado/file_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/utf.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/descriptions.h"

namespace ado {
namespace {

std::u16string SystemMessage(int error) { return base::Utf8ToUtf16(std::strerror(error)); }

Status NoSuchFile(const DatabaseFile& file) {
  return Status::Fail(Concat({u"找不到文件“", file.shown, u"”。"}), Cause::kNoSuchFile);
}

}  // namespace

bool ResolveDataSource(std::u16string_view data_source, DatabaseFile* file) {
  std::string path = PathOfDataSource(data_source);
  if (path.empty() || path.front() != '/') {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return false;
    std::string prefix = here.string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    path = prefix + path;
  }
  file->shown = base::Utf8ToUtf16(path);
  file->path = std::move(path);
  return true;
}

FileCopy::~FileCopy() { ::munmap(mapped_, length_); }

std::unique_ptr<FileCopy> FileCopy::Allocate(std::size_t capacity) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const bool huge = capacity >= kHugePage;
  const std::size_t page = huge ? kHugePage : 4096;
  const std::size_t rounded = (std::max<std::size_t>(capacity, 1) + page - 1) / page * page;
  const std::size_t length = huge ? rounded + kHugePage : rounded;  // room to align the start
  void* mapped =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(mapped);
  std::size_t offset = 0;
  if (huge) {
    offset = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    ::madvise(start + offset, rounded, MADV_HUGEPAGE);  // a hint: ordinary pages without it
  }
  return std::unique_ptr<FileCopy>(new FileCopy(mapped, length, start + offset));
}

Status ReadWholeFile(const DatabaseFile& file, std::unique_ptr<FileCopy>* copy) {
  if (file.path.find('\0') != std::string::npos) {
    return NoSuchFile(file);
  }
  // O_NONBLOCK: a FIFO in the file's place must not hold the open; it is
  // refused below as no regular file.
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return NoSuchFile(file);
    if (error == EACCES || error == EPERM) {
      return Status::Fail(Concat({u"无法打开文件“", file.shown, u"”：没有读取它的权限。"}),
                          Cause::kCannotRead, std::strerror(error));
    }
    return Status::Fail(Concat({u"无法打开文件“", file.shown, u"”：", SystemMessage(error), u"。"}),
                        Cause::kCannotRead, std::strerror(error));
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
    return Status::Fail(
        Concat({u"无法识别的数据库格式“", file.shown, u"”。"}), Cause::kNotADatabase,
        S_ISDIR(info.st_mode) ? "a folder" : "not a regular file of a database's size");
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  *copy = FileCopy::Allocate(size);
  if (!*copy) {
    return Status::Fail(Concat({u"读取文件“", file.shown, u"”时出错（out of memory）。"}),
                        Cause::kOutOfMemory);
  }
  // A file that shrinks meanwhile is read as far as it goes.
  FileCopy& bytes = **copy;
  while (bytes.size < size) {
    const ssize_t n = ::read(fd, bytes.data() + bytes.size, size - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      return Status::Fail(
          Concat({u"读取文件“", file.shown, u"”时出错（", SystemMessage(error), u"）。"}),
          Cause::kCannotRead, std::strerror(error));
    }
    if (n == 0) break;
    bytes.size += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

}  // namespace ado
