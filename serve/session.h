// The session: one connection's transport state machine. It reads a
// request's header with Beast's parser and its limits, checks the framing,
// asks the routes for the answer, writes it, and then waits for the next
// request (keep-alive), lingers and closes. Every step has a timeout: a
// new connection must bring its request within the read timeout, one kept
// alive may wait the idle timeout, and every read and write of a request
// the read timeout. A POST lookup's body and answer are streamed
// (post_stream.cpp).
//
// A session runs on its own strand, so its steps never overlap. Memory is
// bounded: the read buffer (the header limit plus a read's worth, 80 KiB),
// one piece of body (16 KiB), the records gathered before they are sent
// (kSendAt plus those of one slice of body: 456 KiB at most) and those
// being written (as much again); what gathers while a write waits goes to
// the spool, on disk, within --max-spool for all connections; an HTTP/1.0
// answer is gathered whole, up to kMaxWholeAnswer plus one slice's records
// (8.2 MiB), and sent from where it gathered. Options::kHelp states what
// that makes at --max-connections.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "serve/dataset.h"
#include "serve/listener.h"
#include "serve/logs.h"
#include "serve/lookup_stream.h"
#include "serve/metrics.h"
#include "serve/out_buffer.h"
#include "serve/replies.h"
#include "serve/routes.h"
#include "serve/spool.h"

namespace serve {

class Session;

// What the sessions share with the listener that made them. Each session
// holds it, since a connection may outlive the Server object until the
// io_context lets its handlers go.
struct SessionHost {
  SessionHost(const ServerConfig& c, const DataSlot& d, Metrics& m, AccessLog* a)
      : config(c), data(d), metrics(m), access_log(a) {}
  virtual ~SessionHost() = default;
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // A session is gone.
  virtual void Forget(const Session* session) = 0;

  const ServerConfig config;
  const DataSlot& data;
  Metrics& metrics;
  AccessLog* const access_log;
  std::atomic<bool> stopping{false};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<SessionHost> host);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // At the service's stop: a connection waiting for a request closes now;
  // one on a request closes after its answer.
  void Stop();
  // At the stop's end: closes the connection whatever it is doing; the
  // handlers of its operations see the close and let it go.
  void CloseNow();

 private:
  using error_code = boost::beast::error_code;

  // A POST body is read in pieces of this size, and fed to the lookup in
  // slices: the records of one slice are about 40 times its size at most
  // (a record for each two-byte line), so that checking after each slice
  // bounds what gathers. The records are sent once this many bytes have
  // gathered (or the body has ended).
  static constexpr std::size_t kBodyPiece = std::size_t{16} << 10;
  static constexpr std::size_t kFeedSlice = std::size_t{2} << 10;
  static constexpr std::size_t kSendAt = std::size_t{256} << 10;
  // An HTTP/1.0 answer goes whole, with its length: that version has no
  // other sign that an answer is complete. Past this size it is refused.
  static constexpr std::size_t kMaxWholeAnswer = std::size_t{8} << 20;
  // The most that the records of one slice add to what has gathered: the
  // buffer never grows past a bound plus this.
  static constexpr std::size_t kMostSliceRecords =
      kFeedSlice * kMostRecordBytesPerByte + kMostRecordBytes;
  // The read buffer holds a header block, or what one read brings of a
  // body; between requests it is given back down to what a request usually
  // needs.
  static constexpr std::size_t kReadBuffer = kMaxHeader + (std::size_t{64} << 10);
  static constexpr std::size_t kIdleBuffer = 4096;

  // A POST's lookup with the data it reads, held and let go together: the
  // data is declared first, so that it outlives the stream.
  struct PostLookup {
    PostLookup(std::shared_ptr<const Dataset> d, BodyKind kind, zorvane::Format format,
               zorvane::LookupOptions options)
        : data(std::move(d)), stream(*data, kind, format, options) {}

    const std::shared_ptr<const Dataset> data;
    LookupStream stream;
  };

  const ServerConfig& config() const { return host_->config; }

  // Every handler of the session's operations, with the arguments bound
  // first: an exception from what it runs (memory that cannot be had, say)
  // ends this connection only, logged and counted, and the service's
  // threads go on with the others.
  template <class Member, class... Bound>
  auto Guarded(Member member, Bound... bound) {
    return [self = shared_from_this(), member, bound...](auto... results) {
      try {
        ((*self).*member)(bound..., results...);
      } catch (const std::exception& error) {
        self->Fail(error.what());
      }
    };
  }
  void Fail(const char* what);
  // Gives back what a request's answer held.
  void ReleaseRequest();

  // Reading a request, and its framing.
  // Whatever broke the grammar of HTTP, an end of the connection in the
  // middle of a request included.
  static bool IsParseError(const error_code& ec);
  // What such an error says to the client, in the service's words: the
  // parser's own texts name its internals.
  static std::string_view ParseFaultOf(const error_code& ec);
  void WaitForRequest();
  void OnFirstBytes(error_code ec, std::size_t n);
  // A request's reads have a deadline of their own rather than the
  // stream's, which closes the socket when it passes: a client whose
  // request stalls is owed a 408 first. Disarming tells whether it passed.
  void ArmReadTimer();
  void OnReadTimer(std::uint64_t armed, error_code ec);
  bool DisarmReadTimer();
  void ReadHeader();
  void OnHeader(error_code ec, std::size_t bytes);
  unsigned LongLineOrHeader() const;
  Reply TooLarge() const;

  // Answering whole.
  void Answer();
  void Send(Reply reply);
  void OnSent(error_code ec, std::size_t bytes);

  // A POST: the body in pieces, the records streamed (post_stream.cpp).
  void StartPost(PostPlan plan);
  void OnContinueSent(error_code ec, std::size_t bytes);
  void ReadBody();
  void ParseBody();
  void PieceDone(error_code ec);
  void OnBodyBytes(error_code ec, std::size_t bytes);
  // The parser waits for a chunk line that a bare LF already ended.
  bool BareLineFeedPending() const;
  void OnBodyPiece(error_code ec);
  void FeedPiece();
  void FinishPost();
  Reply WholeAnswerTooLarge() const;
  void PostFailed(Reply reply);
  bool Hand();
  void Pump();
  void TakeGathered();
  void WriteSending(bool last);
  void OnHeadSent(bool last, error_code ec, std::size_t bytes);
  void WriteRecords(bool last);
  void OnRecordsSent(bool last, error_code ec, std::size_t bytes);

  // The end of a request, and of the connection.
  // The answer cannot be finished: logged, with the status that went out
  // (none, or the streamed 200) and the mark "aborted", and closed.
  void Abort();
  void EndRequest();
  void Linger();
  void DropInput();
  void OnDropped(error_code ec, std::size_t bytes);
  void Close();

  std::shared_ptr<SessionHost> host_;
  boost::beast::tcp_stream stream_;
  boost::asio::steady_timer read_timer_;
  std::uint64_t read_timer_armed_ = 0;  // which arming the timer's handler belongs to
  bool read_timed_out_ = false;
  boost::beast::flat_buffer buffer_;
  std::string remote_;
  bool waiting_ = true;  // for a request, with none begun: a stop closes it at once
  bool closed_ = false;
  bool first_request_ = true;

  // The request being answered.
  std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser_;
  bool header_read_ = false;
  bool in_request_ = false;  // begun, and not yet counted and logged
  std::chrono::steady_clock::time_point started_{};
  Endpoint endpoint_ = Endpoint::kOther;
  unsigned version_ = 11;
  unsigned status_ = 0;  // as sent; 0 before any
  bool aborted_ = false;
  bool keep_alive_ = false;
  bool head_ = false;
  std::uint64_t body_bytes_ = 0;
  std::uint64_t numbers_ = 0;  // whose records were sent
  std::optional<boost::beast::http::response<boost::beast::http::string_body>> response_;

  // A POST's stream.
  std::unique_ptr<PostLookup> lookup_;
  zorvane::Format format_ = zorvane::Format::kJsonl;
  std::unique_ptr<char[]> piece_;
  std::size_t piece_size_ = 0;  // read into the piece
  OutBuffer out_;               // records gathering
  OutBuffer sending_;           // records being written
  bool writing_ = false;
  bool body_done_ = false;  // every record is made
  // What waits for the client past out_, with the counts of the records
  // up to each place in it (where a hand ended).
  std::unique_ptr<Spool> spool_;
  std::deque<std::pair<std::uint64_t, std::array<std::uint64_t, zorvane::kAllStatusCount>>>
      spool_marks_;
  // What the records up to the end of sending_ count, and what the sent
  // ones counted.
  std::array<std::uint64_t, zorvane::kAllStatusCount> sending_counts_{};
  std::array<std::uint64_t, zorvane::kAllStatusCount> sent_counts_{};
  bool head_sent_ = false;
  bool whole_ = false;  // the answer goes with its length rather than in chunks
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> continue_;
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> stream_head_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
      serializer_;
};

}  // namespace serve
