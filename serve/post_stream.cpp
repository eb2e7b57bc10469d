// POST streaming: a lookup's body is read in pieces and each piece fed to
// the LookupStream as it comes, so that a body of any length (up to
// --max-body) needs the memory of one piece. The records go out as chunks
// once enough have gathered (HTTP/1.1), while the body is still read: what
// gathers while a write waits for the client goes to the connection's
// spool (spool.h). A body that ends before the first send is answered
// whole, with its length. HTTP/1.0 has no chunks, and an
// answer that ends with the connection looks whole even when it was cut:
// its answers are always whole, with their length, up to kMaxWholeAnswer.
#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "serve/media.h"
#include "serve/response.h"
#include "serve/session.h"

namespace serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

void Session::StartPost(PostPlan plan) {
  const auto& request = parser_->get();
  format_ = plan.format;
  lookup_ = std::make_unique<PostLookup>(std::move(plan.data), plan.kind, format_, plan.options);
  out_.Clear();
  out_.set_growth_limit((version_ < 11 ? kMaxWholeAnswer : kSendAt) + kMostSliceRecords);
  lookup_->stream.Begin(&out_);
  head_sent_ = false;
  whole_ = false;
  writing_ = false;
  body_done_ = false;
  spool_.reset();
  spool_marks_.clear();
  body_bytes_ = 0;
  sending_counts_ = {};
  sent_counts_ = {};
  if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kBodyPiece);
  // Beast reads as much as the buffer has room for: room for large reads.
  buffer_.reserve(kReadBuffer - kMaxHeader);

  if (parser_->is_done()) return FinishPost();
  // HTTP/1.0 has no interim answers: its client would take one for the answer.
  if (version_ >= 11 && beast::iequals(request[http::field::expect], "100-continue")) {
    continue_.emplace(http::status::continue_, version_);
    stream_.expires_after(config().read_timeout);
    http::async_write(stream_, *continue_, Guarded(&Session::OnContinueSent));
    return;
  }
  ReadBody();
}

void Session::OnContinueSent(beast::error_code ec, std::size_t /*bytes*/) {
  if (ec) return Abort();
  ReadBody();
}

// The body is read by a loop of our own over the parser rather than by
// http::async_read, so that between reads it sees what the parser waits
// for: Beast passes over a bare LF in a chunk line and waits for a CR LF
// that never comes, and such a line is refused at once.
void Session::ReadBody() {
  auto& body = parser_->get().body();
  body.data = piece_.get();
  body.size = kBodyPiece;
  body.more = true;
  ArmReadTimer();
  ParseBody();
}

// Ends a piece from within the reading: posted, as a read's completion is,
// so that a body parsed from what is buffered never recurses into itself.
void Session::PieceDone(beast::error_code ec) {
  net::post(stream_.get_executor(), Guarded(&Session::OnBodyPiece, ec));
}

void Session::ParseBody() {
  while (!parser_->is_done() && parser_->get().body().size != 0 && buffer_.size() != 0) {
    beast::error_code ec;
    const std::size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) {
      if (BareLineFeedPending()) return PieceDone(http::error::bad_line_ending);
      break;
    }
    if (ec) return PieceDone(ec);  // the piece is full (need_buffer), or the body is bad
    if (used == 0) break;
  }
  if (parser_->is_done() || parser_->get().body().size == 0) return PieceDone({});
  const std::size_t room = beast::read_size(buffer_, std::size_t{64} << 10);
  if (room == 0) return PieceDone(http::error::buffer_overflow);
  stream_.async_read_some(buffer_.prepare(room), Guarded(&Session::OnBodyBytes));
}

void Session::OnBodyBytes(beast::error_code ec, std::size_t bytes) {
  buffer_.commit(bytes);
  if (ec == net::error::eof) {
    // The client ended its side before the body did.
    return OnBodyPiece(http::error::partial_message);
  }
  if (ec) return OnBodyPiece(ec);
  ParseBody();
}

bool Session::BareLineFeedPending() const {
  if (!parser_->chunked() || buffer_.size() == 0) return false;
  const std::string_view pending(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  // What the parser leaves unread while it waits is lines only: a chunk's
  // size line, or the last chunk and its trailers, after the CR LF that
  // ends the chunk before (which it reads together with the next line).
  for (std::size_t lf = pending.find('\n'); lf != std::string_view::npos;
       lf = pending.find('\n', lf + 1)) {
    if (lf == 0 || pending[lf - 1] != '\r') return true;
  }
  return false;
}

void Session::OnBodyPiece(beast::error_code ec) {
  if (closed_) return;  // the answer failed meanwhile
  const bool timed_out = DisarmReadTimer();
  if (timed_out) {
    return PostFailed(
        ErrorReply(408, "the body did not come within the read timeout (--read-timeout)"));
  }
  if (ec == http::error::need_buffer) ec = {};
  if (ec == http::error::body_limit) return PostFailed(TooLarge());
  if (IsParseError(ec)) {
    // A broken chunk, or a body that ended before its length.
    return PostFailed(
        ErrorReply(400, "the body could not be read: " + std::string(ParseFaultOf(ec))));
  }
  if (ec) return Abort();  // reset, or closed at the stop: nobody to answer
  piece_size_ = kBodyPiece - parser_->get().body().size;
  FeedPiece();
}

// The body is read on while the records go out: a client that sends its
// whole body before it reads gets its answer all the same.
void Session::FeedPiece() {
  for (std::size_t fed = 0; fed < piece_size_;) {
    const std::size_t n = std::min(kFeedSlice, piece_size_ - fed);
    if (!lookup_->stream.Feed(std::string_view(piece_.get() + fed, n), &out_)) {
      return PostFailed(ErrorReply(400, lookup_->stream.error()));
    }
    fed += n;
    if (version_ < 11) {
      if (out_.size() > kMaxWholeAnswer) return PostFailed(WholeAnswerTooLarge());
    } else if (out_.size() >= kSendAt && !Hand()) {
      return Abort();
    }
  }
  if (parser_->is_done()) return FinishPost();
  ReadBody();
}

void Session::FinishPost() {
  if (!lookup_->stream.Finish(&out_)) {
    return PostFailed(ErrorReply(400, lookup_->stream.error()));
  }
  if (version_ < 11 && out_.size() > kMaxWholeAnswer) return PostFailed(WholeAnswerTooLarge());
  body_done_ = true;
  // Nothing went yet: all of it fits in one answer of known length, sent
  // from where it gathered.
  if (!head_sent_ && !writing_) whole_ = true;
  if (!writing_) Pump();
}

Reply Session::WholeAnswerTooLarge() const {
  return ErrorReply(413, "the answer passes " + std::to_string(kMaxWholeAnswer >> 20) +
                             " MiB, the most an HTTP/1.0 answer is given whole with its "
                             "length; send the request in HTTP/1.1, which streams the answer");
}

void Session::PostFailed(Reply reply) {
  keep_alive_ = false;
  if (!head_sent_ && !writing_) return Send(std::move(reply));
  // The 200 is gone: the answer ends without its last chunk, which the
  // client's HTTP library reports as an error.
  Abort();
}

// The records gathered go on towards the client: written now when the
// connection is free, else to the end of the spool.
bool Session::Hand() {
  if (!writing_) {
    TakeGathered();
    WriteSending(false);
    return true;
  }
  if (!spool_) spool_ = std::make_unique<Spool>(config().spool_folder, &host_->metrics.spool);
  std::string error;
  if (!spool_->Append(out_.view(), &error)) {
    LogEvent("connection " + remote_ + ": " + error + "; the answer is cut");
    return false;
  }
  spool_marks_.push_back({spool_->written(), lookup_->stream.counts()});
  out_.Clear();
  return true;
}

// The connection is free: the spool's records first, in order, then, once
// the body is done, the rest and the end.
void Session::Pump() {
  if (!spool_marks_.empty()) {
    // One hand at a time, as it was gathered: chunks end where records do.
    const std::uint64_t end = spool_marks_.front().first;
    sending_counts_ = spool_marks_.front().second;
    spool_marks_.pop_front();
    std::string error;
    if (!spool_->Take(static_cast<std::size_t>(end - spool_->taken()), &sending_, &error)) {
      LogEvent("connection " + remote_ + ": " + error + "; the answer is cut");
      return Abort();
    }
    return WriteSending(false);
  }
  if (!body_done_) {
    // Until more is handed, only the body's reads run, under their own
    // deadline.
    stream_.expires_never();
    return;
  }
  TakeGathered();
  WriteSending(true);
}

// The records gathered become the ones to write, with their counts.
void Session::TakeGathered() {
  sending_.Swap(out_);
  out_.Clear();
  sending_counts_ = lookup_->stream.counts();
}

// Writes what sending_ holds; the first time, the header goes first.
void Session::WriteSending(bool last) {
  writing_ = true;
  stream_.expires_after(config().read_timeout);
  if (head_sent_) return WriteRecords(last);
  head_sent_ = true;
  status_ = 200;
  if (host_->stopping) keep_alive_ = false;
  auto& head = stream_head_.emplace(http::status::ok, version_);
  SetCommonHeaders(head);
  head.set(http::field::content_type, ContentTypeOf(format_));
  head.keep_alive(keep_alive_);
  if (whole_) {
    head.content_length(sending_.size());
  } else {
    head.chunked(true);  // only HTTP/1.1 answers are streamed
  }
  serializer_.emplace(head);
  http::async_write_header(stream_, *serializer_, Guarded(&Session::OnHeadSent, last));
}

void Session::OnHeadSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
  if (ec) return Abort();
  WriteRecords(last);
}

void Session::WriteRecords(bool last) {
  auto done = Guarded(&Session::OnRecordsSent, last);
  const net::const_buffer records(sending_.view().data(), sending_.size());
  if (whole_) {
    net::async_write(stream_, records, std::move(done));
  } else if (!last) {
    net::async_write(stream_, http::make_chunk(records), std::move(done));
  } else if (sending_.empty()) {
    net::async_write(stream_, http::make_chunk_last(), std::move(done));
  } else {
    net::async_write(stream_,
                     beast::buffers_cat(http::make_chunk(records), http::make_chunk_last()),
                     std::move(done));
  }
}

void Session::OnRecordsSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
  writing_ = false;
  if (ec) return Abort();
  body_bytes_ += sending_.size();
  sending_.Clear();
  // The records sent are counted as they go: an answer cut later still
  // counts them.
  std::array<std::uint64_t, zorvane::kAllStatusCount> sent{};
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = sending_counts_[i] - sent_counts_[i];
  host_->metrics.CountNumbers(sent);
  sent_counts_ = sending_counts_;
  numbers_ = std::accumulate(sent_counts_.begin(), sent_counts_.end(), std::uint64_t{0});
  if (!last) return Pump();
  spool_.reset();
  EndRequest();
  if (!keep_alive_) return Linger();
  WaitForRequest();
}

}  // namespace serve
