// The service's two logs: events on standard error, one line each
// ("zorvane-serve: ..."; journald adds the time), and the access log, one
// line per request, in a file that SIGHUP opens again (for logrotate, which
// renames the file and then reloads the service).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "os/os.h"
#include "serve/metrics.h"

namespace serve {

// Writes "zorvane-serve: TEXT\n" to standard error in one write, so that
// lines from several threads never mix.
void LogEvent(std::string_view text);

struct AccessEntry {
  std::chrono::system_clock::time_point when;  // the answer's end
  std::string_view remote;                     // address:port
  std::string_view method;                     // "-" when the request could not be read
  std::string_view target;
  unsigned version = 11;    // HTTP/1.1
  unsigned status = 0;      // as it went out on the wire; 0 when none did
  std::uint64_t bytes = 0;  // of the answer's body
  double seconds = 0;
  std::uint64_t numbers = 0;  // looked up, and their records sent
  bool aborted = false;       // the answer was cut, or none could be given
};

// 2025-02-01T08:30:00.123Z 127.0.0.1:5000 "GET /healthz HTTP/1.1" 200 19 0.000041 0
// with "-" for the status when no answer went out, and " aborted" after a
// request whose answer was cut or never came. The method and target come
// from the client: bytes outside printable ASCII, quotes and backslashes
// are written as \xHH, and the target is cut to 2048 bytes, so a line is
// always one line.
std::string AccessLine(const AccessEntry& entry);

// The access log. Lines go to a bounded queue that a thread of the log's
// own writes out: a slow disk never holds up an answer, and when the queue
// is full a line is dropped and counted (zorvane_log_lines_dropped_total)
// rather than waited for. Only a regular file is taken: a FIFO or a device
// could block the writer, or an open, for ever.
class AccessLog {
 public:
  // The lines waiting to be written, at most.
  static constexpr std::size_t kMaxQueued = std::size_t{1} << 20;
  // How long the stop waits for the queued lines to be written.
  static constexpr std::chrono::seconds kDrainWait{1};

  // Opens (creates, appends to) the file; null with a reason on failure.
  // The metrics must outlive the log. (Tests give a smaller queue.)
  static std::unique_ptr<AccessLog> Open(const std::string& path, Metrics* metrics,
                                         std::string* error, std::size_t max_queued = kMaxQueued);
  // Writes what is queued, waiting at most kDrainWait.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Opens the path again, for lines queued from now on; on failure keeps
  // writing to the file it had. Never waits for the writer.
  bool Reopen(std::string* error);
  void Write(const AccessEntry& entry);

 private:
  // What the writer thread shares: held by the thread too, so that a
  // writer stuck at the stop can be left behind without using freed memory.
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;      // lines, a new file or the stop
    std::condition_variable finished;  // the writer is done
    std::string lines;
    std::optional<os::File> reopened;
    bool stopping = false;
    bool done = false;
  };

  AccessLog(std::string path, Metrics* metrics, std::size_t max_queued, os::File file);
  static void WriteOut(const std::shared_ptr<Queue>& queue, os::File file);

  const std::string path_;
  Metrics* const metrics_;
  const std::size_t max_queued_;
  std::shared_ptr<Queue> queue_;
  std::thread writer_;
};

}  // namespace serve
