// The operating system, behind one small interface: files, read-only
// mappings, replacing a file in one step, folder syncs, signals, memory
// pages, libraries loaded at run time and the program's folder. Nothing
// above this layer includes a system header; os_posix.cpp fills it in, and
// another platform fills in the same declarations in a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The platform's own name for an open file (a descriptor here, a handle
// elsewhere), for the few callers that are handed one, such as tests.
#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// Why a call failed: the kind for callers that tell failures apart, and the
// system's own words ("No such file or directory") for messages.
struct Error {
  enum class Kind { kNone, kNotFound, kDenied, kIsFolder, kOther };
  Kind kind = Kind::kNone;
  std::string text;
};

enum class FileKind { kRegular, kFolder, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;  // meaningful for a regular file
};

// What the path names (links followed); nullopt with *error when nothing.
std::optional<FileInfo> Stat(const std::filesystem::path& path, Error* error);

// True when the two paths name the same existing file of any kind (a device
// or a pipe too).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// An open file, closed with its owner unless it was only borrowed. Every
// call retries what a signal interrupted.
class File {
 public:
  enum class Open {
    kRead,
    // Reading, without waiting in open for a FIFO's writer or a device: for
    // a caller that refuses anything but a regular file.
    kReadNoWait,
    // Created, or cut to nothing, for writing; new files get the default
    // permissions.
    kWrite,
    // Created when missing, every write going to its end, as logs are
    // written; a new file is readable by its group, not by others. Never
    // waits in open: a FIFO that nobody reads fails at once.
    kAppend,
  };
  enum class Standard { kInput, kOutput, kError };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // A closed File, with *error, on failure.
  static File OpenPath(const std::filesystem::path& path, Open how, Error* error);
  // A new file in folder, for reading and writing, that no one else can
  // open and that is gone when it is closed (or the process ends).
  static File OpenTemporary(const std::filesystem::path& folder, Error* error);
  // Standard input, output or error, not closed with the File.
  static File Borrow(Standard which);
  static File Borrow(NativeHandle handle);
  // Takes over a handle the caller opened: closed with the File.
  static File Adopt(NativeHandle handle);

  bool is_open() const { return handle_ != kClosed; }
  NativeHandle native_handle() const { return handle_; }
  void Close();

  // Reads at most `capacity` bytes at the file's position; *got is 0 at its
  // end.
  bool Read(char* buffer, std::size_t capacity, std::size_t* got, Error* error);
  // Writes all of data at the file's position. On failure *written (when
  // given) counts the bytes that went out before it.
  bool Write(std::string_view data, Error* error, std::size_t* written = nullptr);
  std::optional<FileInfo> Info(Error* error) const;
  // The position reads and writes go on from; nullopt where there is none
  // (a pipe, a terminal).
  std::optional<std::uint64_t> Position() const;
  bool Seek(std::uint64_t position);
  bool Truncate(std::uint64_t size);
  bool Sync(Error* error);
  // A hint that the file is read once from start to end.
  void AdviseSequential();
  bool IsTerminal() const;

 private:
#ifdef _WIN32
  static constexpr NativeHandle kClosed = nullptr;
#else
  static constexpr NativeHandle kClosed = -1;
#endif
  File(NativeHandle handle, bool owned) : handle_(handle), owned_(owned) {}

  NativeHandle handle_ = kClosed;
  bool owned_ = false;
};

// A regular file mapped for reading. An empty file maps to no bytes.
class MappedFile {
 public:
  static std::unique_ptr<MappedFile> Map(const std::filesystem::path& path, Error* error);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_;
  std::size_t size_;
};

// Fresh zeroed pages straight from the system; AdviseHugePages asks for
// them to be backed by huge pages, a hint the system may ignore.
void* MapPages(std::size_t length);
void UnmapPages(void* pages, std::size_t length);
void AdviseHugePages(void* pages, std::size_t length);

// Gives the system back the pages of memory that was freed: the C
// library's allocator otherwise keeps them, in each thread's arena, for
// allocations to come. Takes a while on a large heap: call it when idle.
void ReturnFreeMemory();

// Makes the folder's entries (a rename into it) survive a power cut.
bool SyncFolder(const std::filesystem::path& folder, Error* error);

// Replacing a file in one step: the new contents go to a temporary file in
// the target's folder, and only a complete, synced file is renamed over the
// target. Until then the old file stays as it was; a run that fails or is
// interrupted by a signal leaves no temporary file behind. One killed
// outright (a kill that cannot be caught, a power cut) cannot remove its
// own; the next run for the same target does.
class PendingFile {
 public:
  // Creates an empty temporary file beside `target` (same folder, so the
  // rename cannot cross file systems), after removing the temporary files
  // for `target` that killed runs left there.
  static std::unique_ptr<PendingFile> Create(const std::filesystem::path& target,
                                             std::string* error);
  ~PendingFile();  // removes the temporary file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes through the file's own descriptor.
  bool Write(std::string_view data, std::string* error);
  // Closes the descriptor, so that another library (SQLite) can own the file;
  // closing ours later could drop that library's locks.
  void CloseDescriptor();

  // Gives the file the target's owner and permissions (the default ones for
  // a new file), syncs it, renames it over the target and syncs the folder.
  // False, with the old file in place, when any step before the rename
  // fails. Once the new file is in place the result is true; a folder that
  // could not be synced then leaves a warning().
  bool Commit(std::string* error);
  const std::string& warning() const { return warning_; }

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path path, File file, File lock,
              int slot);

  std::filesystem::path target_;
  std::filesystem::path path_;
  File file_;
  // Holds an exclusive lock on the temporary file for the whole run; the
  // system drops it with the process, which marks a file as left over.
  File lock_;
  int slot_;  // in the signal handler's list of files to remove
  bool committed_ = false;
  std::string warning_;
};

// Has an interrupt, a termination or a hang-up (and a quit) remove every
// pending temporary file, then end the process as the signal would.
void RemovePendingFilesOnSignals();

// Raises the process's limit of open files to the most it may have, and
// returns the limit then in force; nullopt when there is none, or it cannot
// be read.
std::optional<std::uint64_t> RaiseOpenFileLimit();

// Has a write to a closed pipe or past the file-size limit fail with an
// error the program reports, rather than end the program.
void IgnoreBrokenPipes();

// The program's arguments in UTF-8, in place of main's. On Windows the C
// runtime gives them in the system's ANSI code page, which may not hold
// their characters, so they are read again from the wide command line; the
// new ones live as long as the process.
void Utf8Arguments(int* argc, char*** argv);

// Has a console that standard output or error is shown in take UTF-8 (on
// Windows its output code page; a terminal here already does), and read the
// erase-in-line escape sequence on standard error where it can. What goes to
// a file or a pipe is UTF-8 bytes either way. The console is shared with the
// shell that started the program: its code pages and mode are put back when
// the program exits, returning from main, through exit() or on Ctrl+C.
void Utf8Console();

// Puts the console back as Utf8Console found it, once; what is written after
// is read in the console's own code page. Exit does it by itself, after
// flushing standard output and error; a console event handler that ends the
// process at once calls it first.
void RestoreConsole();

// How a line redrawn in place on standard error is cleared past its new
// end: with the erase-in-line escape sequence, which a terminal reads, or
// with blanks, on a console that would print the sequence as text.
enum class LineErase { kEscape, kBlanks };
LineErase StandardErrorLineErase();

// A variable of the process's environment in UTF-8; nullopt when it is not
// set.
std::optional<std::string> EnvironmentVariable(const char* name);

// Paths and UTF-8 text: on Windows a path is UTF-16 and std::filesystem
// would read a narrow string in the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// The folder that holds the running program; "." when it cannot be told.
std::filesystem::path ProgramFolder();
// The folder of the file this code was loaded from: the program's, or a
// shared library's when it is linked into one; "." when it cannot be told.
std::filesystem::path CodeFolder();

// Libraries loaded at run time; null when it cannot be loaded or has no
// such entry. (Not LoadLibrary: <windows.h> makes that name a macro.)
using Library = void*;
Library OpenLibrary(const std::filesystem::path& path);
void* FindSymbol(Library library, const std::string& name);
void CloseLibrary(Library library);

}  // namespace os
