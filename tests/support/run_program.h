// Files and programs for tests: whole files written and read back, and a
// built program run as a separate process with its output captured, also
// as an unprivileged user.
//
// Every function throws std::runtime_error when it cannot do its work, which
// a test reports as a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

namespace zorvane_test {

void WriteText(const std::filesystem::path& path, std::string_view text);
std::string ReadBytes(const std::filesystem::path& path);

// Whether files carry POSIX permission bits: not on Windows, where a file
// takes its folder's access rules.
#ifdef _WIN32
inline constexpr bool kFileModes = false;
#else
inline constexpr bool kFileModes = true;
#endif

// The system's handle of a C stream, for the OS layer's File::Borrow.
os::NativeHandle HandleOf(std::FILE* stream);

// Sets or removes a variable of this process's environment.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

struct Run {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_text{};  // what standard input holds (a file)
  int stdout_fd = -1;        // standard output, instead of capturing it
  // RLIMIT_FSIZE for the program, when not 0 (POSIX only).
  std::uint64_t file_size_limit = 0;
  // As the user and group "nobody" when this process runs as root, so that
  // file permissions apply to the program (POSIX only).
  bool as_nobody = false;
};

// While it lives, this process's effective user and group are "nobody" when
// it runs as root (file permissions then apply to it); otherwise nothing.
class AsNobody {
 public:
  AsNobody();
  ~AsNobody();
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool switched_ = false;
};

// Runs the program with the arguments and waits for it.
Run RunProgram(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options = {});

}  // namespace zorvane_test
