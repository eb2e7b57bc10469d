/*
 * Parses zorvane-serve's command line into Options and holds its help text. ParseOptions registers
 * three flags and the names in kValueOptions with tools::CommandLine, parses, answers --help, and
 * refuses any leftover argument. It then runs each value through its option's reader in table
 * order, and the first bad value ends parsing with status 2. A nullopt return means the service
 * should go on; a number is the exit status to return at once.
 */
#include "serve/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/common/command_line.h"

namespace serve {

// Written to standard output as it is for --help; the suffixes and ranges it states are the ones
// the parsers below accept.
const char kHelp[] =
    "Usage: zorvane-serve [OPTION]...\n"
    "\n"
    "Answers number lookups over HTTP: which carrier issued an eleven-digit\n"
    "Chinese mobile number and where it belongs, judged exactly as the Zorvane\n"
    "window and zorvane-lookup --batch judge it; on request landlines and\n"
    "service numbers too, and the cities of an area code, name or postal code.\n"
    "The carrier is the block's original one: since 2019 a mobile number may\n"
    "have moved to another carrier.\n"
    "\n"
    "Options:\n"
    "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8086; an IPv6\n"
    "                         address in brackets, [::1]:8086; port 0 picks a\n"
    "                         free one, named in the 'listening on' line)\n"
    "  --db PATH              the database file (default: $ZORVANE_DB, else the\n"
    "                         installed database)\n"
    "  --threads N            threads answering requests (default: one per core)\n"
    "  --max-body BYTES       the largest POST body (default 64M; K, M and G\n"
    "                         suffixes count in 1024s)\n"
    "  --max-spool BYTES      the most disk that answers waiting for their\n"
    "                         clients hold, all connections together (default\n"
    "                         4G), in unnamed files in $TMPDIR (else /tmp): a\n"
    "                         client that sends its whole body before it reads\n"
    "                         gets its answer whole; past the bound the answer\n"
    "                         is cut (no last chunk) and the log says why\n"
    "  --access-log FILE      one line per request, appended to FILE, a regular\n"
    "                         file (lines it cannot take in time are dropped and\n"
    "                         counted, never waited for)\n"
    "  --access-log-without-queries\n"
    "                         the access log shows a target's query string as\n"
    "                         '?-': the numbers looked up by GET stay out of it\n"
    "  --read-timeout SECS    time to read a request's header once its first\n"
    "                         byte came, and to receive each piece of a body or\n"
    "                         send each piece of an answer (default 10)\n"
    "  --idle-timeout SECS    time a kept-alive connection may wait for its\n"
    "                         next request (default 60)\n"
    "  --max-connections N    connections open at once; one more is answered 503\n"
    "                         and closed (default 10000). Each holds at most\n"
    "                         about 600 KiB while answered, 8.4 MiB for an\n"
    "                         HTTP/1.0 POST: 5.8 GiB at 10000 connections, 84 GiB\n"
    "                         if all were HTTP/1.0 POSTs at their largest\n"
    "  --stop-timeout SECS    on SIGTERM or SIGINT, time for the requests in\n"
    "                         flight to finish (default 10)\n"
    "  --allow-host NAME      answer requests whose Host is NAME too (again for\n"
    "                         more names); IP addresses and localhost are always\n"
    "                         answered, any other name 421, so that no page on\n"
    "                         another site reaches the service by DNS rebinding\n"
    "  --info-shows-path      GET /v1/info names the database file's path\n"
    "                         (left out by default: it tells a stranger about\n"
    "                         the machine)\n"
    "  --help                 this text\n"
    "\n"
    "Endpoints:\n"
    "  GET /v1/lookup?number=TEXT[&normalize=1][&all_numbers=1]\n"
    "      200, application/json: the number's record, the object that\n"
    "      zorvane-lookup --batch --format jsonl writes for TEXT as a line:\n"
    "      input, status, block, carrier, area, province, city, zip,\n"
    "      area_code. status is ok, not_found, bad_length or bad_prefix; a bad\n"
    "      number is a 200 with its status. The query is form-encoded ('+'\n"
    "      is a blank; send + as %2B). normalize=1 first accepts pasted forms\n"
    "      (blanks, dashes, dots, full-width digits, +86/0086/86), as\n"
    "      --normalize does in zorvane-lookup --batch. all_numbers=1 also reads\n"
    "      a text that is not a mobile number as a landline or a service\n"
    "      number, as --all-numbers does: statuses landline and service, and\n"
    "      two more fields, service_class and service_name (with normalize=1\n"
    "      too).\n"
    "  POST /v1/lookup[?normalize=1][&all_numbers=1]\n"
    "      The body: numbers one per line (text/plain, UTF-8; blank lines are\n"
    "      skipped, a trailing CR is dropped, as in the batch) or a JSON array\n"
    "      of strings (application/json; one record per string, empty ones\n"
    "      too). 200, one record per number in input order, streamed: JSON\n"
    "      Lines (application/x-ndjson, the default), or CSV or TSV with their\n"
    "      header line when Accept asks for text/csv or\n"
    "      text/tab-separated-values: byte for byte the batch's output. A\n"
    "      text longer than 1024 bytes is judged and shown by its first 1024.\n"
    "      An error in a JSON body found after the answer has begun ends the\n"
    "      answer without its last chunk (and closes the connection), so a\n"
    "      cut answer never looks whole. HTTP/1.0 has no chunks: its answer\n"
    "      comes whole with its length, up to 8 MiB, else 413.\n"
    "  GET /v1/cities?area_code=CODE | ?name=NAME | ?zip=ZIP\n"
    "      Exactly one of the three, form-encoded UTF-8 (name=%E6%B7%B1%E5%9C%B3).\n"
    "      200, application/json:\n"
    "      {\"cities\":[{\"area_code\":\"0755\",\"province\":\"广东\",\"city\":\"深圳\",\n"
    "      \"zip\":\"518000\"},...]}, the cities of the area code (with or\n"
    "      without its 0), of the name (a city's or a province's, with or\n"
    "      without 市, 省 and the like; 吉林 gives the province's cities and the\n"
    "      city) or of the postal code. For name=, each city also has\n"
    "      \"blocks\":{\"CARRIER\":N,...}, its blocks by carrier, most first. A\n"
    "      key that names no city is a 200 with an empty list.\n"
    "  GET /v1/info     data version, rows, when the data was loaded, the\n"
    "                   file's path (with --info-shows-path), whether the\n"
    "                   answers come from its lookup image or its table, the\n"
    "                   library's version\n"
    "  GET /healthz     200 once data is loaded, else 503\n"
    "  GET /            the lookup as a web page, for a browser; ?number=N\n"
    "                   answers the page with N's answer (no script needed);\n"
    "                   its files are under /static/\n"
    "  GET /v1/openapi.json  this API's description, OpenAPI 3.1\n"
    "  GET /metrics     Prometheus text format: requests by endpoint and\n"
    "                   status code, a latency histogram, numbers by status,\n"
    "                   the data version and load time, reloads done and\n"
    "                   failed, connections, access-log lines dropped\n"
    "  (HEAD too, wherever GET goes.)\n"
    "\n"
    "Errors are JSON objects, {\"status\":N,\"error\":\"...\"}: 400 a missing\n"
    "number, an unknown parameter, one given twice or with a bad value, not\n"
    "exactly one key of /v1/cities, or a body that is not text or a JSON array\n"
    "of strings; 404 an unknown path; 405 a wrong method; 408 a request that\n"
    "does not come within --read-timeout; 411 an HTTP/1.0 POST without a\n"
    "Content-Length; 413 a body over --max-body; 414 a request line over\n"
    "8 KiB; 421 a Host this service does not answer for (--allow-host); 431 a\n"
    "header block over 16 KiB; 501 a method HTTP does not\n"
    "define; 503 no data loaded, or a connection past --max-connections.\n"
    "\n"
    "Signals:\n"
    "  SIGHUP   open the database again and check it (password, lookup\n"
    "           image, rows); only a good file is swapped in, requests in\n"
    "           flight finish on the data they started with. A bad file is\n"
    "           refused with one line on standard error and the old data goes\n"
    "           on. The access log is opened again (for logrotate).\n"
    "  SIGTERM, SIGINT\n"
    "           stop accepting, let the requests in flight finish (at most\n"
    "           --stop-timeout), exit 0.\n"
    "\n"
    "Without data at the start (a missing or bad file) the service runs and\n"
    "answers 503 until a SIGHUP brings good data. Events go to standard\n"
    "error, one line each.\n"
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot listen or open\n"
    "the access log, 2 usage error.\n";

namespace {

int UsageError(const std::string& message) {
  // A two-line message on standard error, then status 2, the usage error of the help text.
  std::fprintf(stderr, "zorvane-serve: %s\nTry 'zorvane-serve --help'.\n", message.c_str());
  return 2;
}

template <typename T>
bool ParseWhole(std::string_view text, T* out) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *out);
  // from_chars must consume the whole text: "12x", "" and a value out of T's range all fail, as do
  // a leading '+' and blanks, which from_chars does not accept.
  return ec == std::errc() && at == end && !text.empty();
}

bool ParseListen(std::string_view text, Options* options) {
  // The last ':' splits off the port, so an IPv6 address keeps its own colons: [::1]:8086 gives
  // host ::1 and port 8086, and so does an unbracketed ::1:8086.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  // Brackets come off only as a pair.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // An empty host, as in ":8086" or "[]:8086", is refused.
  if (host.empty()) return false;
  // The address is stored even when the port then fails; the failure ends parsing anyway.
  options->address = std::string(host);
  return ParseWhole(text.substr(colon + 1), &options->port);
}

bool ParseBytes(std::string_view text, std::uint64_t* out) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    // One trailing K, M or G, in either case, multiplies by 1024, 1024 squared or 1024 cubed:
    // "64M" gives 67108864.
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = std::uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = std::uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = std::uint64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  std::uint64_t value = 0;
  // The bound keeps value times unit at or below 1 TiB, so the product cannot overflow: 1024G
  // passes and 1025G fails. Zero is refused, as is a bare suffix, which leaves an empty text.
  if (!ParseWhole(text, &value) || value == 0 || value > (std::uint64_t{1} << 40) / unit) {
    return false;
  }
  *out = value * unit;
  return true;
}

bool ParseSeconds(const std::string& text, std::chrono::milliseconds* out) {
  char* end = nullptr;
  // strtod takes fractions and exponents, so "0.5" and "1e1" both pass; end must reach the
  // terminator, so trailing text fails.
  const double seconds = std::strtod(text.c_str(), &end);
  // On "" strtod leaves end at the start, which is already the terminator, so only the empty check
  // refuses it. "nan" and "inf" fail isfinite, and the range is 1 ms to one day.
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.001 ||
      seconds > 86400) {
    return false;
  }
  *out = std::chrono::milliseconds(std::llround(seconds * 1000));
  return true;
}

// The options that take a value, each checked as it is read into *options;
// a repeated one counts as given last (--allow-host adds each), and every
// value given must be good.
struct ValueOption {
  std::string_view name;
  // Stores the value into *options and returns whether it is good; several readers store the value
  // before they find it bad.
  bool (*read)(const std::string& value, Options* options);
};

// Values are read in this table's order, option by option, so when several are bad, the one listed
// first here is the one reported.
constexpr ValueOption kValueOptions[] = {
    {"listen", [](const std::string& v, Options* o) { return ParseListen(v, o); }},
    {"db",
     [](const std::string& v, Options* o) {
       o->database = v;
       // An empty --db is refused, after it has been stored.
       return !v.empty();
     }},
    {"threads",
     [](const std::string& v, Options* o) {
       // 1 to 256 threads; 0 is refused here, though main reads a threads value of 0 as one per
       // core.
       return ParseWhole(v, &o->threads) && o->threads >= 1 && o->threads <= 256;
     }},
    {"max-body", [](const std::string& v, Options* o) { return ParseBytes(v, &o->max_body); }},
    {"max-spool", [](const std::string& v, Options* o) { return ParseBytes(v, &o->max_spool); }},
    {"access-log",
     [](const std::string& v, Options* o) {
       o->access_log = v;
       return !v.empty();
     }},
    {"read-timeout",
     [](const std::string& v, Options* o) { return ParseSeconds(v, &o->read_timeout); }},
    {"idle-timeout",
     [](const std::string& v, Options* o) { return ParseSeconds(v, &o->idle_timeout); }},
    {"max-connections",
     [](const std::string& v, Options* o) {
       // At least one connection, with no upper bound here; main may still lower it to fit the
       // descriptor limit.
       return ParseWhole(v, &o->max_connections) && o->max_connections >= 1;
     }},
    {"allow-host",
     [](const std::string& v, Options* o) {
       o->allowed_hosts.push_back(v);
       // The name is pushed before it is checked; a colon, slash, bracket or blank refuses it, so
       // no port or bracketed address can be given.
       return !v.empty() && v.find_first_of(":/[] ") == std::string::npos;
     }},
    {"stop-timeout",
     [](const std::string& v, Options* o) { return ParseSeconds(v, &o->stop_timeout); }},
};

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options* options) {
  tools::CommandLine command_line;
  command_line.AddFlag("help");
  command_line.AddFlag("info-shows-path");
  command_line.AddFlag("access-log-without-queries");
  for (const ValueOption& option : kValueOptions) command_line.AddValue(option.name);
  // Errors that CommandLine itself finds go straight out as a usage error.
  if (std::optional<std::string> error = command_line.Parse(argc, argv)) return UsageError(*error);
  // --help is answered before any value is checked, so it wins even over bad values: status 0, or
  // 1 when the text could not be written out.
  if (command_line.Count("help") != 0) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  options->info_shows_path = command_line.Count("info-shows-path") != 0;
  // Queries are logged unless the flag is given.
  options->log_queries = command_line.Count("access-log-without-queries") == 0;
  // Only the first leftover is named: one starting with '-' as an unknown option, any other as a
  // stray argument.
  if (!command_line.rest().empty()) {
    const std::string& arg = command_line.rest().front();
    return UsageError(arg.starts_with("-") ? "unknown option " + arg
                                           : "no arguments besides options: " + arg);
  }
  for (const ValueOption& option : kValueOptions) {
    // A repeated option's values are read in the order given, so the last one stands, except for
    // --allow-host, which collects each.
    for (const std::string& value : command_line.Values(option.name)) {
      if (!option.read(value, options)) {
        return UsageError("bad value for --" + std::string(option.name) + ": " + value);
      }
    }
  }
  // No exit status: the options are complete and the service goes on.
  return std::nullopt;
}

}  // namespace serve
