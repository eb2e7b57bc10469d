// POST streaming: a lookup's body is read in pieces and each piece fed to
// the LookupStream as it comes, so that a body of any length (up to
// --max-body) needs the memory of one piece. The records go out as chunks
// once enough have gathered (HTTP/1.1); a body that ends before the first
// send is answered whole, with its length. HTTP/1.0 has no chunks, and an
// answer that ends with the connection looks whole even when it was cut:
// its answers are always whole, with their length, up to kMaxWholeAnswer.
#include <boost/asio/write.hpp>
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
  lookup_->stream.Begin(&out_);
  head_sent_ = false;
  body_bytes_ = 0;
  if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kBodyPiece);
  // Beast reads as much as the buffer has room for: room for large reads.
  buffer_.reserve(kReadBuffer - kMaxHeader);

  if (parser_->is_done()) return FinishPost();
  // HTTP/1.0 has no interim answers: its client would take one for the answer.
  if (version_ >= 11 && beast::iequals(request[http::field::expect], "100-continue")) {
    continue_.emplace(http::status::continue_, version_);
    stream_.expires_after(config().read_timeout);
    http::async_write(stream_, *continue_,
                      beast::bind_front_handler(&Session::OnContinueSent, shared_from_this()));
    return;
  }
  ReadBody();
}

void Session::OnContinueSent(beast::error_code ec, std::size_t /*bytes*/) {
  if (ec) return Close();
  ReadBody();
}

void Session::ReadBody() {
  auto& body = parser_->get().body();
  body.data = piece_.get();
  body.size = kBodyPiece;
  body.more = true;
  stream_.expires_after(config().read_timeout);
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&Session::OnBody, shared_from_this()));
}

void Session::OnBody(beast::error_code ec, std::size_t /*bytes*/) {
  if (ec == http::error::need_buffer) ec = {};
  if (ec == http::error::body_limit) return PostFailed(TooLarge());
  if (IsParseError(ec)) {
    // A broken chunk, or a body that ended before its length.
    return PostFailed(
        ErrorReply(400, "the body could not be read: " + std::string(ParseFaultOf(ec))));
  }
  if (ec) return Abort();  // timed out or reset: nobody to answer
  const std::size_t got = kBodyPiece - parser_->get().body().size;
  if (!lookup_->stream.Feed(std::string_view(piece_.get(), got), &out_)) {
    return PostFailed(ErrorReply(400, lookup_->stream.error()));
  }
  if (parser_->is_done()) return FinishPost();
  if (version_ < 11) {
    if (out_.size() > kMaxWholeAnswer) return PostFailed(WholeAnswerTooLarge());
  } else if (out_.size() >= kSendAt) {
    return SendRecords(false);
  }
  ReadBody();
}

void Session::FinishPost() {
  if (!lookup_->stream.Finish(&out_)) {
    return PostFailed(ErrorReply(400, lookup_->stream.error()));
  }
  if (version_ < 11 && out_.size() > kMaxWholeAnswer) return PostFailed(WholeAnswerTooLarge());
  numbers_ = lookup_->stream.numbers();
  host_->metrics.CountNumbers(lookup_->stream.counts());
  if (!head_sent_) {
    // All of it fits in one answer of known length.
    return Send(Reply{200, std::string(ContentTypeOf(format_)), std::string(out_.view())});
  }
  SendRecords(true);
}

Reply Session::WholeAnswerTooLarge() const {
  return ErrorReply(413, "the answer passes " + std::to_string(kMaxWholeAnswer >> 20) +
                             " MiB, the most an HTTP/1.0 answer is given whole with its "
                             "length; send the request in HTTP/1.1, which streams the answer");
}

void Session::PostFailed(Reply reply) {
  keep_alive_ = false;
  if (!head_sent_) return Send(std::move(reply));
  // The 200 is gone: the answer ends without its last chunk, which the
  // client's HTTP library reports as an error.
  status_ = reply.status;
  Abort();
}

// Sends the records gathered so far. The first time, the header goes
// first.
void Session::SendRecords(bool last) {
  status_ = 200;
  stream_.expires_after(config().read_timeout);
  if (head_sent_) return WriteRecords(last);
  head_sent_ = true;
  if (host_->stopping) keep_alive_ = false;
  auto& head = stream_head_.emplace(http::status::ok, version_);
  SetCommonHeaders(head);
  head.set(http::field::content_type, ContentTypeOf(format_));
  head.keep_alive(keep_alive_);
  head.chunked(true);  // only HTTP/1.1 answers are streamed
  serializer_.emplace(head);
  http::async_write_header(
      stream_, *serializer_,
      beast::bind_front_handler(&Session::OnHeadSent, shared_from_this(), last));
}

void Session::OnHeadSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
  if (ec) return Abort();
  WriteRecords(last);
}

void Session::WriteRecords(bool last) {
  auto done = beast::bind_front_handler(&Session::OnRecordsSent, shared_from_this(), last);
  const net::const_buffer records(out_.view().data(), out_.size());
  if (!last) {
    net::async_write(stream_, http::make_chunk(records), std::move(done));
  } else if (out_.empty()) {
    net::async_write(stream_, http::make_chunk_last(), std::move(done));
  } else {
    net::async_write(stream_,
                     beast::buffers_cat(http::make_chunk(records), http::make_chunk_last()),
                     std::move(done));
  }
}

void Session::OnRecordsSent(bool last, beast::error_code ec, std::size_t /*bytes*/) {
  body_bytes_ += out_.size();
  out_.Clear();
  if (ec) return Abort();
  if (!last) return ReadBody();
  EndRequest();
  if (!keep_alive_) return Linger();
  WaitForRequest();
}

}  // namespace serve
