/*
 * Writes the service's event lines to standard error and one access line per request to a log file
 * through a background thread. Write formats the line and appends it to a shared queue string
 * under the queue's mutex. WriteOut swaps that string out and writes it outside the lock, taking
 * up any file that Reopen handed over. The destructor asks the writer to drain and waits at most
 * kDrainWait for it.
 */
#include "serve/logs.h"

#include <cstdio>

#include "serve/replies.h"

namespace serve {
namespace {

void WriteAll(os::File& file, std::string_view text) { (void)file.Write(text, nullptr); }

// Only bytes from '!' to '~' other than quote and backslash pass unchanged, so a method or target
// cannot split the line or close its quoted field. For example, a space becomes \x20 and a newline
// \x0a.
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

// A regular file, opened without waiting: a FIFO that nobody reads would
// block the open, and one that is read slowly every write.
os::File OpenForAppend(const std::string& path, std::string* error) {
  const std::string refusal = "cannot open the access log " + path + ": ";
  os::Error why;
  // A failed look, as for a file not yet there, leaves before empty, so the open goes ahead and
  // creates the file.
  const std::optional<os::FileInfo> before = os::Stat(path, &why);
  if (before && before->kind != os::FileKind::kRegular) {
    *error = refusal + "not a regular file";
    return os::File();
  }
  os::File file = os::File::OpenPath(path, os::File::Open::kAppend, &why);
  if (!file.is_open()) {
    *error = refusal + why.text;
    return file;
  }
  // What was opened, which may have been swapped in since the look above.
  const std::optional<os::FileInfo> opened = file.Info(&why);
  if (!opened || opened->kind != os::FileKind::kRegular) {
    *error = refusal + (opened ? "not a regular file" : why.text);
    return os::File();
  }
  return file;
}

}  // namespace

void LogEvent(std::string_view text) {
  std::string line = "zorvane-serve: ";
  line += text;
  line += '\n';
  os::File error_output = os::File::Borrow(os::File::Standard::kError);
  WriteAll(error_output, line);
}

std::string AccessLine(const AccessEntry& entry) {
  std::string line = UtcText(entry.when);
  line += ' ';
  line += entry.remote;
  line += " \"";
  AppendEscaped(entry.method, &line);
  line += ' ';
  // The target is cut to 2048 bytes before escaping, and escaping can make it up to four times
  // longer.
  AppendEscaped(entry.target.substr(0, 2048), &line);
  // A request that ended before any answer went out has no status: "-".
  char status[16] = "-";
  if (entry.status != 0) std::snprintf(status, sizeof status, "%u", entry.status);
  char rest[128];
  // The version is given as 10 or 11, so 11 prints as HTTP/1.1. The seconds keep six decimals.
  std::snprintf(rest, sizeof rest, " HTTP/%u.%u\" %s %llu %.6f %llu\n", entry.version / 10,
                entry.version % 10, status, static_cast<unsigned long long>(entry.bytes),
                entry.seconds, static_cast<unsigned long long>(entry.numbers));
  line += rest;
  // The word goes before the final newline so the line still ends with it.
  if (entry.aborted) line.insert(line.size() - 1, " aborted");
  return line;
}

std::unique_ptr<AccessLog> AccessLog::Open(const std::string& path, Metrics* metrics,
                                           std::string* error, std::size_t max_queued) {
  os::File file = OpenForAppend(path, error);
  if (!file.is_open()) return nullptr;
  return std::unique_ptr<AccessLog>(new AccessLog(path, metrics, max_queued, std::move(file)));
}

AccessLog::AccessLog(std::string path, Metrics* metrics, std::size_t max_queued, os::File file)
    : path_(std::move(path)),
      metrics_(metrics),
      max_queued_(max_queued),
      queue_(std::make_shared<Queue>()) {
  writer_ = std::thread(&AccessLog::WriteOut, queue_, std::move(file));
}

AccessLog::~AccessLog() {
  std::unique_lock<std::mutex> lock(queue_->mutex);
  queue_->stopping = true;
  queue_->wake.notify_one();
  // The wait is true only if the writer set done within kDrainWait, that is, after it wrote every
  // queued line.
  if (queue_->finished.wait_for(lock, kDrainWait, [this] { return queue_->done; })) {
    lock.unlock();
    writer_.join();
    return;
  }
  // A write that does not return (a file system that hangs) must not keep
  // the service from stopping; the thread keeps the queue alive.
  lock.unlock();
  writer_.detach();
  LogEvent("the access log could not be written within " + std::to_string(kDrainWait.count()) +
           " s at the stop; its last lines are lost");
}

// The queue is shared, not owned, so a detached writer keeps it alive after the AccessLog is
// destroyed.
void AccessLog::WriteOut(const std::shared_ptr<Queue>& queue, os::File file) {
  std::string lines;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      queue->wake.wait(lock,
                       [&] { return !queue->lines.empty() || queue->reopened || queue->stopping; });
      if (queue->reopened) {
        file = std::move(*queue->reopened);
        queue->reopened.reset();
      }
      lines.clear();
      lines.swap(queue->lines);
      // A stop ends the thread only once the queue is empty, so lines queued before the stop are
      // still written.
      if (lines.empty() && queue->stopping) {
        queue->done = true;
        queue->finished.notify_all();
        return;
      }
    }
    // A log that cannot be written must not stop the service: a failed
    // write is dropped.
    WriteAll(file, lines);
  }
}

bool AccessLog::Reopen(std::string* error) {
  os::File file = OpenForAppend(path_, error);
  if (!file.is_open()) return false;
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->reopened = std::move(file);
  queue_->wake.notify_one();
  return true;
}

void AccessLog::Write(const AccessEntry& entry) {
  const std::string line = AccessLine(entry);
  {
    const std::lock_guard<std::mutex> lock(queue_->mutex);
    // The bound is on queued bytes, not lines, and a line that would pass max_queued is dropped
    // whole and counted.
    if (queue_->lines.size() + line.size() <= max_queued_) {
      const bool was_empty = queue_->lines.empty();
      queue_->lines += line;
      // Only the change from empty wakes the writer, because the writer empties the queue under
      // the lock each time it takes lines. A non-empty queue therefore already has a wake pending.
      if (was_empty) queue_->wake.notify_one();
      return;
    }
  }
  metrics_->CountLogLineDropped();
}

}  // namespace serve
