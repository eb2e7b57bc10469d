#include "serve/logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "serve/replies.h"

namespace serve {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written must not stop the service
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AppendEscaped(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F && c != '"' && c != '\\') {
      *out += c;
    } else {
      *out += "\\x";
      *out += kHex[u >> 4];
      *out += kHex[u & 0xF];
    }
  }
}

int OpenForAppend(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) *error = "cannot open the access log " + path + ": " + std::strerror(errno);
  return fd;
}

}  // namespace

void LogEvent(std::string_view text) {
  std::string line = "zorvane-serve: ";
  line += text;
  line += '\n';
  WriteAll(STDERR_FILENO, line);
}

std::string AccessLine(const AccessEntry& entry) {
  std::string line = UtcText(entry.when);
  line += ' ';
  line += entry.remote;
  line += " \"";
  AppendEscaped(entry.method, &line);
  line += ' ';
  AppendEscaped(entry.target.substr(0, 2048), &line);
  char rest[128];
  std::snprintf(rest, sizeof rest, " HTTP/%u.%u\" %u %llu %.6f %llu\n", entry.version / 10,
                entry.version % 10, entry.status, static_cast<unsigned long long>(entry.bytes),
                entry.seconds, static_cast<unsigned long long>(entry.numbers));
  line += rest;
  return line;
}

std::unique_ptr<AccessLog> AccessLog::Open(const std::string& path, std::string* error) {
  const int fd = OpenForAppend(path, error);
  if (fd < 0) return nullptr;
  return std::unique_ptr<AccessLog>(new AccessLog(path, fd));
}

AccessLog::~AccessLog() { ::close(fd_); }

bool AccessLog::Reopen(std::string* error) {
  const int fd = OpenForAppend(path_, error);
  if (fd < 0) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  ::close(fd_);
  fd_ = fd;
  return true;
}

void AccessLog::Write(const AccessEntry& entry) {
  const std::string line = AccessLine(entry);
  const std::lock_guard<std::mutex> lock(mutex_);
  WriteAll(fd_, line);
}

}  // namespace serve
