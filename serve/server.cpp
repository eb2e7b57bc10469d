#include "serve/server.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "serve/lookup_stream.h"
#include "serve/media.h"
#include "serve/query.h"
#include "serve/record_writer.h"
#include "serve/replies.h"

namespace serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A POST body is read in pieces of this size; the records of a piece are
// sent once this many bytes have gathered (or the body has ended).
constexpr std::size_t kBodyPiece = std::size_t{16} << 10;
constexpr std::size_t kSendAt = std::size_t{256} << 10;
// The read buffer holds a header block, or what one read brings of a body;
// between requests it is given back down to what a request usually needs.
constexpr std::size_t kReadBuffer = kMaxHeader + (std::size_t{64} << 10);
constexpr std::size_t kIdleBuffer = 4096;
// After the last answer on a connection, what the client still sends is
// read and dropped for this long, so that its unread bytes do not make the
// close a reset that could destroy the answer before the client reads it.
constexpr auto kLinger = std::chrono::seconds(2);
// Events that may come in floods are logged at most this often.
constexpr auto kLogEvery = std::chrono::seconds(10);

constexpr std::string_view kRefusal =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Server: zorvane-serve\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 49\r\n"
    "Retry-After: 1\r\n"
    "Connection: close\r\n"
    "\r\n"
    "{\"status\":503,\"error\":\"too many connections\"}\r\n\r\n";
static_assert(
    std::string_view("{\"status\":503,\"error\":\"too many connections\"}\r\n\r\n").size() == 49);

bool IsParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category();
}

class Session;

// A POST's lookup with the data it reads, held and let go together: the
// data is declared first, so that it outlives the stream.
struct PostLookup {
  PostLookup(std::shared_ptr<const Dataset> d, BodyKind kind, zorvane::Format format,
             zorvane::LookupOptions options)
      : data(std::move(d)), stream(*data, kind, format, options) {}

  const std::shared_ptr<const Dataset> data;
  LookupStream stream;
};

}  // namespace

struct Server::Shared : std::enable_shared_from_this<Server::Shared> {
  Shared(net::io_context& io, const ServerConfig& c, const DataSlot& d, Metrics& m, AccessLog* a)
      : ioc(io),
        config(c),
        data(d),
        metrics(m),
        access_log(a),
        acceptor(net::make_strand(io)),
        retry(acceptor.get_executor()) {}

  void Accept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  void Refuse(tcp::socket* socket);
  void Forget(const Session* session);
  // The connections still registered; the mutex must be held.
  std::vector<std::shared_ptr<Session>> LiveLocked() const;

  net::io_context& ioc;
  const ServerConfig config;
  const DataSlot& data;
  Metrics& metrics;
  AccessLog* const access_log;

  tcp::acceptor acceptor;
  net::steady_timer retry;  // accepting again after running out of descriptors
  // On the acceptor's strand only.
  std::chrono::steady_clock::time_point refusal_logged{};
  std::chrono::steady_clock::time_point accept_error_logged{};

  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards what follows
  std::unordered_map<const Session*, std::weak_ptr<Session>> sessions;
  std::function<void()> on_empty;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, std::shared_ptr<Server::Shared> shared)
      : shared_(std::move(shared)), stream_(std::move(socket)), buffer_(kReadBuffer) {
    beast::error_code ec;
    const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      const net::ip::address address = remote.address();
      remote_ = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
      remote_ += ":" + std::to_string(remote.port());
    } else {
      remote_ = "-";
    }
    shared_->metrics.CountConnection(1);
  }

  ~Session() {
    shared_->metrics.CountConnection(-1);
    shared_->Forget(this);
  }

  void Start() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&Session::WaitForRequest, shared_from_this()));
  }

  // At the service's stop: a connection waiting for a request closes now;
  // one on a request closes after its answer.
  void Stop() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_) self->stream_.cancel();
    });
  }

  // At the stop's end: closes the connection whatever it is doing; the
  // handlers of its operations see the close and let it go.
  void CloseNow() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
  }

 private:
  const ServerConfig& config() const { return shared_->config; }

  // ---- Reading a request ----

  void WaitForRequest() {
    waiting_ = true;
    if (shared_->stopping) return Close();
    if (buffer_.size() != 0) return ReadHeader();  // pipelined
    // An idle connection keeps no more than its socket and a small buffer.
    lookup_.reset();
    piece_.reset();
    out_.Release();
    response_.reset();
    if (buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
    // A new connection must come with its request soon; one kept alive
    // may wait longer for the next.
    stream_.expires_after(first_request_ ? config().read_timeout : config().idle_timeout);
    stream_.async_read_some(buffer_.prepare(kIdleBuffer / 4),
                            beast::bind_front_handler(&Session::OnFirstBytes, shared_from_this()));
  }

  void OnFirstBytes(beast::error_code ec, std::size_t n) {
    if (ec) return Close();  // timed out, closed by the client, or stopped
    buffer_.commit(n);
    ReadHeader();
  }

  void ReadHeader() {
    waiting_ = false;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeader));
    parser_->body_limit(config().max_body);
    header_read_ = false;
    stream_.expires_after(config().read_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, std::size_t /*bytes*/) {
    started_ = std::chrono::steady_clock::now();
    first_request_ = false;
    endpoint_ = Endpoint::kOther;
    numbers_ = 0;
    head_ = false;
    keep_alive_ = false;
    version_ = 11;
    if (ec == http::error::header_limit) {
      return Send(ErrorReply(LongLineOrHeader(), LongLineOrHeader() == 414
                                                     ? "the request line is too long"
                                                     : "the header block is too large"));
    }
    if (ec == http::error::body_limit) return Send(TooLarge());
    // Whatever broke the grammar of HTTP, an end of the connection in the
    // middle of a request included.
    if (IsParseError(ec)) return Send(ErrorReply(400, "a malformed request: " + ec.message()));
    if (ec) return Close();  // timed out, reset, or stopped
    header_read_ = true;
    Route();
  }

  // Which limit a header over Beast's header limit broke: its first line,
  // or the block.
  unsigned LongLineOrHeader() const {
    if (!parser_->get().target().empty()) {
      return parser_->get().target().size() > kMaxRequestLine ? 414 : 431;
    }
    const std::string_view unread(static_cast<const char*>(buffer_.data().data()),
                                  buffer_.data().size());
    const std::size_t end = unread.find('\n');  // npos, no end yet, is beyond the limit too
    return end > kMaxRequestLine ? 414 : 431;
  }

  Reply TooLarge() const {
    return ErrorReply(413, "the body is larger than " + std::to_string(config().max_body) +
                               " bytes (--max-body)");
  }

  // ---- Answering ----

  void Route() {
    const auto& request = parser_->get();
    version_ = request.version();
    const bool has_body = parser_->chunked() || parser_->content_length().value_or(0) != 0;
    keep_alive_ = request.keep_alive() && !shared_->stopping;
    // A body that is not read makes the connection's next bytes unknown.
    if (has_body && request.method() != http::verb::post) keep_alive_ = false;
    head_ = request.method() == http::verb::head;

    const std::string_view target = request.target();
    if (target.size() > kMaxRequestLine) {
      return Refuse(ErrorReply(414, "the request line is too long"), has_body);
    }
    if (target.empty() || target.front() != '/') {
      return Refuse(ErrorReply(400, "the target must be a path"), has_body);
    }
    const Target split = SplitTarget(target);
    const bool get = request.method() == http::verb::get || head_;
    const bool post = request.method() == http::verb::post;
    if (split.path == "/v1/lookup") {
      if (post) return StartPost(split.query);
      if (get) {
        endpoint_ = Endpoint::kLookupGet;
        return Send(GetLookup(split.query));
      }
      return Refuse(MethodNotAllowed("GET, HEAD, POST"), has_body);
    }
    struct Page {
      std::string_view path;
      Endpoint endpoint;
    };
    static constexpr Page kPages[] = {{"/v1/cities", Endpoint::kCities},
                                      {"/v1/info", Endpoint::kInfo},
                                      {"/healthz", Endpoint::kHealth},
                                      {"/metrics", Endpoint::kMetrics}};
    for (const Page& page : kPages) {
      if (split.path != page.path) continue;
      if (!get) return Refuse(MethodNotAllowed("GET, HEAD"), has_body);
      endpoint_ = page.endpoint;
      const std::shared_ptr<const Dataset> data = shared_->data.Get();
      switch (page.endpoint) {
        case Endpoint::kCities:
          return Send(GetCities(split.query, data.get()));
        case Endpoint::kInfo:
          return Send(data ? InfoReply(*data) : ErrorReply(503, "no data loaded"));
        case Endpoint::kHealth:
          return Send(HealthReply(data.get()));
        default:
          return Send(Reply{200, "text/plain; version=0.0.4; charset=utf-8",
                            shared_->metrics.Render(data.get())});
      }
    }
    return Refuse(ErrorReply(404,
                             "no such path; the service answers /v1/lookup, /v1/cities, "
                             "/v1/info, /healthz and /metrics"),
                  has_body);
  }

  static Reply MethodNotAllowed(std::string_view allow) {
    Reply reply = ErrorReply(405, "the method is not allowed here; allowed: " + std::string(allow));
    reply.allow = allow;
    return reply;
  }

  // An answer given without reading the body; the connection cannot go on.
  void Refuse(Reply reply, bool has_body) {
    if (has_body) keep_alive_ = false;
    Send(std::move(reply));
  }

  Reply GetLookup(std::string_view query) {
    LookupQuery parsed;
    if (const std::optional<std::string> error = ParseLookupQuery(query, &parsed)) {
      return ErrorReply(400, *error);
    }
    if (!parsed.number) return ErrorReply(400, "the number parameter is missing");
    const std::shared_ptr<const Dataset> data = shared_->data.Get();
    if (!data) return ErrorReply(503, "no data loaded");
    RecordWriter writer(*data, zorvane::Format::kJsonl, OptionsOf(parsed));
    Reply reply = LookupReply(*parsed.number, &writer);
    shared_->metrics.CountNumbers(writer.counts());
    numbers_ = 1;
    return reply;
  }

  static zorvane::LookupOptions OptionsOf(const LookupQuery& query) {
    return {.normalize = query.normalize, .all_numbers = query.all_numbers};
  }

  static Reply GetCities(std::string_view query, const Dataset* data) {
    CitiesQuery parsed;
    if (const std::optional<std::string> error = ParseCitiesQuery(query, &parsed)) {
      return ErrorReply(400, *error);
    }
    if (!data) return ErrorReply(503, "no data loaded");
    return CitiesReply(*data->database, parsed);
  }

  // A whole answer.
  void Send(Reply reply) {
    status_ = reply.status;
    if (shared_->stopping) keep_alive_ = false;
    auto& response = response_.emplace();
    response.version(version_);
    response.result(reply.status);
    response.set(http::field::server, "zorvane-serve");
    response.set(http::field::content_type, reply.content_type);
    if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
    if (reply.status == 503) response.set(http::field::retry_after, "1");
    response.keep_alive(keep_alive_);
    body_bytes_ = reply.body.size();
    if (head_) {
      response.content_length(reply.body.size());
    } else {
      response.body() = std::move(reply.body);
      response.prepare_payload();
    }
    stream_.expires_after(config().read_timeout);
    http::async_write(stream_, response,
                      beast::bind_front_handler(&Session::OnSent, shared_from_this()));
  }

  void OnSent(beast::error_code ec, std::size_t /*bytes*/) {
    EndRequest();
    if (ec) return Close();
    if (!keep_alive_) return Linger();
    WaitForRequest();
  }

  // ---- A POST: the body in pieces, the records streamed ----

  void StartPost(std::string_view query) {
    endpoint_ = Endpoint::kLookupPost;
    const auto& request = parser_->get();
    LookupQuery parsed;
    if (const std::optional<std::string> error = ParseLookupQuery(query, &parsed)) {
      return Refuse(ErrorReply(400, *error), true);
    }
    if (parsed.number) {
      return Refuse(ErrorReply(400, "a POST takes its numbers in the body, not in number="), true);
    }
    std::string error;
    const std::optional<BodyKind> kind = BodyKindOf(request[http::field::content_type], &error);
    if (!kind) return Refuse(ErrorReply(400, error), true);
    std::shared_ptr<const Dataset> data = shared_->data.Get();
    if (!data) return Refuse(ErrorReply(503, "no data loaded"), true);

    format_ = ChooseFormat(request[http::field::accept]);
    lookup_ = std::make_unique<PostLookup>(std::move(data), *kind, format_, OptionsOf(parsed));
    out_.Clear();
    lookup_->stream.Begin(&out_);
    head_sent_ = false;
    body_bytes_ = 0;
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kBodyPiece);
    // Beast reads as much as the buffer has room for: room for large reads.
    buffer_.reserve(kReadBuffer - kMaxHeader);

    if (parser_->is_done()) return FinishPost();
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      continue_.emplace(http::status::continue_, version_);
      stream_.expires_after(config().read_timeout);
      http::async_write(stream_, *continue_,
                        beast::bind_front_handler(&Session::OnContinueSent, shared_from_this()));
      return;
    }
    ReadBody();
  }

  void OnContinueSent(beast::error_code ec, std::size_t /*bytes*/) {
    if (ec) return Close();
    ReadBody();
  }

  void ReadBody() {
    auto& body = parser_->get().body();
    body.data = piece_.get();
    body.size = kBodyPiece;
    body.more = true;
    stream_.expires_after(config().read_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t /*bytes*/) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec == http::error::body_limit) return PostFailed(TooLarge());
    if (IsParseError(ec)) {
      // A broken chunk, or a body that ended before its length.
      return PostFailed(ErrorReply(400, "the body could not be read: " + ec.message()));
    }
    if (ec) return Abort();  // timed out or reset: nobody to answer
    const std::size_t got = kBodyPiece - parser_->get().body().size;
    if (!lookup_->stream.Feed(std::string_view(piece_.get(), got), &out_)) {
      return PostFailed(ErrorReply(400, lookup_->stream.error()));
    }
    if (parser_->is_done()) return FinishPost();
    if (out_.size() >= kSendAt) return SendRecords(false);
    ReadBody();
  }

  void FinishPost() {
    if (!lookup_->stream.Finish(&out_)) {
      return PostFailed(ErrorReply(400, lookup_->stream.error()));
    }
    numbers_ = lookup_->stream.numbers();
    shared_->metrics.CountNumbers(lookup_->stream.counts());
    if (!head_sent_) {
      // All of it fits in one answer of known length.
      return Send(Reply{200, std::string(ContentTypeOf(format_)), std::string(out_.view())});
    }
    SendRecords(true);
  }

  void PostFailed(Reply reply) {
    keep_alive_ = false;
    if (!head_sent_) return Send(std::move(reply));
    // The 200 is gone: the answer ends without its last chunk, which the
    // client's HTTP library reports as an error.
    status_ = reply.status;
    Abort();
  }

  void Abort() {
    if (status_ == 0 || status_ == 200) status_ = 400;
    EndRequest();
    Close();
  }

  // Sends the records gathered so far: as a chunk (HTTP/1.1), or as bytes
  // of a body that ends with the connection (HTTP/1.0). The first time,
  // the header goes first.
  void SendRecords(bool last) {
    status_ = 200;
    stream_.expires_after(config().read_timeout);
    if (head_sent_) return WriteRecords(last);
    head_sent_ = true;
    if (shared_->stopping) keep_alive_ = false;
    chunked_ = version_ >= 11;
    if (!chunked_) keep_alive_ = false;
    auto& head = stream_head_.emplace(http::status::ok, version_);
    head.set(http::field::server, "zorvane-serve");
    head.set(http::field::content_type, ContentTypeOf(format_));
    head.keep_alive(keep_alive_);
    head.chunked(chunked_);
    serializer_.emplace(head);
    http::async_write_header(
        stream_, *serializer_,
        beast::bind_front_handler(&Session::OnHeadSent, shared_from_this(), last));
  }

  void OnHeadSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
    if (ec) return Abort();
    WriteRecords(last);
  }

  void WriteRecords(bool last) {
    auto done = beast::bind_front_handler(&Session::OnRecordsSent, shared_from_this(), last);
    const net::const_buffer records(out_.view().data(), out_.size());
    if (!chunked_) {
      net::async_write(stream_, records, std::move(done));
    } else if (!last) {
      net::async_write(stream_, http::make_chunk(records), std::move(done));
    } else if (out_.empty()) {
      net::async_write(stream_, http::make_chunk_last(), std::move(done));
    } else {
      net::async_write(stream_,
                       beast::buffers_cat(http::make_chunk(records), http::make_chunk_last()),
                       std::move(done));
    }
  }

  void OnRecordsSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
    body_bytes_ += out_.size();
    out_.Clear();
    if (ec) return Abort();
    if (!last) return ReadBody();
    EndRequest();
    if (!keep_alive_) return Linger();
    WaitForRequest();
  }

  // ---- The end of a request, and of the connection ----

  void EndRequest() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    shared_->metrics.CountRequest(endpoint_, status_, seconds);
    if (shared_->access_log == nullptr) return;
    AccessEntry entry;
    entry.when = std::chrono::system_clock::now();
    entry.remote = remote_;
    std::string method = "-";
    std::string_view target = "-";
    if (header_read_) {
      method = std::string(parser_->get().method_string());
      target = parser_->get().target();
    }
    entry.method = method;
    entry.target = target;
    entry.version = version_;
    entry.status = status_;
    entry.bytes = body_bytes_;
    entry.seconds = seconds;
    entry.numbers = numbers_;
    shared_->access_log->Write(entry);
  }

  void Linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    buffer_.clear();
    stream_.expires_after(kLinger);
    DropInput();
  }

  void DropInput() {
    stream_.async_read_some(buffer_.prepare(4096),
                            beast::bind_front_handler(&Session::OnDropped, shared_from_this()));
  }

  void OnDropped(beast::error_code ec, std::size_t /*bytes*/) {
    buffer_.clear();
    if (ec) return Close();
    DropInput();
  }

  void Close() {
    waiting_ = false;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  std::shared_ptr<Server::Shared> shared_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string remote_;
  bool waiting_ = true;  // for a request, with none begun: a stop closes it at once
  bool first_request_ = true;

  // The request being answered.
  std::optional<http::request_parser<http::buffer_body>> parser_;
  bool header_read_ = false;
  std::chrono::steady_clock::time_point started_{};
  Endpoint endpoint_ = Endpoint::kOther;
  unsigned version_ = 11;
  unsigned status_ = 0;
  bool keep_alive_ = false;
  bool head_ = false;
  std::uint64_t body_bytes_ = 0;
  std::uint64_t numbers_ = 0;
  std::optional<http::response<http::string_body>> response_;

  // A POST's stream.
  std::unique_ptr<PostLookup> lookup_;
  zorvane::Format format_ = zorvane::Format::kJsonl;
  std::unique_ptr<char[]> piece_;
  OutBuffer out_;
  bool head_sent_ = false;
  bool chunked_ = true;
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<http::response<http::empty_body>> stream_head_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
};

}  // namespace

// ---- Accepting ----

void Server::Shared::Accept() {
  acceptor.async_accept(net::make_strand(ioc),
                        [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                          self->OnAccept(ec, std::move(socket));
                        });
}

void Server::Shared::OnAccept(beast::error_code ec, tcp::socket socket) {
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
      retry.async_wait([self = shared_from_this()](beast::error_code wait_ec) {
        if (!wait_ec && !self->stopping) self->Accept();
      });
      return;
    }
    return Accept();
  }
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
  (void)::send(socket->native_handle(), kRefusal.data(), kRefusal.size(),
               MSG_DONTWAIT | MSG_NOSIGNAL);
  beast::error_code ec;
  socket->shutdown(tcp::socket::shutdown_both, ec);
  socket->close(ec);
}

void Server::Shared::Forget(const Session* session) {
  std::function<void()> done;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    sessions.erase(session);
    if (stopping && sessions.empty()) done.swap(on_empty);
  }
  if (done) done();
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
  beast::error_code ec;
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
    beast::error_code ignored;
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
  beast::error_code ec;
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
    beast::error_code ec;
    shared->acceptor.close(ec);
    shared->retry.cancel();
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
