// Loading the data, at the start and on every SIGHUP, on a thread of its
// own: opening and checking a database takes a while, and the threads that
// answer requests go on answering from the old data meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "serve/dataset.h"
#include "serve/logs.h"
#include "serve/metrics.h"

namespace serve {

class Reloader {
 public:
  // The slot, metrics and access log (may be null) must outlive the reloader.
  Reloader(std::string path, DataSlot* slot, Metrics* metrics, AccessLog* access_log);
  ~Reloader();
  Reloader(const Reloader&) = delete;
  Reloader& operator=(const Reloader&) = delete;

  // Loads the data now, on the calling thread (the start).
  void LoadNow();
  // Asks the thread to reopen the access log and load the data again;
  // requests that come while one is running make one more run.
  void Request();

 private:
  void Run();
  void Load(bool first);

  const std::string path_;
  DataSlot* const slot_;
  Metrics* const metrics_;
  AccessLog* const access_log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace serve
