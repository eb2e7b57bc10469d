// A whole reply as an HTTP response: the headers every answer carries
// (SetCommonHeaders, Content-Type, Allow for a 405, Retry-After for a 503), the
// connection's fate and the length. The session sends it; the listener
// sends its bytes to a connection it refuses.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "serve/replies.h"

namespace serve {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// The headers every answer carries, a streamed one too: Server, Date,
// nosniff (so that no browser takes a JSON or CSV answer for a page or a
// script), a Content-Security-Policy that allows nothing and no framing
// (a page's own replaces it), and Referrer-Policy: no-referrer.
void SetCommonHeaders(boost::beast::http::fields& fields);

// For a HEAD the body is left out and only its length is told.
Response ResponseOf(Reply reply, unsigned version, bool keep_alive, bool head);

// The response's bytes on the wire.
std::string ResponseBytes(const Response& response);

}  // namespace serve
