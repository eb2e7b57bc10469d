// The OS layer on Windows: handles, file mappings, byte-range locks,
// MoveFileExW and console control handlers, LoadLibraryExW. Paths stay
// UTF-16 from std::filesystem::path to the W functions, so any name works
// whatever the ANSI code page; only the texts meant for people are UTF-8.
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "os/os.h"

namespace os {
namespace {

// Every open lets others read, write, delete and rename the file meanwhile,
// as POSIX does: a reader must never stop zorvane-db from replacing it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile count in DWORDs.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

std::string Utf8Of(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return out;
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

// The system's words for a code, in English whatever the language of the
// installation, as the rest of the programs' messages are; shaped as
// strerror's are, since every message is built around those: one line and
// no full stop. Empty when the system has none.
std::string SystemText(DWORD code) {
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  std::string text;
  for (const DWORD language :
       {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(kFlags, nullptr, code, language,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length != 0) text = Utf8Of({buffer, length});
    LocalFree(buffer);
    if (length != 0) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

Error ErrorOf(DWORD code) {
  Error error;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:  // a file where a folder should be
      error.kind = Error::Kind::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      error.kind = Error::Kind::kDenied;
      break;
    default:
      error.kind = Error::Kind::kOther;
  }
  error.text = SystemText(code);
  if (error.text.empty()) error.text = "system error " + std::to_string(code);
  return error;
}

// Windows refuses a folder as "access denied", which would send a reader
// looking for permissions; the C library's words say what it is.
Error FolderError() { return Error{Error::Kind::kIsFolder, std::strerror(EISDIR)}; }

void Fail(Error* error, DWORD code) {
  if (error != nullptr) *error = ErrorOf(code);
}

void FailLast(Error* error) { Fail(error, GetLastError()); }

bool IsFolderPath(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFolderHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// CreateFileW's failure is INVALID_HANDLE_VALUE, a File's is null.
HANDLE OpenHandle(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags) {
  HANDLE handle =
      CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// A handle to look at what a path names, links followed: no access asked
// for, so that no open of anyone else's stands in the way; a folder too.
HANDLE OpenToLookAt(const std::filesystem::path& path) {
  return OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

bool IsDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

std::optional<FileInfo> Stat(const std::filesystem::path& path, Error* error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    FileInfo info;
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool device = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    info.kind = folder ? FileKind::kFolder : device ? FileKind::kOther : FileKind::kRegular;
    if (info.kind == FileKind::kRegular) {
      info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return info;
  }
  // A link, which stat follows and the attributes do not, or a name the
  // attributes cannot describe (a device): what opening it reaches.
  const File file = File::Adopt(OpenToLookAt(path));
  if (!file.is_open()) {
    FailLast(error);
    return std::nullopt;
  }
  return file.Info(error);
}

namespace {

// What tells a file from every other: its volume and its number there. The
// 128-bit number where the system has it (ReFS needs all of it), the 64-bit
// one elsewhere.
struct FileIdentity {
  std::uint64_t volume = 0;
  unsigned char id[16] = {};
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
#if _WIN32_WINNT >= 0x0602
  FILE_ID_INFO full;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) {
    identity->volume = full.VolumeSerialNumber;
    static_assert(sizeof identity->id == sizeof full.FileId);
    std::memcpy(identity->id, &full.FileId, sizeof identity->id);
    return true;
  }
#endif
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity->volume = information.dwVolumeSerialNumber;
  const std::uint64_t index =
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  std::memcpy(identity->id, &index, sizeof index);
  return true;
}

// A device (NUL, CON) has no number; its full name is "\\.\NUL" however it
// was written.
std::wstring DeviceName(const std::filesystem::path& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, name.data(), nullptr);
  name.resize(length < size ? length : 0);
  return name;
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const File first = File::Adopt(OpenToLookAt(a));
  const File second = File::Adopt(OpenToLookAt(b));
  if (!first.is_open() || !second.is_open()) return false;
  FileIdentity one;
  FileIdentity other;
  if (IdentityOf(first.native_handle(), &one) && IdentityOf(second.native_handle(), &other)) {
    return one == other;
  }
  if (IsDiskFile(first.native_handle()) || IsDiskFile(second.native_handle())) return false;
  const std::wstring name = DeviceName(a);
  const std::wstring other_name = DeviceName(b);
  return !name.empty() &&
         CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), other_name.c_str(),
                              static_cast<int>(other_name.size()), TRUE) == CSTR_EQUAL;
}

// ---- File ----

File File::OpenPath(const std::filesystem::path& path, Open how, Error* error) {
  // Handles are never inherited (no security attributes say so), as
  // O_CLOEXEC has it. FILE_READ_ATTRIBUTES lets Info() look at a file opened
  // for writing. Opening never waits on Windows: a pipe without a free
  // instance fails at once.
  DWORD access = 0;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (how) {
    case Open::kRead:
    case Open::kReadNoWait:
      access = GENERIC_READ;
      // A folder opens for reading as it does on POSIX, for the caller's
      // Info() to tell it apart.
      flags |= FILE_FLAG_BACKUP_SEMANTICS;
      break;
    case Open::kWrite:
      access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
      disposition = CREATE_ALWAYS;
      break;
    case Open::kAppend:
      // Without FILE_WRITE_DATA every write goes to the end of the file.
      // What others may read of a new log comes from the folder's ACL.
      access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  HANDLE handle = OpenHandle(path, access, disposition, flags);
  if (handle == nullptr) {
    const DWORD code = GetLastError();
    if (error != nullptr) {
      *error = code == ERROR_ACCESS_DENIED && IsFolderPath(path) ? FolderError() : ErrorOf(code);
    }
    return File();
  }
  return File(handle, true);
}

File File::OpenTemporary(const std::filesystem::path& folder, Error* error) {
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), L"zrv", 0, name) == 0) {
    FailLast(error);
    return File();
  }
  // Shared with no one, and deleted with its last handle.
  HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FailLast(error);
    DeleteFileW(name);
    return File();
  }
  return File(handle, true);
}

File File::Borrow(Standard which) {
  DWORD id = STD_ERROR_HANDLE;
  switch (which) {
    case Standard::kInput:
      id = STD_INPUT_HANDLE;
      break;
    case Standard::kOutput:
      id = STD_OUTPUT_HANDLE;
      break;
    case Standard::kError:
      break;
  }
  return Borrow(GetStdHandle(id));
}

// A program started without a console has no standard handles: null, or
// INVALID_HANDLE_VALUE from a failed call, both a closed File here.
File File::Borrow(NativeHandle handle) {
  return File(handle == INVALID_HANDLE_VALUE ? kClosed : handle, false);
}

File File::Adopt(NativeHandle handle) {
  return File(handle == INVALID_HANDLE_VALUE ? kClosed : handle, true);
}

void File::Close() {
  if (handle_ != kClosed && owned_) CloseHandle(handle_);
  handle_ = kClosed;
}

bool File::Read(char* buffer, std::size_t capacity, std::size_t* got, Error* error) {
  DWORD n = 0;
  if (ReadFile(handle_, buffer, static_cast<DWORD>(std::min(capacity, kMaxTransfer)), &n,
               nullptr)) {
    *got = n;
    return true;
  }
  const DWORD code = GetLastError();
  // A pipe whose writer is gone has come to its end, as read() tells it.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
    *got = 0;
    return true;
  }
  if (error != nullptr) *error = IsFolderHandle(handle_) ? FolderError() : ErrorOf(code);
  return false;
}

bool File::Write(std::string_view data, Error* error, std::size_t* written) {
  // Bytes go out as they are, to a console too: the programs set its code
  // page to UTF-8. Older consoles refuse long writes, and show a character
  // cut between two writes as garbage, so a console gets pieces that end
  // where a character ends.
  constexpr std::size_t kConsolePiece = 16384;
  const bool console = data.size() > kConsolePiece && IsTerminal();
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t piece = std::min(data.size() - done, console ? kConsolePiece : kMaxTransfer);
    if (console && done + piece < data.size()) {
      std::size_t cut = piece;
      while (cut > piece - 3 && (static_cast<unsigned char>(data[done + cut]) & 0xC0) == 0x80) {
        --cut;
      }
      piece = cut;
    }
    DWORD n = 0;
    const bool ok = WriteFile(handle_, data.data() + done, static_cast<DWORD>(piece), &n, nullptr);
    if (!ok || n == 0) {
      const DWORD code = GetLastError();
      if (error != nullptr) {
        *error = ok ? Error{Error::Kind::kOther, "nothing could be written"} : ErrorOf(code);
      }
      if (written != nullptr) *written = done;
      return false;
    }
    done += n;
  }
  if (written != nullptr) *written = done;
  return true;
}

std::optional<FileInfo> File::Info(Error* error) const {
  const DWORD type = GetFileType(handle_);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    FailLast(error);
    return std::nullopt;
  }
  if (type != FILE_TYPE_DISK) return FileInfo{};  // a pipe, a console, a device
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle_, &information)) {
    FailLast(error);
    return std::nullopt;
  }
  FileInfo info;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = FileKind::kFolder;
  } else {
    info.kind = FileKind::kRegular;
    info.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  }
  return info;
}

// What SetFilePointerEx does on a pipe or a console is left undefined, and
// may look like success: only a file on a disk has a position.
std::optional<std::uint64_t> File::Position() const {
  if (!IsDiskFile(handle_)) return std::nullopt;
  LARGE_INTEGER at;
  if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

bool File::Seek(std::uint64_t position) {
  if (!IsDiskFile(handle_) || position > std::uint64_t{INT64_MAX}) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
}

// SetEndOfFile cuts where the file's position is; the position is put back
// after, as ftruncate leaves it alone.
bool File::Truncate(std::uint64_t size) {
  const std::optional<std::uint64_t> before = Position();
  if (!before || !Seek(size)) return false;
  const bool cut = SetEndOfFile(handle_);
  return Seek(*before) && cut;
}

bool File::Sync(Error* error) {
  // FlushFileBuffers on a pipe waits until the other end has read it all;
  // fsync refuses a pipe at once, and so does this.
  if (!IsDiskFile(handle_)) {
    Fail(error, ERROR_INVALID_FUNCTION);
    return false;
  }
  if (FlushFileBuffers(handle_)) return true;
  FailLast(error);
  return false;
}

// The hint is given when a file is opened (FILE_FLAG_SEQUENTIAL_SCAN), not
// after; the cache still reads ahead once it sees reads follow each other.
void File::AdviseSequential() {}

// A console, not any character device: NUL is one of those too.
bool File::IsTerminal() const {
  DWORD mode;
  return GetFileType(handle_) == FILE_TYPE_CHAR && GetConsoleMode(handle_, &mode);
}

// ---- MappedFile ----

std::unique_ptr<MappedFile> MappedFile::Map(const std::filesystem::path& path, Error* error) {
  File file = File::OpenPath(path, File::Open::kReadNoWait, error);
  if (!file.is_open()) return nullptr;
  const std::optional<FileInfo> info = file.Info(error);
  if (!info) return nullptr;
  if (info->kind != FileKind::kRegular) {
    if (error != nullptr) {
      *error = info->kind == FileKind::kFolder ? FolderError() : ErrorOf(ERROR_NOT_SUPPORTED);
    }
    return nullptr;
  }
  // CreateFileMappingW refuses an empty file; it has no bytes to map.
  if (info->size == 0) return std::unique_ptr<MappedFile>(new MappedFile(nullptr, 0));
  const auto size = static_cast<std::size_t>(info->size);
  HANDLE mapping = CreateFileMappingW(file.native_handle(), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    FailLast(error);
    return nullptr;
  }
  // The view keeps the mapping, and the mapping the file, for as long as it
  // lasts.
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  const DWORD code = GetLastError();
  CloseHandle(mapping);
  if (data == nullptr) {
    Fail(error, code);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

// ---- Pages ----

void* MapPages(std::size_t length) {
  return VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void UnmapPages(void* pages, std::size_t /*length*/) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

// Large pages need a privilege that ordinary accounts lack, and must be asked
// for when the memory is reserved: the hint is not given.
void AdviseHugePages(void* /*pages*/, std::size_t /*length*/) {}

// ---- Folders ----

// The C library's heap hands back what it can; what the system's own heaps
// free they decommit by themselves.
void ReturnFreeMemory() { (void)_heapmin(); }

// Windows has no dependable way to flush a folder's entries on their own.
// The rename that has to survive is written through by PendingFile::Commit
// itself (MOVEFILE_WRITE_THROUGH), so all that is left is to say whether
// the folder is there.
bool SyncFolder(const std::filesystem::path& folder, Error* error) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    FailLast(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    Fail(error, ERROR_DIRECTORY);
    return false;
  }
  return true;
}

// ---- PendingFile ----

namespace {

// The console's handler runs on a thread of its own and may only delete and
// end the process, so the pending paths live in fixed buffers it can read
// without allocating. The lock keeps it from running between a file's
// creation and its claim, and from reading a slot half written; the handler
// takes it and never gives it back.
constexpr int kSlots = 4;
constexpr std::size_t kLongestPath = 32768;  // in UTF-16 units, the end included
wchar_t g_paths[kSlots][kLongestPath];
bool g_used[kSlots];
SRWLOCK g_lock = SRWLOCK_INIT;

// The caller holds g_lock.
int Claim(const std::wstring& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_paths[i], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    g_used[i] = true;
    return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  AcquireSRWLockExclusive(&g_lock);
  g_used[slot] = false;
  ReleaseSRWLockExclusive(&g_lock);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  AcquireSRWLockExclusive(&g_lock);
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) DeleteFileW(g_paths[i]);
  }
  RestoreConsole();
  // The status the console's own handler ends a process with on Ctrl+C.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::string Describe(std::string_view what, const std::filesystem::path& path, DWORD code) {
  return std::string(what) + " " + Utf8FromPath(path) + ": " + ErrorOf(code).text;
}

// A run holds an exclusive lock on one byte of its temporary file from its
// creation to its end; the system drops it with the process, which marks a
// file as left over. The byte lies far past any data, since Windows locks
// keep others from reading and writing what they cover, and SQLite, which
// may write the file, locks bytes of its own from 1 GiB on.
constexpr std::uint64_t kRunLockByte = std::uint64_t{1} << 62;

bool LockRun(HANDLE handle, bool wait) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kRunLockByte);
  at.OffsetHigh = static_cast<DWORD>(kRunLockByte >> 32);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(handle, flags, 0, 1, 0, &at);
}

// Removes the temporary files named prefix + six characters that no run
// holds any more. The file is deleted through the handle that holds its
// lock, so only the file that was found free goes.
void RemoveLeftovers(const std::filesystem::path& folder, const std::wstring& prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::wstring name = entry.path().filename().wstring();
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
    // Not through a link: only a file this scheme made is removed.
    const File file = File::Adopt(OpenHandle(entry.path(), GENERIC_READ | DELETE, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.is_open()) continue;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file.native_handle(), &information) &&
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        LockRun(file.native_handle(), false)) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(file.native_handle(), FileDispositionInfo, &disposition,
                                 sizeof disposition);
    }
  }
}

// Locks a new temporary file for this run. False, with the reason in *code,
// when another run's clean-up removed it before the lock was had (it held
// the lock while removing it), or the file could not be locked.
bool LockNew(const std::filesystem::path& path, HANDLE* lock, DWORD* code) {
  *lock = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (*lock == nullptr) {
    *code = GetLastError();
    return false;
  }
  FILE_STANDARD_INFO standard{};
  if (LockRun(*lock, true) &&
      GetFileInformationByHandleEx(*lock, FileStandardInfo, &standard, sizeof standard) &&
      !standard.DeletePending) {
    return true;
  }
  *code = standard.DeletePending ? ERROR_FILE_NOT_FOUND : GetLastError();
  CloseHandle(*lock);
  *lock = nullptr;
  return false;
}

// Six characters from the same set as mkstemp's. Taken names are tried
// again, so they need to differ more than they need to be unguessable.
std::wstring SixCharacters() {
  static constexpr wchar_t kLetters[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^
                    (std::uint64_t{GetCurrentProcessId()} << 32) ^ (++counter * 0x9E3779B97F4A7C15);
  // splitmix64's finish, so that neighbouring clocks give unlike names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
  x ^= x >> 31;
  std::wstring six;
  for (int i = 0; i < 6; ++i) {
    six += kLetters[x % 62];
    x /= 62;
  }
  return six;
}

// Renames through a handle with POSIX semantics (Windows 10 1607 and
// later, on NTFS): the target goes even when others have it open with
// FILE_SHARE_DELETE, which MoveFileExW refuses as "access denied" while a
// single reader has the old database open. Elsewhere (an older Windows,
// FAT, Wine) the call is refused and nothing changes.
bool RenameOverOpenTarget(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Older headers leave these out; the values are the system's.
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  // Written through and flushed after, so that the rename is on the disk
  // when this returns, as MOVEFILE_WRITE_THROUGH has it.
  const File file =
      File::Adopt(OpenHandle(from, DELETE | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH));
  if (!file.is_open()) return false;
  // A full path: the name is taken as a path, and a bare one would be looked
  // for in the current folder.
  std::error_code error;
  const std::wstring name = std::filesystem::absolute(to, error).wstring();
  if (error) return false;
  const std::size_t size =
      offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
  std::unique_ptr<std::uint64_t[]> buffer(new std::uint64_t[(size + 7) / 8]());
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
  // The flags, a DWORD, take the place of the BOOLEAN ReplaceIfExists, which
  // is all that older headers have.
  const DWORD flags = kReplaceIfExists | kPosixSemantics;
  std::memcpy(buffer.get(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  if (!SetFileInformationByHandle(file.native_handle(), kFileRenameInfoEx, info,
                                  static_cast<DWORD>(size))) {
    return false;
  }
  (void)FlushFileBuffers(file.native_handle());
  return true;
}

// MoveFileExW, tried again for about a second while the answer is "access
// denied" or "sharing violation": an antivirus scanning the new file, or a
// reader that opened the old one without FILE_SHARE_DELETE, holds it for a
// moment. False with the last failure's code in *code.
bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, DWORD* code) {
  constexpr int kAttempts = 10;
  constexpr DWORD kPauseMs = 100;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    *code = GetLastError();
    if (*code == ERROR_ACCESS_DENIED && RenameOverOpenTarget(from, to)) return true;
    if ((*code != ERROR_ACCESS_DENIED && *code != ERROR_SHARING_VIOLATION) ||
        attempt == kAttempts) {
      return false;
    }
    Sleep(kPauseMs);
  }
}

}  // namespace

std::unique_ptr<PendingFile> PendingFile::Create(const std::filesystem::path& target,
                                                 std::string* error) {
  // Only a regular file is replaced: renaming over a link would swap the
  // link itself for a file, and a folder or a device cannot be.
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    *error = Utf8FromPath(target) + " exists and is not a regular file; not replacing it";
    return nullptr;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A name that says what it will become, the same as on POSIX.
  std::wstring prefix = L".";
  prefix += target.filename().wstring();
  prefix += L".tmp-";
  RemoveLeftovers(folder, prefix);
  AcquireSRWLockExclusive(&g_lock);
  struct Unlock {
    ~Unlock() { ReleaseSRWLockExclusive(&g_lock); }
  } unlock;
  int lock_failures = 0;
  for (int attempt = 0;; ++attempt) {
    // Appended, not prefix + SixCharacters(): GCC 12 warns falsely about that
    // operator+'s copy.
    std::wstring name = prefix;
    name.append(SixCharacters());
    const std::filesystem::path path = folder / name;
    HANDLE handle =
        OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle == nullptr) {
      const DWORD code = GetLastError();
      if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      *error = Describe("cannot create a temporary file in", folder, code);
      return nullptr;
    }
    File file = File::Adopt(handle);
    HANDLE lock = nullptr;
    DWORD code = 0;
    if (!LockNew(path, &lock, &code)) {
      file.Close();
      DeleteFileW(path.c_str());
      if (++lock_failures <= 3) continue;
      *error = Describe("cannot lock a temporary file in", folder, code);
      return nullptr;
    }
    const int slot = Claim(path.wstring());
    return std::unique_ptr<PendingFile>(
        new PendingFile(target, path, std::move(file), File::Adopt(lock), slot));
  }
}

PendingFile::~PendingFile() {
  CloseDescriptor();
  // Every handle of ours shares deletion: the file goes when the last one,
  // the lock's, is closed.
  if (!committed_) DeleteFileW(path_.c_str());
  lock_.Close();
  Release(slot_);
}

bool PendingFile::Commit(std::string* error) {
  CloseDescriptor();
  // Reopened to be flushed: another library may have written it since our
  // handle was closed, and FlushFileBuffers wants a handle that may write.
  {
    const File reopened =
        File::Adopt(OpenHandle(path_, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!reopened.is_open()) {
      *error = Describe("cannot reopen", path_, GetLastError());
      return false;
    }
    if (!FlushFileBuffers(reopened.native_handle())) {
      *error = Describe("cannot sync", path_, GetLastError());
      return false;
    }
  }
  // No owner or permissions are copied: the new file takes the ACL the
  // folder hands down, as the old one did when it was made there.
  DWORD code = 0;
  if (!Replace(path_, target_, &code)) {
    *error = Describe("cannot replace", target_, code);
    return false;
  }
  committed_ = true;
  Release(slot_);
  slot_ = -1;
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  Error failure;
  if (!SyncFolder(folder, &failure)) {
    warning_ = "cannot sync the folder " + Utf8FromPath(folder) + ": " + failure.text;
  }
  return true;
}

// Ctrl+C, Ctrl+Break and the console window's closing stand for SIGINT,
// SIGQUIT and SIGHUP; a termination from outside (TerminateProcess) cannot
// be caught, and leaves its file to the next run.
void RemovePendingFilesOnSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// ---- The process ----

// Nothing to do: Windows has no SIGPIPE nor SIGXFSZ. A write to a pipe whose
// reader is gone fails with ERROR_NO_DATA or ERROR_BROKEN_PIPE, which the
// program reports.
void IgnoreBrokenPipes() {}

// Windows sets no limit on a process's handles, which files and sockets
// are; the one limit is the C library's, on its own streams and
// descriptors. msvcrt refuses more than 2048, and then there is no figure
// to give.
std::optional<std::uint64_t> RaiseOpenFileLimit() {
  const int limit = _setmaxstdio(8192);
  if (limit < 0) return std::nullopt;
  return static_cast<std::uint64_t>(limit);
}

namespace {

// The folder of a module's file (null: the program's). GetModuleFileNameW
// cuts a name that does not fit, and says so only by filling the buffer: it
// grows until the name fits.
std::filesystem::path FolderOfModule(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return ".";
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() >= kLongestPath) return ".";
    name.resize(name.size() * 2);
  }
  const std::filesystem::path file(name);
  if (!file.has_parent_path()) return ".";
  return file.parent_path();
}

}  // namespace

std::filesystem::path ProgramFolder() { return FolderOfModule(nullptr); }

std::filesystem::path CodeFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&CodeFolder), &module)) {
    return ".";
  }
  return FolderOfModule(module);
}

Library OpenLibrary(const std::filesystem::path& path) {
  std::filesystem::path native = path;
  native.make_preferred();
  // A path with a folder in it names that one file, as dlopen takes it:
  // LoadLibraryExW would look for a relative one along its search path,
  // the program's folder first. The library's own libraries are then
  // looked for beside it.
  DWORD flags = 0;
  if (native.has_parent_path()) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (!error) {
      native = std::move(absolute);
      flags = LOAD_WITH_ALTERED_SEARCH_PATH;
    }
  }
  // A library that cannot be loaded is a null result, never a dialog box.
  DWORD mode = 0;
  const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &mode);
  HMODULE library = LoadLibraryExW(native.c_str(), nullptr, flags);
  if (quiet) SetThreadErrorMode(mode, nullptr);
  return library;
}

void* FindSymbol(Library library, const std::string& name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
}

void CloseLibrary(Library library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace os
