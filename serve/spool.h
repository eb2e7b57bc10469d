// Records that wait for a client that is not reading yet. Most HTTP
// clients (Python's http.client and urllib, browsers' fetch) send a whole
// body before they read any of the answer: an answer held back until the
// client reads would stop the body's reading too, and both sides would
// wait for each other. So what does not fit the connection's memory goes
// to a file without a name, read back in order as the client takes it,
// and gone with the connection (as a web server spools an answer that its
// client is slow to take). The service's spools share one disk budget.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/os.h"
#include "serve/metrics.h"
#include "serve/out_buffer.h"

namespace serve {

class Spool {
 public:
  Spool(std::filesystem::path folder, SpoolBudget* budget)
      : folder_(std::move(folder)), budget_(budget) {}
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Adds bytes at the end. False, with *error, when the budget has no room
  // for them or the file cannot be made or written.
  bool Append(std::string_view bytes, std::string* error);
  // Moves up to max bytes, from where the last Take stopped, to the end of
  // *out. False, with *error, when the file cannot be read.
  bool Take(std::size_t max, OutBuffer* out, std::string* error);

  // Appended and not yet taken.
  std::uint64_t pending() const { return written_ - taken_; }
  // Taken so far: where the next Take starts.
  std::uint64_t taken() const { return taken_; }
  // Appended so far.
  std::uint64_t written() const { return written_; }

 private:
  const std::filesystem::path folder_;
  SpoolBudget* const budget_;
  os::File file_;  // made at the first Append
  std::uint64_t written_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace serve
