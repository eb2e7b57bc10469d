// Running a program on POSIX: fork, the child's descriptors and limits, exec.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"

namespace zorvane_test {
namespace {

// Used as the user and group ids to switch to when running as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

}  // namespace

os::NativeHandle HandleOf(std::FILE* stream) { return fileno(stream); }

void SetEnvironment(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0) throw std::runtime_error("setenv " + name);
}

void UnsetEnvironment(const std::string& name) {
  if (unsetenv(name.c_str()) != 0) throw std::runtime_error("unsetenv " + name);
}

AsNobody::AsNobody() {
  if (geteuid() != 0) return;
  // The group is changed first, because once the effective user is no longer root, setegid would
  // be refused.
  if (setegid(kNogroup) != 0 || seteuid(kNobody) != 0) {
    throw std::runtime_error(std::string("seteuid: ") + std::strerror(errno));
  }
  switched_ = true;
}

AsNobody::~AsNobody() {
  // Restores the user before the group, the reverse of the constructor, because only a root
  // effective user may change the group back.
  if (switched_) {
    (void)seteuid(0);
    (void)setegid(0);
  }
}

Run RunProgram(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options) {
  // Standard input is a file in the temporary folder, written before fork so the child only has to
  // open it.
  TempDir dir;
  WriteText(dir / "stdin", options.stdin_text);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Opened before the user changes: the folder belongs to this user.
    const int in = open((dir / "stdin").c_str(), O_RDONLY);
    const int out = options.stdout_fd >= 0
                        ? options.stdout_fd
                        : open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Any failure in the child exits with 127 and never returns to the test's code; the parent
    // sees it only as that status.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    if (options.file_size_limit != 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Supplementary groups are dropped before setgid and setuid, and setuid comes last because
    // after it the process can no longer change its groups.
    if (options.as_nobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  // Retried on EINTR so that a signal during the wait does not lose the child's status.
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  Run run;
  // A program killed by signal 9 reports 137.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (options.stdout_fd < 0) run.out = ReadBytes(dir / "stdout");
  run.err = ReadBytes(dir / "stderr");
  return run;
}

}  // namespace zorvane_test
