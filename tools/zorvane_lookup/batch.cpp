/*
 * Runs the lookup tool's batch mode. ParseOptions fills an Options from the command line, and
 * RunBatch then opens every input before the database, so a bad input path fails before any lookup
 * work starts. A Relay reads the inputs' lines, judges them with the database image and
 * LineOptions, and writes formatted records to standard output. Known input sizes add up to a
 * total that drives the optional Progress bar, ticked from the relay's callback; an unknown size
 * turns the bar off. Read and write errors are reported after the run, and the summary, taken from
 * the relay's counts, is printed only when the run succeeded.
 */
#include "tools/zorvane_lookup/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "core/location_data.h"
#include "core/records.h"
#include "os/os.h"
#include "platform/ado/provider_file.h"
#include "tools/common/command_line.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "tools/zorvane_lookup/batch_lines.h"
#include "tools/zorvane_lookup/batch_relay.h"
#include "tools/zorvane_lookup/default_database.h"
#include "tools/zorvane_lookup/progress_line.h"

namespace {

using namespace batch;

// Printed verbatim by --help in ParseOptions; the option names it lists must match the ones
// ParseOptions registers.
constexpr char kHelp[] =
    "Usage: zorvane-lookup --batch [OPTION]...\n"
    "\n"
    "Looks up a list of numbers, one per line, and writes one record per\n"
    "non-blank line, in input order, to standard output (always UTF-8). Each\n"
    "line is judged exactly as the Zorvane window judges the same text pasted\n"
    "into its number box, so the two never disagree.\n"
    "\n"
    "Options:\n"
    "  --input FILE     read FILE; repeat for several files, read in turn\n"
    "                   ('-' and the default: standard input)\n"
    "  --encoding ENC   the input's encoding: utf-8 (default) or gbk\n"
    "  --format FMT     tsv (default), csv or jsonl\n"
    "  --bom            begin a tsv or csv output with a UTF-8 byte-order mark,\n"
    "                   by which a spreadsheet program (Excel on a Chinese\n"
    "                   Windows, which otherwise reads GBK) opens it as UTF-8\n"
    "  --normalize      first accept the pasted forms listed below\n"
    "  --all-numbers    also read a line that is not a mobile number as a\n"
    "                   landline or a service number (see below)\n"
    "  --summary        at the end, counts per status and per carrier on\n"
    "                   standard error\n"
    "  --quiet          no progress bar (shown only when standard error is a\n"
    "                   terminal, standard output is not, and every input is\n"
    "                   a file of known size)\n"
    "  --db PATH        the database file (default: $ZORVANE_DB, else\n"
    "                   Source/Mobile_DB.dat beside the program, else the\n"
    "                   installed database)\n"
    "  --help           this text\n"
    "\n"
    "Lines: blank lines (nothing but spaces, tabs, CR, VT, FF) are skipped; a\n"
    "trailing CR is not part of a line; a UTF-8 byte-order mark at the start\n"
    "of an input is skipped. A line longer than 1024 bytes is judged, tested\n"
    "for blanks and shown by its first 1024 bytes (a character cut there\n"
    "shows as U+FFFD); the window reads no more than its first 11 bytes.\n"
    "\n"
    "Fields, in this order:\n"
    "  input      the line as given; bytes that are not valid in the input's\n"
    "             encoding are shown as U+FFFD (and, like any character that is\n"
    "             not part of a number, end the number), and so are, in tsv\n"
    "             and csv, controls, DEL and bidirectional controls (jsonl\n"
    "             escapes them)\n"
    "  status     ok          accepted, and the block is in the database\n"
    "             not_found   accepted, but the block is not in the database\n"
    "             bad_length  rejected with the window's digit-count message\n"
    "             bad_prefix  rejected with the window's first-digit message\n"
    "  block      the number block the window asks the database for, for\n"
    "             rejected lines too (abc: 0000000, -1380013800: -1-2-4-9-1-1-2)\n"
    "  carrier, area, province, city, zip, area_code\n"
    "             the block's data; empty (null in jsonl) unless status is ok\n"
    "\n"
    "Judgement: a line goes into the number box as a paste would, so it is\n"
    "cut to the box's 11 bytes (in GBK, where a full-width character takes\n"
    "two); its numeric prefix is then taken (exponents like 1.38e10 count)\n"
    "and it is accepted when that is an eleven-digit number beginning with 1.\n"
    "So 138001380001 is cut to 13800138000 (ok), +86 13800138000 is cut to\n"
    "+86 1380013 (bad_length), and 23800138000 is bad_prefix.\n"
    "\n"
    "--normalize forms (used only when they leave exactly eleven digits; any\n"
    "other line is judged as it stands):\n"
    "  - blanks (space, tab, no-break space, ideographic space) at either end\n"
    "    are dropped;\n"
    "  - runs of blanks, dashes (- ‐ ‑ ‒ – — − －) and dots (. ．) between\n"
    "    two digits are dropped: 138 0013 8000, 138-0013-8000, 138.0013.8000;\n"
    "  - full-width digits count as digits: １３８００１３８０００;\n"
    "  - a leading +86, 0086 or 86 followed by exactly eleven digits is\n"
    "    dropped: +86 138 0013 8000, 0086-138-0013-8000, 8613800138000.\n"
    "\n"
    "--all-numbers: a line rejected as a mobile number (bad_length,\n"
    "bad_prefix) is also tried as\n"
    "  landline  0, an area code known to the database (10, 2x or three\n"
    "            digits) and 8 digits after a two-digit code, 7 or 8 after a\n"
    "            three-digit one: 01012345678; or +86, 0086 or 86 and the code\n"
    "            without its 0: +862152345678. With --normalize also blanks,\n"
    "            dashes, dots and parentheses: (0755) 2345-6789. block is the\n"
    "            national number; area_code, province, city and zip are the\n"
    "            code's (a shared code names all its cities in the order of\n"
    "            their postal codes, joined by /); carrier is empty\n"
    "  service   emergency (110 报警, 119 火警, 120 急救, 122 交通事故, 12110,\n"
    "            12119, 12395), public_service (114, 12xxx), carrier_service\n"
    "            (10086, 10010, 10000, 10099: the carrier's name; 100xx),\n"
    "            national_service (95xxx, 96xxx, and six digits) or toll_free\n"
    "            (400 and 800 and seven digits); block is the number\n"
    "and the records end in two more fields: service_class (a service's\n"
    "class) and service_name (its well-known name, where it has one); both\n"
    "empty otherwise. Any other line keeps its rejection. Without\n"
    "--all-numbers nothing changes.\n"
    "The carrier is the block's original one: since 2019 a mobile number may\n"
    "have moved to another carrier.\n"
    "\n"
    "Formats:\n"
    "  tsv    a header line, then fields separated by tabs, lines ended by LF;\n"
    "         a backslash, tab, CR or LF in a field is written \\\\ \\t \\r \\n\n"
    "  csv    RFC 4180: a header line, fields separated by commas, lines ended\n"
    "         by CR LF; a field with a comma, quote, CR or LF is quoted, and\n"
    "         quotes in it are doubled\n"
    "  jsonl  one JSON object per line, keys as the field names\n"
    "\n"
    "Example:\n"
    "  $ printf '13800138000\\n+86 138-0013-8000\\n2380013800\\n' |\n"
    "      zorvane-lookup --batch --normalize\n"
    "  input\tstatus\tblock\tcarrier\tarea\tprovince\tcity\tzip\tarea_code\n"
    "  13800138000\tok\t1380013\t中国移动\t北京\t北京\t北京\t100000\t010\n"
    "  +86 138-0013-8000\tok\t1380013\t中国移动\t北京\t北京\t北京\t100000\t010\n"
    "  2380013800\tbad_length\t0238001\t\t\t\t\t\t\n"
    "\n"
    "Exit status: 0 done (rejected lines are records, not errors), 1 an input,\n"
    "the output or the database could not be read or written, 2 usage error.\n";

// Settings filled by ParseOptions; the defaults here stand when an option is absent, while a
// successful parse always fills inputs (at least "-") and database.
struct Options {
  std::vector<std::string> inputs;
  Encoding encoding = Encoding::kUtf8;
  zorvane::Format format = zorvane::Format::kTsv;
  bool normalize = false;
  bool all_numbers = false;
  bool quiet = false;
  bool bom = false;
  bool summary = false;
  std::string database;
};

// Writes the message and a pointer to the help text on standard error and returns the usage status
// 2, which callers return directly.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "zorvane-lookup: %s\nTry 'zorvane-lookup --batch --help'.\n",
               message.c_str());
  return 2;
}

// Writes the message on standard error and returns status 1; RunBatch also calls it just for the
// message and discards the result when reporting read and write errors.
int Failure(const std::string& message) {
  std::fprintf(stderr, "zorvane-lookup: %s\n", message.c_str());
  return 1;
}

// ASCII-only lowercasing so option values match in any case, e.g. "UTF-8" becomes "utf-8"; bytes
// outside A to Z, non-ASCII ones included, are kept.
std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// Maps an --encoding value to an Encoding, accepting utf8 without the dash and cp936 as another
// name for gbk; any other name gives nullopt, which ParseOptions turns into a usage error.
std::optional<Encoding> EncodingNamed(std::string_view name) {
  const std::string e = Lower(name);
  if (e == "utf-8" || e == "utf8") return Encoding::kUtf8;
  if (e == "gbk" || e == "cp936") return Encoding::kGbk;
  return std::nullopt;
}

// Maps a --format value, in any case, to a Format; anything but tsv, csv or jsonl gives nullopt.
std::optional<zorvane::Format> FormatNamed(std::string_view name) {
  const std::string f = Lower(name);
  if (f == "tsv") return zorvane::Format::kTsv;
  if (f == "csv") return zorvane::Format::kCsv;
  if (f == "jsonl") return zorvane::Format::kJsonl;
  return std::nullopt;
}

// Parses the command line into *options; returns an exit status when the
// run ends here (help or a usage error). A repeated option counts as given
// last, except --input, which adds a file each time.
std::optional<int> ParseOptions(int argc, char** argv, Options* options) {
  // Value options take an argument and flags do not; --batch is registered as a flag so the switch
  // that chose this mode is not reported as unknown.
  tools::CommandLine command_line;
  for (std::string_view name : {"input", "encoding", "format", "db"}) command_line.AddValue(name);
  for (std::string_view name :
       {"batch", "help", "normalize", "all-numbers", "quiet", "summary", "bom"}) {
    command_line.AddFlag(name);
  }
  // A parse error ends the run with status 2 before the help check, so it wins even when --help is
  // also given.
  if (std::optional<std::string> error = command_line.Parse(argc, argv)) return UsageError(*error);
  if (command_line.Count("help") != 0) {
    std::fputs(kHelp, stdout);
    // Help ends the run with status 0, or 1 when standard output cannot be flushed, e.g. a closed
    // pipe.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Numbers come one per line; a lone "--" at the end is harmless.
  const std::vector<std::string>& rest = command_line.rest();
  // Only a leftover that is exactly one "--" is tolerated; any other leftover is reported by its
  // first element.
  if (!rest.empty() && rest != std::vector<std::string>{"--"}) {
    const std::string& arg = rest.front();
    // A leading "--" here means more arguments follow it, which can only be numbers.
    if (arg == "--") return UsageError("the batch mode takes no numbers; use --input");
    // Leftovers starting with -- are options the command line did not register.
    if (arg.starts_with("--")) return UsageError("unknown option " + arg);
    return UsageError("the batch mode takes no numbers (" + arg +
                      "); give them one per line through --input or standard input");
  }
  // Every given --encoding is checked in order, so an unknown earlier value fails even when a
  // later one is valid; the last valid value wins.
  for (const std::string& text : command_line.Values("encoding")) {
    const std::optional<Encoding> encoding = EncodingNamed(text);
    if (!encoding) return UsageError("unknown encoding " + text + " (utf-8 or gbk)");
    options->encoding = *encoding;
  }
  // Same rule as --encoding: each value is checked and the last one wins.
  for (const std::string& text : command_line.Values("format")) {
    const std::optional<zorvane::Format> format = FormatNamed(text);
    if (!format) return UsageError("unknown format " + text + " (tsv, csv or jsonl)");
    options->format = *format;
  }
  options->bom = command_line.Count("bom") != 0;
  // JSON Lines are read by programs, which a mark would trip.
  if (options->bom && options->format == zorvane::Format::kJsonl) {
    return UsageError("--bom goes with --format tsv or csv");
  }
  options->inputs = command_line.Values("input");
  // With no --input, standard input is read, named "-".
  if (options->inputs.empty()) options->inputs.emplace_back("-");
  // The last --db wins; without one, DefaultDatabase() supplies the path.
  options->database = command_line.Count("db") != 0 ? command_line.Last("db") : DefaultDatabase();
  options->normalize = command_line.Count("normalize") != 0;
  options->all_numbers = command_line.Count("all-numbers") != 0;
  options->quiet = command_line.Count("quiet") != 0;
  options->summary = command_line.Count("summary") != 0;
  return std::nullopt;
}

// Seconds on the steady clock, which is monotonic, so differences give the elapsed time used for
// the bar's rate and its redraw throttle.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The progress bar on standard error. It is asked after every piece of
// input, and redraws at most five times a second, and once all is read.
class Progress {
 public:
  // total_bytes is the sum of the input sizes; RunBatch creates a Progress only when that sum is
  // known, so it is never negative here.
  explicit Progress(std::int64_t total_bytes)
      : total_(total_bytes), start_(Now()), line_(os::StandardErrorLineErase()) {}

  void Tick(std::uint64_t rows, std::int64_t bytes_done) {
    const double now = Now();
    // Skips the draw when less than 0.2 s has passed since the last one, unless all bytes are
    // read, so the final state is always drawn.
    if (now - last_ < 0.2 && bytes_done < total_) return;
    last_ = now;
    const double elapsed = now - start_;
    const double rate = elapsed > 0 ? static_cast<double>(rows) / elapsed : 0;
    // Percent of bytes read, e.g. 300 of 1200 bytes gives 25; a zero total, from empty files,
    // shows 100 rather than dividing by zero.
    const int percent = total_ > 0 ? static_cast<int>(100 * bytes_done / total_) : 100;
    // Elapsed seconds are truncated and shown as minutes:seconds, e.g. 125.7 s shows as 2:05.
    const auto seconds = static_cast<long>(elapsed);
    char text[128];
    std::snprintf(text, sizeof text, "%3d%%  %llu rows  %.1f M rows/s  %ld:%02ld elapsed", percent,
                  static_cast<unsigned long long>(rows), rate / 1e6, seconds / 60, seconds % 60);
    std::fputs(line_.Draw(text).c_str(), stderr);
    // Remembers that a bar is on screen so Finish erases it only when one was drawn.
    drawn_ = true;
  }

  void Finish() {
    // Clears the bar so later error lines and the summary start on a clean line; nothing is
    // written when no tick drew.
    if (drawn_) std::fputs(line_.Clear().c_str(), stderr);
  }

 private:
  std::int64_t total_;
  double start_;
  // Time of the last draw, compared with now in Tick's throttle.
  double last_ = 0;
  bool drawn_ = false;
  ProgressLine line_;
};

// Writes the record count, one line per status and the ok records grouped by carrier to standard
// error; with all_numbers every one of kAllStatusCount statuses is listed, otherwise only the
// first kStatusCount.
void PrintSummary(const LineProcessor& processor, const zorvane::LookupImage& image,
                  bool all_numbers) {
  std::fprintf(stderr, "zorvane-lookup: %llu records\n",
               static_cast<unsigned long long>(processor.records()));
  const std::size_t statuses = all_numbers ? zorvane::kAllStatusCount : zorvane::kStatusCount;
  for (std::size_t s = 0; s < statuses; ++s) {
    const auto status = static_cast<zorvane::Status>(s);
    std::fprintf(stderr, "  %-12s %12llu\n", std::string(zorvane::StatusName(status)).c_str(),
                 static_cast<unsigned long long>(processor.count(status)));
  }
  std::map<std::string, std::uint64_t> by_carrier;
  const std::vector<std::uint64_t>& counts = processor.place_counts();
  // Index 0 of place_counts is skipped; each other index is a place number whose carrier text is
  // read from the image, so places sharing a carrier add up under one name.
  for (std::size_t p = 1; p < counts.size(); ++p) {
    if (counts[p] == 0) continue;
    // The carrier text goes through base::SanitizeUtf8 before it becomes the map key, so texts
    // that sanitize alike are merged into one line.
    by_carrier[base::SanitizeUtf8(image.Text(static_cast<std::uint16_t>(p), zorvane::Field::kT))] +=
        counts[p];
  }
  std::vector<std::pair<std::string, std::uint64_t>> carriers(by_carrier.begin(), by_carrier.end());
  // The map gives name order, and the stable sort by descending count keeps that order among equal
  // counts, e.g. {A:5, B:9, C:5} prints B, A, C.
  std::stable_sort(carriers.begin(), carriers.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (!carriers.empty()) std::fputs("  ok records by carrier:\n", stderr);
  for (const auto& [carrier, count] : carriers) {
    std::fprintf(stderr, "    %12llu  %s\n", static_cast<unsigned long long>(count),
                 carrier.c_str());
  }
}

}  // namespace

// True when --batch appears before any "--"; arguments after "--" are operands, so "-- --batch"
// does not select batch mode.
bool IsBatchCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--batch") == 0) return true;
  }
  return false;
}

// Returns the process exit status: 0 when done, 1 when an input, the output or the database
// failed, 2 for a usage error.
int RunBatch(int argc, char** argv) {
  Options options;
  if (std::optional<int> done = ParseOptions(argc, argv, &options)) return *done;

  // A closed output pipe, or a file grown to its size limit, is an error to
  // report (and the output left with whole records), not a signal to die of.
  os::IgnoreBrokenPipes();

  std::vector<std::unique_ptr<Input>> inputs;
  std::int64_t total_bytes = 0;
  for (const std::string& name : options.inputs) {
    std::string error;
    std::unique_ptr<Input> input =
        Input::Open(name, /*skip_bom=*/options.encoding == Encoding::kUtf8, &error);
    // An input that cannot be opened ends the run before the database is opened or any output is
    // written.
    if (!input) return Failure(error);
    // A negative size marks an input of unknown size, and once one appears the total stays -1,
    // e.g. sizes 100, -1, 50 give 100, then -1, then -1, which keeps the bar off.
    total_bytes = input->size() < 0 || total_bytes < 0 ? -1 : total_bytes + input->size();
    inputs.push_back(std::move(input));
  }

  zorvane::OpenError open_error;
  const std::unique_ptr<zorvane::LocationData> database =
      zorvane::LocationData::Open(options.database, &open_error);
  // A database that cannot be opened ends the run with status 1.
  if (!database) return Failure(open_error.message);
  // An opening notice is printed but does not stop the run.
  if (!database->notice().empty()) {
    std::fprintf(stderr, "zorvane-lookup: %s\n", database->notice().c_str());
  }
  const zorvane::LookupImage& image = database->image();

  // all_numbers also goes to the record format, so the record layout follows the same switch as
  // the judging.
  const zorvane::RecordFormat format(options.format, *database, options.all_numbers);
  std::optional<Progress> progress;
  // Records on the same terminal would be torn apart by the redrawn bar.
  os::File output = os::File::Borrow(os::File::Standard::kOutput);
  // The bar needs no --quiet, a known total, a terminal on standard error and a non-terminal
  // standard output.
  if (!options.quiet && total_bytes >= 0 &&
      os::File::Borrow(os::File::Standard::kError).IsTerminal() && !output.IsTerminal()) {
    progress.emplace(total_bytes);
  }

  Relay relay(std::move(inputs), std::move(output), image, format,
              LineOptions{.encoding = options.encoding,
                          .normalize = options.normalize,
                          .all_numbers = options.all_numbers ? database.get() : nullptr});
  // The bytes EF BB BF are the UTF-8 byte-order mark, given to the relay to begin the output.
  if (options.bom) relay.StartWith("\xEF\xBB\xBF");
  // The callback receives the records and bytes done so far and only feeds the bar; a false result
  // makes the run exit 1 without a summary.
  const bool done = relay.Run([&](std::uint64_t records, std::int64_t bytes) {
    if (progress) progress->Tick(records, bytes);
  });
  if (progress) progress->Finish();
  // A read error keeps the records before it; writing those may fail too.
  if (!relay.read_error().empty()) Failure(relay.read_error());
  // Both errors can be reported in one run, read error first; Failure's status is discarded here
  // because done decides the exit status.
  if (!relay.write_error().empty()) Failure("cannot write the output: " + relay.write_error());
  if (!done) return 1;
  // The summary comes only after a successful run, after the bar has been cleared.
  if (options.summary) PrintSummary(relay.counts(), image, options.all_numbers);
  return 0;
}
