// Running a program on Windows: CreateProcessW, with standard input, output
// and error on files of a temporary folder, and the arguments quoted as the
// C runtime splits a command line.
#include <windows.h>
// windows.h first: io.h's handle functions take its types.
#include <io.h>

#include <stdexcept>

#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"

namespace zorvane_test {
namespace {

// UTF-8 to the UTF-16 of the W functions.
std::wstring Wide(const std::string& utf8) { return os::PathFromUtf8(utf8).native(); }

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(*it == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted.push_back(*it);
  }
  quoted.push_back(L'"');
  return quoted;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE OpenInherited(const std::filesystem::path& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle =
      CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  return handle;
}

}  // namespace

os::NativeHandle HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Through the C runtime, whose copy of the environment getenv reads. On
// Windows an empty value removes the variable.
void SetEnvironment(const std::string& name, const std::string& value) {
  if (_wputenv_s(Wide(name).c_str(), Wide(value).c_str()) != 0) throw std::runtime_error(name);
}

void UnsetEnvironment(const std::string& name) {
  if (_wputenv_s(Wide(name).c_str(), L"") != 0) throw std::runtime_error(name);
}

// AsNobody switches nothing: Windows has no such user.
AsNobody::AsNobody() = default;
AsNobody::~AsNobody() = default;

Run RunProgram(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options) {
  TempDir dir;
  WriteText(dir / "stdin", options.stdin_text);
  std::filesystem::path executable(std::u8string(program.begin(), program.end()));
  if (!executable.has_extension()) executable += L".exe";

  Handle in(OpenInherited(dir / "stdin", false));
  Handle err(OpenInherited(dir / "stderr", true));
  HANDLE out_handle = nullptr;
  if (options.stdout_fd >= 0) {
    const auto given = reinterpret_cast<HANDLE>(_get_osfhandle(options.stdout_fd));
    if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &out_handle, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      throw std::runtime_error("cannot pass on the standard output");
    }
  } else {
    out_handle = OpenInherited(dir / "stdout", true);
  }
  Handle out(out_handle);

  std::wstring command = Quoted(executable.native());
  for (const std::string& a : args) command += L" " + Quoted(Wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + program);
  }
  Handle thread(process.hThread);
  Handle child(process.hProcess);
  // The test's own time-out bounds the wait.
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.get(), &code);

  Run run;
  run.status = static_cast<int>(code);
  if (options.stdout_fd < 0) run.out = ReadBytes(dir / "stdout");
  run.err = ReadBytes(dir / "stderr");
  return run;
}

}  // namespace zorvane_test
