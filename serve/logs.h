// The service's two logs: events on standard error, one line each
// ("zorvane-serve: ..."; journald adds the time), and the access log, one
// line per request, in a file that SIGHUP opens again (for logrotate, which
// renames the file and then reloads the service).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "os/os.h"

namespace serve {

// Writes "zorvane-serve: TEXT\n" to standard error in one write, so that
// lines from several threads never mix.
void LogEvent(std::string_view text);

struct AccessEntry {
  std::chrono::system_clock::time_point when;  // the answer's end
  std::string_view remote;                     // address:port
  std::string_view method;                     // "-" when the request could not be read
  std::string_view target;
  unsigned version = 11;  // HTTP/1.1
  unsigned status = 0;
  std::uint64_t bytes = 0;  // of the answer's body
  double seconds = 0;
  std::uint64_t numbers = 0;  // looked up
};

// 2025-02-01T08:30:00.123Z 127.0.0.1:5000 "GET /healthz HTTP/1.1" 200 19 0.000041 0
// The method and target come from the client: bytes outside printable
// ASCII, quotes and backslashes are written as \xHH, and the target is cut
// to 2048 bytes, so a line is always one line.
std::string AccessLine(const AccessEntry& entry);

class AccessLog {
 public:
  // Opens (creates, appends to) the file; null with a reason on failure.
  static std::unique_ptr<AccessLog> Open(const std::string& path, std::string* error);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Opens the path again; on failure keeps writing to the file it had.
  bool Reopen(std::string* error);
  void Write(const AccessEntry& entry);

 private:
  AccessLog(std::string path, os::File file) : path_(std::move(path)), file_(std::move(file)) {}

  const std::string path_;
  std::mutex mutex_;
  os::File file_;
};

}  // namespace serve
