#include "serve/session.h"

#include <boost/asio/dispatch.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/framing.h"
#include "serve/hosts.h"
#include "serve/media.h"
#include "serve/response.h"
#include "serve/web_page.h"

namespace serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// After the last answer on a connection, what the client still sends is
// read and dropped for this long, so that its unread bytes do not make the
// close a reset that could destroy the answer before the client reads it.
constexpr auto kLinger = std::chrono::seconds(2);

Method MethodOf(http::verb verb) {
  switch (verb) {
    case http::verb::get:
      return Method::kGet;
    case http::verb::head:
      return Method::kHead;
    case http::verb::post:
      return Method::kPost;
    case http::verb::unknown:
      return Method::kUnknown;
    default:
      return Method::kOther;
  }
}

}  // namespace

Session::Session(tcp::socket&& socket, std::shared_ptr<SessionHost> host)
    : host_(std::move(host)),
      stream_(std::move(socket)),
      read_timer_(stream_.get_executor()),
      buffer_(kReadBuffer) {
  beast::error_code ec;
  const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
  if (!ec) {
    const net::ip::address address = remote.address();
    remote_ = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    remote_ += ":" + std::to_string(remote.port());
  } else {
    remote_ = "-";
  }
  host_->metrics.CountConnection(1);
}

Session::~Session() {
  host_->metrics.CountConnection(-1);
  host_->Forget(this);
}

void Session::Start() { net::dispatch(stream_.get_executor(), Guarded(&Session::WaitForRequest)); }

void Session::Stop() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    if (self->waiting_) self->stream_.cancel();
  });
}

void Session::CloseNow() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
}

// ---- Reading a request ----

bool Session::IsParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category();
}

std::string_view Session::ParseFaultOf(const beast::error_code& ec) {
  if (ec == http::error::partial_message) return "the request ends before it is whole";
  if (ec == http::error::bad_line_ending) return "a line does not end in CR LF";
  if (ec == http::error::bad_method) return "the method is malformed";
  if (ec == http::error::bad_target) return "the target is malformed";
  if (ec == http::error::bad_version) return "the HTTP version is malformed";
  if (ec == http::error::bad_field) return "a header's name is malformed";
  if (ec == http::error::bad_value || ec == http::error::bad_obs_fold) {
    return "a header's value is malformed";
  }
  if (ec == http::error::bad_content_length) return "the Content-Length is malformed or repeated";
  if (ec == http::error::bad_transfer_encoding) return "the Transfer-Encoding is malformed";
  if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension) {
    return "a chunk is malformed";
  }
  return "the request is malformed";
}

void Session::WaitForRequest() {
  waiting_ = true;
  if (host_->stopping) return Close();
  if (buffer_.size() != 0) return ReadHeader();  // pipelined
  // An idle connection keeps no more than its socket and a small buffer.
  ReleaseRequest();
  if (buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
  // A new connection must come with its request soon; one kept alive may
  // wait longer for the next.
  stream_.expires_after(first_request_ ? config().read_timeout : config().idle_timeout);
  stream_.async_read_some(buffer_.prepare(kIdleBuffer / 4), Guarded(&Session::OnFirstBytes));
}

void Session::OnFirstBytes(beast::error_code ec, std::size_t n) {
  if (ec) return Close();  // timed out, closed by the client, or stopped
  buffer_.commit(n);
  ReadHeader();
}

void Session::ArmReadTimer() {
  // A write under way keeps the stream's own deadline; a body still coming
  // puts it off, since a client that sends is not a stalled one.
  if (writing_) {
    stream_.expires_after(config().read_timeout);
  } else {
    stream_.expires_never();
  }
  read_timed_out_ = false;
  read_timer_.expires_after(config().read_timeout);
  read_timer_.async_wait(Guarded(&Session::OnReadTimer, ++read_timer_armed_));
}

void Session::OnReadTimer(std::uint64_t armed, beast::error_code ec) {
  // A handler already on its way when the read ended belongs to an earlier
  // arming: it must not cancel what runs now.
  if (ec || armed != read_timer_armed_) return;
  read_timed_out_ = true;
  beast::error_code ignored;
  stream_.socket().cancel(ignored);
  // A read that had just completed is not cancelled, and the parser may
  // then start another: cancel again until the read's handler has run.
  read_timer_.expires_after(std::chrono::milliseconds(50));
  read_timer_.async_wait(Guarded(&Session::OnReadTimer, armed));
}

bool Session::DisarmReadTimer() {
  ++read_timer_armed_;
  read_timer_.cancel();
  const bool passed = read_timed_out_;
  read_timed_out_ = false;
  return passed;
}

void Session::ReadHeader() {
  waiting_ = false;
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeader));
  parser_->body_limit(config().max_body);
  header_read_ = false;
  ArmReadTimer();
  http::async_read_header(stream_, buffer_, *parser_, Guarded(&Session::OnHeader));
}

void Session::OnHeader(beast::error_code ec, std::size_t /*bytes*/) {
  const bool timed_out = DisarmReadTimer();
  started_ = std::chrono::steady_clock::now();
  in_request_ = true;
  first_request_ = false;
  endpoint_ = Endpoint::kOther;
  status_ = 0;
  aborted_ = false;
  numbers_ = 0;
  head_ = false;
  keep_alive_ = false;
  version_ = 11;
  if (timed_out) {
    return Send(ErrorReply(408,
                           "the request's header did not come whole within the read "
                           "timeout (--read-timeout)"));
  }
  if (ec == http::error::header_limit) {
    return Send(ErrorReply(LongLineOrHeader(), LongLineOrHeader() == 414
                                                   ? "the request line is too long"
                                                   : "the header block is too large"));
  }
  if (ec == http::error::body_limit) return Send(TooLarge());
  // Whatever broke the grammar of HTTP, an end of the connection in the
  // middle of a request included.
  if (IsParseError(ec)) return Send(ErrorReply(400, ParseFaultOf(ec)));
  if (ec) {  // timed out, reset, or stopped: no request to count
    in_request_ = false;
    return Close();
  }
  header_read_ = true;
  Answer();
}

// Which limit a header over Beast's header limit broke: its first line, or
// the block.
unsigned Session::LongLineOrHeader() const {
  if (!parser_->get().target().empty()) {
    return parser_->get().target().size() > kMaxRequestLine ? 414 : 431;
  }
  const std::string_view unread(static_cast<const char*>(buffer_.data().data()),
                                buffer_.data().size());
  const std::size_t end = unread.find('\n');  // npos, no end yet, is beyond the limit too
  return end > kMaxRequestLine ? 414 : 431;
}

Reply Session::TooLarge() const {
  return ErrorReply(
      413, "the body is larger than " + std::to_string(config().max_body) + " bytes (--max-body)");
}

// ---- Answering ----

void Session::Answer() {
  const auto& request = parser_->get();
  version_ = request.version();
  const bool has_body = parser_->chunked() || parser_->content_length().value_or(0) != 0;
  keep_alive_ = request.keep_alive() && !host_->stopping;
  // A body that is not read makes the connection's next bytes unknown.
  if (has_body && request.method() != http::verb::post) keep_alive_ = false;
  head_ = request.method() == http::verb::head;

  std::vector<std::string_view> transfer_encodings;
  const auto [first, last] = request.equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field) transfer_encodings.push_back(field->value());
  if (auto fault = CheckFraming(version_, transfer_encodings)) {
    keep_alive_ = false;  // where this request ends is unknown
    return Send(ErrorReply(fault->status, fault->message));
  }
  // An HTTP/1.0 body without a length ends only where the connection does:
  // it would be taken for no body at all.
  if (request.method() == http::verb::post && version_ < 11 && !parser_->content_length()) {
    keep_alive_ = false;
    return Send(ErrorReply(411, "an HTTP/1.0 request's body needs a Content-Length"));
  }

  if (!HostAllowed(request[http::field::host], config().allowed_hosts)) {
    if (has_body) keep_alive_ = false;
    return Send(ErrorReply(421,
                           "this service does not answer for that Host: it answers IP addresses, "
                           "localhost and the names given with --allow-host"));
  }
  const std::string_view target = request.target();
  if (target.size() > kMaxRequestLine) {
    if (has_body) keep_alive_ = false;
    if (WantsHtml(request[http::field::accept])) {
      return Send(ErrorPage(414, "地址太长：一次只查一个号码，很多号码请用批量查询"));
    }
    return Send(ErrorReply(414, "the request line is too long"));
  }
  Routed routed = Route({.method = MethodOf(request.method()),
                         .target = target,
                         .content_type = request[http::field::content_type],
                         .accept = request[http::field::accept],
                         .info_shows_path = config().info_shows_path},
                        host_->data, host_->metrics);
  endpoint_ = routed.endpoint;
  numbers_ = routed.numbers;
  if (routed.post) return StartPost(std::move(*routed.post));
  // An answer given without reading the body: the connection cannot go on.
  if (has_body || routed.ends_connection) keep_alive_ = false;
  Send(std::move(routed.reply));
}

// A whole answer.
void Session::Send(Reply reply) {
  status_ = reply.status;
  if (host_->stopping) keep_alive_ = false;
  body_bytes_ = reply.body.size();
  auto& response = response_.emplace(ResponseOf(std::move(reply), version_, keep_alive_, head_));
  stream_.expires_after(config().read_timeout);
  http::async_write(stream_, response, Guarded(&Session::OnSent));
}

void Session::OnSent(beast::error_code ec, std::size_t /*bytes*/) {
  if (ec) aborted_ = true;
  EndRequest();
  if (ec) return Close();
  if (!keep_alive_) return Linger();
  WaitForRequest();
}

// ---- The end of a request, and of the connection ----

void Session::Abort() {
  // A read and a write may both be under way: the second to fail finds
  // the request ended.
  if (closed_) return;
  aborted_ = true;
  if (in_request_) EndRequest();
  Close();
}

// The request's count and latency in the metrics, and its access-log line.
void Session::EndRequest() {
  in_request_ = false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  host_->metrics.CountRequest(endpoint_, status_, seconds);
  if (host_->access_log == nullptr) return;
  AccessEntry entry;
  entry.when = std::chrono::system_clock::now();
  entry.remote = remote_;
  std::string method = "-";
  std::string_view target = "-";
  bool query_left_out = false;
  if (header_read_) {
    method = std::string(parser_->get().method_string());
    target = parser_->get().target();
    // The numbers a GET looked up are personal data: an operator may keep
    // them out of the log.
    if (!config().log_queries && target.find('?') != std::string_view::npos) {
      target = target.substr(0, target.find('?') + 1);
      query_left_out = true;
    }
  }
  entry.method = method;
  std::string shown;
  if (query_left_out) {
    shown = std::string(target) + "-";
    target = shown;
  }
  entry.target = target;
  entry.version = version_;
  entry.status = status_;
  entry.bytes = body_bytes_;
  entry.seconds = seconds;
  entry.numbers = numbers_;
  entry.aborted = aborted_;
  host_->access_log->Write(entry);
}

void Session::Linger() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return Close();
  buffer_.clear();
  stream_.expires_after(kLinger);
  DropInput();
}

void Session::DropInput() {
  stream_.async_read_some(buffer_.prepare(4096), Guarded(&Session::OnDropped));
}

void Session::OnDropped(beast::error_code ec, std::size_t /*bytes*/) {
  buffer_.clear();
  if (ec) return Close();
  DropInput();
}

void Session::ReleaseRequest() {
  lookup_.reset();
  piece_.reset();
  out_.Release();
  sending_.Release();
  spool_.reset();
  response_.reset();
}

void Session::Fail(const char* what) {
  host_->metrics.CountConnectionFailure();
  // What the request held goes first: the log line below needs memory too.
  ReleaseRequest();
  try {
    LogEvent("connection " + remote_ + " failed and is closed: " + what);
    aborted_ = true;
    if (in_request_) EndRequest();
  } catch (const std::exception&) {
    // Nothing more can be said of it; the connection closes all the same.
  }
  Close();
}

void Session::Close() {
  waiting_ = false;
  closed_ = true;
  read_timer_.cancel();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}

}  // namespace serve
