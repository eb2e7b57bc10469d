#include "serve/web_page.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/number_box.h"
#include "lookup/lookup_command.h"
#include "os/gbk.h"
#include "serve/query.h"

namespace zorvane_embedded {
extern const std::string_view kPageHtml;
extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;
extern const std::string_view kPageIcon;
}  // namespace zorvane_embedded

namespace serve {
namespace {

// Nothing from other origins, no inline script or style, no plugins, no
// framing; the script may only reach the service itself. The report-only
// policy asks for Trusted Types: the script never writes HTML, so any
// HTML sink it used would show up as a report.
constexpr std::string_view kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
constexpr std::string_view kReportOnlyPolicy = "require-trusted-types-for 'script'";

// The page's text, UTF-8, escaped for HTML text and attribute values.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // A control character is no text of a page (a NUL ends some
        // parsers' reading): it shows as U+FFFD, as the CSV has it.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == '\x7f') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Utf8(std::string_view gbk) { return os::GbkToUtf8(gbk); }

// The window's lines, with "\n" for its "\r\n".
std::string Lines(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// The window's texts for the page's script, as a JSON object that the page
// carries as data (never run).
std::string TextsJson() {
  const 查询文本& t = 查询文本表();
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"number_head", &t.号码行头},
      {"carrier_head", &t.供应商行头},
      {"carrier_missing", &t.供应商缺失行},
      {"area_head", &t.归属地行头},
      {"area_missing", &t.归属地缺失行},
      {"box_title", &t.提示框标题},
      {"bad_length", &t.位数错误},
      {"bad_prefix", &t.首位错误},
      {"welcome", &t.欢迎文本},
      {"initial", &t.初始文本}};
  std::string json = "{";
  for (const auto& [name, text] : fields) {
    if (json.size() > 1) json += ',';
    json += JsonString(name);
    json += ':';
    json += JsonString(Lines(Utf8(*text)));
  }
  json += '}';
  // Inside a script element only "</" could end it early.
  std::string safe;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '<') {
      safe += "\\u003c";
    } else {
      safe += json[i];
    }
  }
  return safe;
}

struct Answer {
  std::string message;  // the box's message, or empty
  std::string result;   // the result box's text
};

// What the window shows for the box's text, given the record the batch
// writes for it.
Answer AnswerOf(std::string_view box_text, const zorvane::Record& record) {
  const 查询文本& t = 查询文本表();
  Answer answer;
  switch (record.status) {
    case zorvane::Status::kOk:
    case zorvane::Status::kNotFound:
      answer.result = Utf8(t.号码行头) + std::string(box_text) + "\n";
      answer.result += record.carrier.empty()
                           ? Lines(Utf8(t.供应商缺失行))
                           : Utf8(t.供应商行头) + std::string(record.carrier) + "\n";
      answer.result += record.area.empty() ? Lines(Utf8(t.归属地缺失行))
                                           : Utf8(t.归属地行头) + std::string(record.area) + "\n";
      break;
    case zorvane::Status::kBadPrefix:
      answer.message = Utf8(t.首位错误);
      answer.result = Utf8(t.欢迎文本);
      break;
    default:
      answer.message = Utf8(t.位数错误);
      answer.result = Utf8(t.欢迎文本);
      break;
  }
  return answer;
}

// The box's text for a submitted one: its first line, cut as a paste is.
std::string BoxText(std::string_view submitted) {
  std::string_view line = submitted.substr(0, submitted.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return os::GbkToUtf8(截取号码框容量(os::Utf8ToGbk(line)));
}

void Replace(std::string* page, std::string_view marker, std::string_view text) {
  if (const std::size_t at = page->find(marker); at != std::string::npos) {
    page->replace(at, marker.size(), text);
  }
}

Reply Page(unsigned status, const Answer& answer, std::string_view error) {
  std::string page(zorvane_embedded::kPageHtml);
  // The texts never change while the service runs: made once.
  static const std::string kTexts = TextsJson();
  Replace(&page, "<!--ZV:TEXTS-->", kTexts);
  Replace(&page, "<!--ZV:ERROR-->", Html(error));
  Replace(&page, "<!--ZV:TITLE-->",
          answer.message.empty() ? "" : Html(Utf8(查询文本表().提示框标题)));
  Replace(&page, "<!--ZV:MESSAGE-->", Html(answer.message));
  Replace(&page, "<!--ZV:RESULT-->", Html(answer.result));
  Replace(&page, "<!--ZV:SHOWN-->", answer.message.empty() ? "hidden" : "");
  Reply reply{status, "text/html; charset=utf-8", std::move(page)};
  reply.security_policy = kSecurityPolicy;
  reply.security_policy_report_only = kReportOnlyPolicy;
  reply.cache_control = "no-store";
  return reply;
}

// Two bits for each UTF-16 code unit: 0 when GBK lacks the character (the
// box holds "?" for it), else its length in GBK bytes (1 or 2).
std::string GbkLengths() {
  std::string table(65536 / 4, '\0');
  for (std::uint32_t unit = 0; unit < 65536; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // half a character
    const std::u16string one(1, static_cast<char16_t>(unit));
    const std::string gbk = os::UnicodeToGbk(one);
    const bool lacking = gbk == "?" && unit != u'?';
    const std::uint32_t length = lacking ? 0 : static_cast<std::uint32_t>(gbk.size());
    table[unit / 4] = static_cast<char>(static_cast<unsigned char>(table[unit / 4]) |
                                        (length << (2 * (unit % 4))));
  }
  return table;
}

}  // namespace

Reply PageReply(std::string_view query, const Dataset* data) {
  const Answer initial{.message = "", .result = Utf8(查询文本表().初始文本)};
  LookupQuery parsed;
  if (ParseLookupQuery(query, &parsed)) {
    return Page(400, initial, "查询参数有误：页面只接受一个 number 参数");
  }
  // The page answers as the window does: a mobile number, as it is typed.
  if (parsed.normalize || parsed.all_numbers) {
    return Page(400, initial,
                "页面只接受 number 参数；normalize 和 all_numbers 是 /v1/lookup 的参数");
  }
  if (!parsed.number) return Page(200, initial, "");
  if (!data) return Page(503, initial, "查询服务暂时没有可用的数据，请稍后重试");
  const std::string box = BoxText(*parsed.number);
  return Page(200, AnswerOf(box, data->database->Lookup(box, {})), "");
}

Reply ErrorPage(unsigned status, std::string_view message) {
  return Page(status, {.message = "", .result = Utf8(查询文本表().初始文本)}, message);
}

bool IsAsset(std::string_view path) {
  return path == "/static/page.js" || path == "/static/page.css" || path == "/static/icon.svg" ||
         path == "/static/gbk.bin";
}

Reply AssetReply(std::string_view path) {
  Reply reply;
  reply.cache_control = "no-cache";
  if (path == "/static/page.js") {
    reply.content_type = "text/javascript; charset=utf-8";
    reply.body = std::string(zorvane_embedded::kPageScript);
  } else if (path == "/static/icon.svg") {
    reply.content_type = "image/svg+xml";
    reply.body = std::string(zorvane_embedded::kPageIcon);
  } else if (path == "/static/page.css") {
    reply.content_type = "text/css; charset=utf-8";
    reply.body = std::string(zorvane_embedded::kPageStyle);
  } else {
    static const std::string table = GbkLengths();
    reply.content_type = "application/octet-stream";
    reply.body = table;
  }
  return reply;
}

}  // namespace serve
