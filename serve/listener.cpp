#include "serve/listener.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/os.h"
#include "serve/response.h"
#include "serve/session.h"

namespace serve {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::beast::error_code;

namespace {

// Events that may come in floods are logged at most this often.
constexpr auto kLogEvery = std::chrono::seconds(10);

// Once the last connection has gone, the memory the connections freed is
// given back to the system after this pause (if none came meanwhile): a
// burst of large requests would otherwise leave the service at its peak.
constexpr auto kReturnMemoryAfter = std::chrono::seconds(1);

}  // namespace

const std::string& RefusalBytes() {
  // The same error form as every other answer's, said once.
  static const std::string bytes =
      ResponseBytes(ResponseOf(ErrorReply(503, "too many connections"), 11,
                               /*keep_alive=*/false, /*head=*/false));
  return bytes;
}

struct Server::Shared : SessionHost, std::enable_shared_from_this<Server::Shared> {
  Shared(net::io_context& io, const ServerConfig& c, const DataSlot& d, Metrics& m, AccessLog* a)
      : SessionHost(c, d, m, a),
        ioc(io),
        acceptor(net::make_strand(io)),
        retry(acceptor.get_executor()),
        idle(acceptor.get_executor()) {}

  void Accept();
  void OnAccept(error_code ec, tcp::socket socket);
  void Refuse(tcp::socket* socket);
  void Forget(const Session* session) override;
  void WaitIdle();
  // The connections still registered; the mutex must be held.
  std::vector<std::shared_ptr<Session>> LiveLocked() const;

  net::io_context& ioc;
  tcp::acceptor acceptor;
  net::steady_timer retry;  // accepting again after running out of descriptors
  net::steady_timer idle;   // returning memory once no connection is left
  // On the acceptor's strand only.
  std::chrono::steady_clock::time_point refusal_logged{};
  std::chrono::steady_clock::time_point accept_error_logged{};

  std::mutex mutex;  // guards what follows
  std::unordered_map<const Session*, std::weak_ptr<Session>> sessions;
  std::function<void()> on_empty;
  bool idle_waiting = false;
};

// ---- Accepting ----

void Server::Shared::Accept() {
  acceptor.async_accept(net::make_strand(ioc),
                        [self = shared_from_this()](error_code ec, tcp::socket socket) {
                          self->OnAccept(ec, std::move(socket));
                        });
}

void Server::Shared::OnAccept(error_code ec, tcp::socket socket) {
  if (stopping) return;
  const auto now = std::chrono::steady_clock::now();
  if (ec) {
    if (ec == net::error::operation_aborted) return;
    if (now - accept_error_logged >= kLogEvery) {
      accept_error_logged = now;
      LogEvent("cannot accept a connection: " + ec.message());
    }
    // Out of descriptors (or memory): accepting again at once would spin.
    if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
        ec == net::error::no_memory || ec.value() == ENFILE) {
      retry.expires_after(std::chrono::milliseconds(100));
      retry.async_wait([self = shared_from_this()](error_code wait_ec) {
        if (!wait_ec && !self->stopping) self->Accept();
      });
      return;
    }
    return Accept();
  }
  // The cap.
  if (static_cast<std::size_t>(metrics.open_connections()) >= config.max_connections) {
    if (now - refusal_logged >= kLogEvery) {
      refusal_logged = now;
      LogEvent("at the connection cap (" + std::to_string(config.max_connections) +
               "): refusing connections with 503");
    }
    Refuse(&socket);
    return Accept();
  }
  auto session = std::make_shared<Session>(std::move(socket), shared_from_this());
  bool registered = false;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!stopping) {
      sessions.emplace(session.get(), session);
      registered = true;
    }
  }
  if (!registered) return;
  session->Start();
  Accept();
}

void Server::Shared::Refuse(tcp::socket* socket) {
  metrics.CountRefused();
  // A fresh socket's send buffer is empty: the answer goes at once or not
  // at all, and the acceptor never waits for a client.
  error_code ec;
  socket->non_blocking(true, ec);
  if (!ec) socket->write_some(net::buffer(RefusalBytes()), ec);
  socket->shutdown(tcp::socket::shutdown_both, ec);
  socket->close(ec);
}

void Server::Shared::Forget(const Session* session) {
  std::function<void()> done;
  bool wait_idle = false;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    sessions.erase(session);
    if (stopping && sessions.empty()) done.swap(on_empty);
    if (!stopping && sessions.empty() && !idle_waiting) idle_waiting = wait_idle = true;
  }
  if (wait_idle) net::post(idle.get_executor(), [self = shared_from_this()] { self->WaitIdle(); });
  if (done) done();
}

void Server::Shared::WaitIdle() {
  if (stopping) return;
  idle.expires_after(kReturnMemoryAfter);
  idle.async_wait([self = shared_from_this()](error_code ec) {
    bool still_idle = false;
    {
      const std::lock_guard<std::mutex> lock(self->mutex);
      self->idle_waiting = false;
      still_idle = self->sessions.empty();
    }
    if (!ec && !self->stopping && still_idle) os::ReturnFreeMemory();
  });
}

std::vector<std::shared_ptr<Session>> Server::Shared::LiveLocked() const {
  std::vector<std::shared_ptr<Session>> live;
  live.reserve(sessions.size());
  for (const auto& entry : sessions) {
    if (std::shared_ptr<Session> session = entry.second.lock()) live.push_back(session);
  }
  return live;
}
// ---- The server ----

Server::Server(net::io_context& ioc, const ServerConfig& config, const DataSlot& data,
               Metrics& metrics, AccessLog* access_log)
    : shared_(std::make_shared<Shared>(ioc, config, data, metrics, access_log)) {}

Server::~Server() {
  // Connections may outlive the server, held by their handlers until the
  // io_context lets them go: the callback, and what it uses, must not be
  // called from there.
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->on_empty = nullptr;
}

bool Server::Listen(const std::string& address, std::uint16_t port, std::string* error) {
  error_code ec;
  tcp::endpoint endpoint;
  const net::ip::address ip = net::ip::make_address(address, ec);
  if (!ec) {
    endpoint = tcp::endpoint(ip, port);
  } else {
    // A host name, such as localhost: its first address.
    tcp::resolver resolver(shared_->ioc);
    const auto results = resolver.resolve(address, std::to_string(port), ec);
    if (ec || results.empty()) {
      *error = "cannot listen on " + address + ": " + (ec ? ec.message() : "no address");
      return false;
    }
    endpoint = results.begin()->endpoint();
  }
  tcp::acceptor& acceptor = shared_->acceptor;
  auto fail = [&](const char* what) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + what + ": " +
             ec.message();
    error_code ignored;
    acceptor.close(ignored);
    return false;
  };
  if (acceptor.open(endpoint.protocol(), ec)) return fail("open");
  if (acceptor.set_option(net::socket_base::reuse_address(true), ec)) return fail("option");
  if (acceptor.bind(endpoint, ec)) return fail("bind");
  if (acceptor.listen(net::socket_base::max_listen_connections, ec)) return fail("listen");
  return true;
}

std::string Server::local_endpoint() const {
  error_code ec;
  const tcp::endpoint endpoint = shared_->acceptor.local_endpoint(ec);
  if (ec) return "?";
  const net::ip::address address = endpoint.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
         std::to_string(endpoint.port());
}

void Server::Start() {
  net::dispatch(shared_->acceptor.get_executor(), [shared = shared_] { shared->Accept(); });
}

void Server::Stop(std::function<void()> done) {
  std::vector<std::shared_ptr<Session>> live;
  std::function<void()> done_now;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    live = shared_->LiveLocked();
    // The last connection to go calls done; with none, it is called here.
    (shared_->sessions.empty() ? done_now : shared_->on_empty) = std::move(done);
  }
  net::dispatch(shared_->acceptor.get_executor(), [shared = shared_] {
    error_code ec;
    shared->acceptor.close(ec);
    shared->retry.cancel();
    shared->idle.cancel();
  });
  for (const std::shared_ptr<Session>& session : live) session->Stop();
  live.clear();
  if (done_now) done_now();
}

void Server::CloseAll() {
  std::vector<std::shared_ptr<Session>> live;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    live = shared_->LiveLocked();
  }
  for (const std::shared_ptr<Session>& session : live) session->CloseNow();
}

std::size_t Server::open_connections() const {
  return static_cast<std::size_t>(shared_->metrics.open_connections());
}

}  // namespace serve
