/*
 * Keeps the shared data slot filled, first on the caller's thread and then on a worker thread
 * whenever a reload is asked for. Request sets a flag under the mutex and wakes the thread, so
 * several requests that arrive before it wakes collapse into one run. Each run reopens the access
 * log before loading. A failed load leaves the slot's old data in place and logs the reason.
 */
#include "serve/reloader.h"

#include <utility>

namespace serve {
namespace {

std::string Describe(const Dataset& data) {
  return "data version " + std::string(data.database->data_version()) + ", " +
         std::to_string(data.database->row_count()) + " rows";
}

}  // namespace

Reloader::Reloader(std::string path, DataSlot* slot, Metrics* metrics, AccessLog* access_log)
    : path_(std::move(path)), slot_(slot), metrics_(metrics), access_log_(access_log) {
  // Started in the body, after every member is built, since Run reads the mutex and flags at once.
  thread_ = std::thread([this] { Run(); });
}

Reloader::~Reloader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Reloader::LoadNow() { Load(true); }

void Reloader::Request() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

void Reloader::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return requested_ || stopping_; });
      // A stop outranks a pending request, so a reload asked for at shutdown is dropped.
      if (stopping_) return;
      requested_ = false;
    }
    if (access_log_ != nullptr) {
      std::string error;
      if (!access_log_->Reopen(&error)) LogEvent(error + "; writing on to the file it had");
    }
    Load(false);
  }
}

void Reloader::Load(bool first) {
  std::string error;
  std::shared_ptr<const Dataset> data = LoadDataset(path_, &error);
  const std::shared_ptr<const Dataset> old = slot_->Get();
  if (!data) {
    // The first load is not a reload, so it is not counted either way.
    if (!first) metrics_->CountReload(false);
    LogEvent(std::string(first ? "no data: " : "reload refused: ") + error +
             (old ? "; still serving " + Describe(*old)
                  : "; answering 503 until a reload (SIGHUP) brings good data"));
    return;
  }
  std::string line =
      (first ? "data loaded: " : "reload: ") + Describe(*data) + " from " + data->database->path();
  if (old) line += " (was " + Describe(*old) + ")";
  // The answers are right, but come from the table: say why.
  if (!data->database->notice().empty()) line += "; " + data->database->notice();
  // Counted first: whoever sees the new data in force sees the count too.
  if (!first) metrics_->CountReload(true);
  slot_->Set(std::move(data));
  LogEvent(line);
}

}  // namespace serve
