// The OS layer on POSIX (Linux): descriptors, mmap, flock, rename and
// fsync, signal handlers, dlopen.
#include <dlfcn.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "os/os.h"

namespace os {
namespace {

Error ErrorOf(int code) {
  Error error;
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      error.kind = Error::Kind::kNotFound;
      break;
    case EACCES:
    case EPERM:
      error.kind = Error::Kind::kDenied;
      break;
    case EISDIR:
      error.kind = Error::Kind::kIsFolder;
      break;
    default:
      error.kind = Error::Kind::kOther;
  }
  error.text = std::strerror(code);
  return error;
}

void Fail(Error* error, int code) {
  if (error != nullptr) *error = ErrorOf(code);
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
              : S_ISDIR(st.st_mode) ? FileKind::kFolder
                                    : FileKind::kOther;
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return info;
}

}  // namespace

std::optional<FileInfo> Stat(const std::filesystem::path& path, Error* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail(error, errno);
    return std::nullopt;
  }
  return InfoOf(st);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// ---- File ----

File File::OpenPath(const std::filesystem::path& path, Open how, Error* error) {
  int flags = O_CLOEXEC;
  switch (how) {
    case Open::kRead:
      flags |= O_RDONLY;
      break;
    case Open::kReadNoWait:
      flags |= O_RDONLY | O_NOCTTY | O_NONBLOCK;
      break;
    case Open::kWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Open::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK;
      break;
  }
  const mode_t mode = how == Open::kAppend ? 0640 : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail(error, errno);
    return File();
  }
  return File(fd, true);
}

File File::OpenTemporary(const std::filesystem::path& folder, Error* error) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return File(fd, true);
  // A file system without unnamed files: a named one, its name removed at
  // once.
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    Fail(error, errno);
    return File();
  }
  std::string name = (folder / "zorvane-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail(error, errno);
    return File();
  }
  ::unlink(name.c_str());
  return File(fd, true);
}

File File::Borrow(Standard which) {
  switch (which) {
    case Standard::kInput:
      return File(STDIN_FILENO, false);
    case Standard::kOutput:
      return File(STDOUT_FILENO, false);
    case Standard::kError:
      break;
  }
  return File(STDERR_FILENO, false);
}

File File::Borrow(NativeHandle handle) { return File(handle, false); }

File File::Adopt(NativeHandle handle) { return File(handle, true); }

void File::Close() {
  if (handle_ != kClosed && owned_) ::close(handle_);
  handle_ = kClosed;
}

bool File::Read(char* buffer, std::size_t capacity, std::size_t* got, Error* error) {
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(error, errno);
      return false;
    }
    *got = static_cast<std::size_t>(n);
    return true;
  }
}

bool File::Write(std::string_view data, Error* error, std::size_t* written) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(handle_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error != nullptr) {
        if (n < 0) {
          *error = ErrorOf(errno);
        } else {
          *error = Error{Error::Kind::kOther, "nothing could be written"};
        }
      }
      if (written != nullptr) *written = done;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return true;
}

std::optional<FileInfo> File::Info(Error* error) const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    Fail(error, errno);
    return std::nullopt;
  }
  return InfoOf(st);
}

std::optional<std::uint64_t> File::Position() const {
  const off_t at = ::lseek(handle_, 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

bool File::Seek(std::uint64_t position) {
  return ::lseek(handle_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool File::Truncate(std::uint64_t size) {
  return ::ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

bool File::Sync(Error* error) {
  if (::fsync(handle_) == 0) return true;
  Fail(error, errno);
  return false;
}

void File::AdviseSequential() { (void)::posix_fadvise(handle_, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool File::IsTerminal() const { return ::isatty(handle_) == 1; }

// ---- MappedFile ----

std::unique_ptr<MappedFile> MappedFile::Map(const std::filesystem::path& path, Error* error) {
  File file = File::OpenPath(path, File::Open::kReadNoWait, error);
  if (!file.is_open()) return nullptr;
  const std::optional<FileInfo> info = file.Info(error);
  if (!info) return nullptr;
  if (info->kind != FileKind::kRegular) {
    Fail(error, info->kind == FileKind::kFolder ? EISDIR : ENODEV);
    return nullptr;
  }
  // mmap refuses a length of zero; an empty file has no bytes to map.
  if (info->size == 0) return std::unique_ptr<MappedFile>(new MappedFile(nullptr, 0));
  const auto size = static_cast<std::size_t>(info->size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.native_handle(), 0);
  if (data == MAP_FAILED) {
    Fail(error, errno);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

// ---- Pages ----

void* MapPages(std::size_t length) {
  void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapPages(void* pages, std::size_t length) {
  if (pages != nullptr) ::munmap(pages, length);
}

void AdviseHugePages(void* pages, std::size_t length) {
  (void)::madvise(pages, length, MADV_HUGEPAGE);
}

// ---- Folders ----

void ReturnFreeMemory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

bool SyncFolder(const std::filesystem::path& folder, Error* error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, errno);
    return false;
  }
  File file = File::Adopt(fd);
  return file.Sync(error);
}

// ---- PendingFile ----

namespace {

// The signal handler may only unlink and re-raise, so the pending paths live
// in fixed buffers it can read without allocating. A slot's flag is set only
// after its path is complete. The tools write from one thread.
constexpr int kSlots = 4;
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
char g_paths[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_used[kSlots];

int Claim(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) g_used[slot] = 0;
}

void OnSignal(int signal_number) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) ::unlink(g_paths[i]);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string Describe(std::string_view what, const std::filesystem::path& path, int code) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(code);
}

// Removes the temporary files named prefix + six characters that no run
// holds any more. A run holds its file's flock from creation to its end, so
// one that is still writing keeps its file.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(entry.path().c_str());
    }
    ::close(fd);
  }
}

// Locks a new temporary file for this run. False, with the reason in *code,
// when another run's clean-up removed it before the lock was had (it held
// the lock while removing it), or the file could not be locked.
bool LockNew(const std::string& path, int* lock_fd, int* code) {
  *lock_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (*lock_fd >= 0 && ::flock(*lock_fd, LOCK_EX) == 0 && ::fstat(*lock_fd, &st) == 0 &&
      st.st_nlink > 0) {
    return true;
  }
  *code = *lock_fd < 0 || st.st_nlink > 0 ? errno : ENOENT;
  if (*lock_fd >= 0) ::close(*lock_fd);
  *lock_fd = -1;
  return false;
}

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::unique_ptr<PendingFile> PendingFile::Create(const std::filesystem::path& target,
                                                 std::string* error) {
  // Only a regular file is replaced: renaming over a device, a pipe or a link
  // would swap the thing itself for a file (as root, /dev/null too).
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    *error = target.string() + " exists and is not a regular file; not replacing it";
    return nullptr;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A hidden name that says what it will become.
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".tmp-";
  RemoveLeftovers(folder, prefix);
  // A signal between the file's creation and its claim would leave the file
  // behind: the handled signals wait until the handler knows it.
  sigset_t handled;
  sigset_t before;
  sigemptyset(&handled);
  for (int signal_number : kHandledSignals) sigaddset(&handled, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &handled, &before);
  struct Unblock {
    const sigset_t* mask;
    ~Unblock() { ::pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } unblock{&before};
  for (int attempt = 0;; ++attempt) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      *error = Describe("cannot create a temporary file in", folder, errno);
      return nullptr;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int lock_fd = -1;
    int code = 0;
    if (!LockNew(pattern, &lock_fd, &code)) {
      ::close(fd);
      ::unlink(pattern.c_str());
      if (attempt < 3) continue;
      *error = Describe("cannot lock a temporary file in", folder, code);
      return nullptr;
    }
    const int slot = Claim(pattern);
    return std::unique_ptr<PendingFile>(
        new PendingFile(target, pattern, File::Adopt(fd), File::Adopt(lock_fd), slot));
  }
}

PendingFile::~PendingFile() {
  CloseDescriptor();
  if (!committed_) ::unlink(path_.c_str());
  // Last: like file_, closed only once no other library has the file open.
  lock_.Close();
  Release(slot_);
}

bool PendingFile::Commit(std::string* error) {
  CloseDescriptor();
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = Describe("cannot reopen", path_, errno);
    return false;
  }
  const File reopened = File::Adopt(fd);
  // The new file takes the place of the old one in every respect a reader
  // may rely on: its permissions and its owner. Where the owner cannot be
  // kept, the old file stays rather than change hands.
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      *error = Describe("cannot give the new file the owner of", target_, errno) +
               " (run as that user, or as root)";
      return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      *error = Describe("cannot give the new file the permissions of", target_, errno);
      return false;
    }
  } else if (::fchmod(fd, DefaultMode()) != 0) {
    *error = Describe("cannot set the permissions of", path_, errno);
    return false;
  }
  if (::fsync(fd) != 0) {
    *error = Describe("cannot sync", path_, errno);
    return false;
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    *error = Describe("cannot replace", target_, errno);
    return false;
  }
  committed_ = true;
  Release(slot_);
  slot_ = -1;
  // The new file is in place; only its survival of a power cut is in doubt
  // when the folder cannot be synced, and the caller says so.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  Error failure;
  if (!SyncFolder(folder, &failure)) {
    warning_ = "cannot sync the folder " + folder.string() + ": " + failure.text;
  }
  return true;
}

void RemovePendingFilesOnSignals() {
  for (int signal_number : kHandledSignals) {
    std::signal(signal_number, OnSignal);
  }
}

// ---- The process ----

void IgnoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::uint64_t> RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Arguments and a terminal are the bytes the user gave and sees: UTF-8 in
// every locale this program supports.
void Utf8Arguments(int* /*argc*/, char*** /*argv*/) {}
void Utf8Console() {}
void RestoreConsole() {}
LineErase StandardErrorLineErase() { return LineErase::kEscape; }

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return ".";
  return exe.parent_path();
}

std::filesystem::path CodeFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&CodeFolder), &info) == 0 || info.dli_fname == nullptr) {
    return ".";
  }
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
  if (error || !file.has_parent_path()) return ".";
  return file.parent_path();
}

Library OpenLibrary(const std::filesystem::path& path) {
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(Library library, const std::string& name) {
  if (library == nullptr) return nullptr;
  return ::dlsym(library, name.c_str());
}

void CloseLibrary(Library library) {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace os
