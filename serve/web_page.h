// The lookup as a web page, for a person in a browser. GET / answers the
// page; GET /?number=TEXT answers it with TEXT's answer in place, judged as
// the batch judges a line, so that the page works without its script. The
// script and the style are files of the page's own, served beside it; the
// page loads nothing from anywhere else.
#pragma once

#include <string_view>

#include "serve/dataset.h"
#include "serve/replies.h"

namespace serve {

// The page, with the answer to the query's number when it has one (the
// box's text: the text's first line cut to the number box's 11 GBK bytes).
// A bad query answers the page with status 400 and says why.
Reply PageReply(std::string_view query, const Dataset* data);

// The page with an error said on it (UTF-8), for a browser that asked for
// HTML and met one.
Reply ErrorPage(unsigned status, std::string_view message);

// The page's own files: /static/page.js, /static/page.css, the program's
// icon /static/icon.svg and
// /static/gbk.bin (which characters GBK has, one bit for each of the
// 65,536 UTF-16 code units, for the number box's byte count).
bool IsAsset(std::string_view path);
Reply AssetReply(std::string_view path);

}  // namespace serve
