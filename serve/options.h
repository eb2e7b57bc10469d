// The command line of zorvane-serve.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace serve {

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8086;
  std::string database;  // empty: the library's default ($ZORVANE_DB, else the installed one)
  unsigned threads = 0;  // 0: one per core
  std::uint64_t max_body = std::uint64_t{64} << 20;
  std::string access_log;  // empty: none
  std::chrono::milliseconds read_timeout{10'000};
  std::chrono::milliseconds idle_timeout{60'000};
  std::chrono::milliseconds stop_timeout{10'000};
  std::size_t max_connections = 10'000;
  bool info_shows_path = false;            // /v1/info names the database's path
  bool log_queries = true;                 // off: --access-log-without-queries
  std::vector<std::string> allowed_hosts;  // --allow-host, each time it is given
  std::uint64_t max_spool = std::uint64_t{4} << 30;
};

extern const char kHelp[];

// Parses the arguments into *options. Returns an exit status when the run
// ends here: 0 after --help, 2 after a usage error (said on standard error).
std::optional<int> ParseOptions(int argc, char** argv, Options* options);

}  // namespace serve
