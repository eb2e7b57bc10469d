// The listener: the HTTP side of zorvane-serve as the program sees it. It
// binds the address, accepts connections and gives each a session of its
// own (session.h), refuses connections past the cap with a 503, and stops
// gracefully: it stops accepting, closes the connections that wait for a
// request, lets the others finish theirs, and at the stop's timeout closes
// every one that is left (CloseAll).
//
// Every connection runs on a strand of the one io_context that all the
// service's threads run, so its steps never overlap; many connections are
// answered at once.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serve/dataset.h"
#include "serve/logs.h"
#include "serve/metrics.h"

namespace serve {

// The longest request line (method, target, version) and header block.
inline constexpr std::size_t kMaxRequestLine = std::size_t{8} << 10;
inline constexpr std::size_t kMaxHeader = std::size_t{16} << 10;

struct ServerConfig {
  std::uint64_t max_body = std::uint64_t{64} << 20;
  std::chrono::milliseconds read_timeout{10'000};
  std::chrono::milliseconds idle_timeout{60'000};
  std::size_t max_connections = 10'000;
  bool info_shows_path = false;
  std::vector<std::string> allowed_hosts;  // names answered besides addresses and localhost
  std::filesystem::path spool_folder;      // where answers wait for slow clients
  bool log_queries = true;                 // the access log shows query strings
};

class Server {
 public:
  // The slot, metrics and access log (may be null) must outlive the server.
  Server(boost::asio::io_context& ioc, const ServerConfig& config, const DataSlot& data,
         Metrics& metrics, AccessLog* access_log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; false with a reason.
  bool Listen(const std::string& address, std::uint16_t port, std::string* error);
  // address:port, the port as bound.
  std::string local_endpoint() const;
  void Start();

  // Stops accepting and closes the connections that wait for a request;
  // the others finish the request they are on and then close. Calls done
  // (on one of the io_context's threads, or here) once none is left, if the
  // server still exists then.
  void Stop(std::function<void()> done);
  // After Stop, when waiting is over: closes every connection now, on a
  // request or not. Their handlers still run, so the io_context is then
  // left to run out of work rather than stopped, and done follows.
  void CloseAll();
  std::size_t open_connections() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// What a connection past the cap is sent before it is closed: a 503 in the
// JSON error form, with Retry-After, closing the connection.
const std::string& RefusalBytes();

}  // namespace serve
