/*
 * Runs the zorvane-db tool. RunZorvaneDb finds the Entry whose name equals the first argument and
 * prints that command's help if any later argument is --help or -h. Otherwise Parse checks the
 * remaining arguments against the Command through tools::CommandLine and builds an Args. The
 * command's run function then reads and writes files through the dbfile library and reports
 * through a Reporter. Usage errors return kExitUsage before any command runs. Failures inside a
 * command go through Reporter::Fail and return kExitFailure.
 */
#include "tools/zorvane_db/commands.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/area_codes.h"
#include "core/lookup_image.h"
#include "dbfile/atomic_file.h"
#include "dbfile/location_db.h"
#include "dbfile/phone_dat.h"
#include "dbfile/table_io.h"
#include "dbfile/verify_location_db.h"
#include "os/os.h"
#include "platform/ado/provider_file.h"
#include "tools/common/command_line.h"

namespace zorvane_db {
namespace {

// The commands are the database-file library's work, told in its terms.
using namespace dbfile;

// The data version build records when --data-version is not given.
constexpr std::string_view kUnversioned = "unversioned";

// Printed to standard output when help is asked for, and to standard error when no command is
// given.
constexpr std::string_view kMainHelp = R"(Usage: zorvane-db COMMAND [OPTIONS]

Builds and inspects the location database file (Source/Mobile_DB.dat).

Commands:
  build            build a database from a TSV or CSV block table
  import-phonedat  build a database from a phone.dat file
  export           write a database's rows as a TSV or CSV table
  info             show data version, row counts per carrier and per prefix
  diff             compare two databases
  verify           check a database, its lookup image and its password

Every database is written to a temporary file beside the target, checked,
and only then renamed over it; a failed run leaves the old file as it was.
The password of a database is the program's own unless --password is given.

Run 'zorvane-db COMMAND --help' for the options of a command.
Exit status: 0 success, 1 failure, 2 usage error.
)";

// One subcommand's shape, which Parse checks the arguments against. Positional names are used only
// in the error text; Parse checks only how many were given.
struct Command {
  std::string_view name;
  std::string_view help;
  std::vector<std::string_view> positionals;  // names, all required
  std::vector<std::string_view> values;       // options that take a value
  std::vector<std::string_view> flags;        // options without one
  std::vector<std::string_view> required;     // options that must be given
};

// What Parse produced. values holds at most one string per option. std::less<> lets find and
// contains take a string_view without building a std::string.
struct Args {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;
  std::map<std::string, bool, std::less<>> flags;

  // The fallback is used only when the option is absent. CommandLine turns "--password=" into an
  // empty value, so that option is present, and this returns "" rather than the fallback.
  std::string Value(std::string_view name, std::string_view fallback = {}) const {
    auto it = values.find(name);
    return it != values.end() ? it->second : std::string(fallback);
  }
  // flags only ever holds true entries, so presence alone decides the answer.
  bool Flag(std::string_view name) const { return flags.contains(name); }
};

// Only the bare reason; RunZorvaneDb adds the command name in front and a pointer to --help after
// it.
struct UsageError {
  std::string message;
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "text" + string.
std::string Option(std::string_view name, std::string_view before = {}) {
  // For example, Option("out", "missing ") gives "missing --out".
  std::string option(before);
  option += "--";
  option += name;
  return option;
}

// Parses the arguments after the command name; "--name value" and
// "--name=value" are both accepted, each option at most once.
std::optional<UsageError> Parse(const Command& command, std::span<const std::string_view> args,
                                Args* parsed) {
  // A fresh CommandLine per call, told about exactly this command's options. Anything else that
  // starts with "--" before a "--" is reported by OperandsOf.
  tools::CommandLine command_line;
  for (std::string_view name : command.values) command_line.AddValue(name);
  for (std::string_view name : command.flags) command_line.AddFlag(name);
  // CommandLine's own wording passes through unchanged, for example "--out needs a value" or
  // "--table takes no value".
  if (std::optional<std::string> error = command_line.Parse(args)) return UsageError{*error};
  tools::Operands operands = tools::OperandsOf(command_line);
  if (operands.error) return UsageError{*operands.error};
  // Values come back in the order given, so "--out a --out b" is refused with "--out given twice"
  // instead of one of them silently winning.
  for (std::string_view name : command.values) {
    const std::vector<std::string> values = command_line.Values(name);
    if (values.size() > 1) return UsageError{Option(name) + " given twice"};
    if (!values.empty()) parsed->values[std::string(name)] = values.front();
  }
  // A repeated flag is accepted; only whether its count is nonzero matters.
  for (std::string_view name : command.flags) {
    if (command_line.Count(name) != 0) parsed->flags[std::string(name)] = true;
  }
  // Checked before the positional count, so a run missing both reports the missing option first.
  // An empty "--out=" counts as given here.
  for (std::string_view name : command.required) {
    if (!parsed->values.contains(name)) return UsageError{Option(name, "missing ")};
  }
  parsed->positionals = std::move(operands.operands);
  // For example, diff with one file gives "expects the arguments OLD NEW", and build with any
  // operand gives "takes no file arguments".
  if (parsed->positionals.size() != command.positionals.size()) {
    std::string expected = "expects the arguments";
    for (std::string_view p : command.positionals) (expected += ' ') += p;
    return UsageError{command.positionals.empty() ? "takes no file arguments" : expected};
  }
  return std::nullopt;
}

// Where a command's diagnostics go, and how its status is formed.
class Reporter {
 public:
  Reporter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // Returns kExitFailure so a command can write `return r.Fail(...)` in a single line.
  int Fail(std::string_view message) {
    err_ << "zorvane-db: " << message << '\n';
    return kExitFailure;
  }
  // A doubt about work that was done; nothing when the message is empty.
  void Warn(std::string_view message) {
    if (!message.empty()) err_ << "zorvane-db: warning: " << message << '\n';
  }
  // The status after writing a report: a report that could not be written
  // is a failure, never a success.
  int Finish() {
    // Flushing first makes buffered output that failed to write show up in the stream state tested
    // next.
    out_.flush();
    return out_ ? kExitOk : Fail("cannot write to standard output");
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// An explicit "--password=" yields an empty password, not the program's default.
std::string PasswordOf(const Args& args) { return args.Value("password", ado::kDatabasePassword); }

// The table format from --format, else from the file's name; nothing after
// a usage error has been reported.
std::optional<TableFormat> FormatOf(const Args& args, const std::string& path, std::ostream& err) {
  // Without --format the format comes from the path's name. No message is printed on this path.
  if (!args.values.contains("format")) return TableFormatOfPath(os::PathFromUtf8(path));
  std::optional<TableFormat> format = TableFormatByName(args.Value("format"));
  // The caller returns kExitUsage without printing anything more, since this line has already
  // reported the problem.
  if (!format) err << "zorvane-db: --format must be tsv or csv\n";
  return format;
}

// Refuses an --out that would replace the input it is made from.
std::optional<int> RefuseOverwritingInput(const Args& args, const std::string& input, Reporter& r) {
  // The input is compared with --out before anything is read, so a refused run touches neither
  // file.
  if (!SameFile(os::PathFromUtf8(input), os::PathFromUtf8(args.Value("out")))) return std::nullopt;
  return r.Fail("--out names the input file " + input);
}

// Shared by build and import-phonedat. Only the default data version differs: build passes
// "unversioned" and import-phonedat passes the file's own version.
int WriteDatabase(const BlockTable& table, const Args& args, std::string_view default_version,
                  Reporter& r) {
  const std::string out = args.Value("out");
  WriteOptions options{PasswordOf(args), args.Value("data-version", default_version)};
  std::string error, warning;
  // On failure only error is reported. On success warning may still hold a doubt, which is passed
  // to Warn, and Warn prints nothing when it is empty.
  if (!WriteLocationDb(table, options, os::PathFromUtf8(out), &error, &warning))
    return r.Fail(error);
  r.Warn(warning);
  // Reports the version actually recorded, so it shows either --data-version or the default,
  // whichever was used.
  r.out() << out << ": " << table.blocks.size() << " rows, " << table.places.size()
          << " places, data version " << options.data_version << '\n';
  return r.Finish();
}

// ---- Commands ----

constexpr std::string_view kBuildHelp = R"(Usage: zorvane-db build --from TABLE --out FILE [OPTIONS]

Builds a location database from a block table: TSV as in data/ or CSV with
the same columns (num, province, city, zip, areacode, carrier), UTF-8, with
its header line. The first bad row is refused with its line number and the
reason (a block that is not seven digits starting with 1, a duplicate block,
an unknown carrier, a wrong number of columns, an empty province or city, a
zip that is not six digits, an area code that is not digits, text that is
not UTF-8), and then nothing is written.

Options:
  --from TABLE        the block table to read
  --out FILE          the database to write (replaced only when complete)
  --format tsv|csv    the table's format (default: csv for a .csv file, else tsv)
  --password P        the database password (default: the program's own)
  --data-version V    the data version to record (default: unversioned)
)";

int Build(const Args& args, Reporter& r) {
  const std::string from = args.Value("from");
  // The format is checked before the files, so a bad --format is a usage error (exit 2) even when
  // the input does not exist.
  const std::optional<TableFormat> format = FormatOf(args, from, r.err());
  if (!format) return kExitUsage;
  if (std::optional<int> refused = RefuseOverwritingInput(args, from, r)) return *refused;
  std::string text, error;
  if (!ReadFile(os::PathFromUtf8(from), &text, &error)) return r.Fail(error);
  BlockTable table;
  // Parse errors are prefixed with the table's path. The error itself already names the line and
  // the reason.
  if (!ParseTable(text, *format, &table, &error)) return r.Fail(from + ": " + error);
  return WriteDatabase(table, args, kUnversioned, r);
}

constexpr std::string_view kImportHelp =
    R"(Usage: zorvane-db import-phonedat FILE --out FILE [OPTIONS]

Builds a location database from a phone.dat file: a 4-byte version (four
ASCII digits, year and month), the 4-byte little-endian offset of the index,
records "province|city|zip|areacode" each ended by a zero byte, and 9-byte
index entries (block, record offset, carrier type 1..8). A damaged file is
refused with the reason (as is a zip that is not six digits), and then
nothing is written.

Options:
  --out FILE          the database to write (replaced only when complete)
  --password P        the database password (default: the program's own)
  --data-version V    the data version to record (default: the file's
                      version as 20YY-MM)
)";

int ImportPhoneDat(const Args& args, Reporter& r) {
  // Parse has already insisted on exactly one positional, so index 0 exists.
  const std::string& from = args.positionals[0];
  if (std::optional<int> refused = RefuseOverwritingInput(args, from, r)) return *refused;
  std::string bytes, error;
  if (!ReadFile(os::PathFromUtf8(from), &bytes, &error)) return r.Fail(error);
  PhoneDat dat;
  // The file's bytes are viewed as unsigned bytes for ParsePhoneDat; the view is not copied and
  // lives as long as `bytes`.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!ParsePhoneDat({data, bytes.size()}, &dat, &error)) return r.Fail(from + ": " + error);
  return WriteDatabase(dat.table, args, dat.data_version, r);
}

constexpr std::string_view kExportHelp = R"(Usage: zorvane-db export FILE --out TABLE [OPTIONS]

Writes every row of a database as a block table in num order, in the format
that build reads (the output builds the same database again).

Options:
  --out TABLE         the table to write (replaced only when complete)
  --format tsv|csv    the table's format (default: csv for a .csv file, else tsv)
  --password P        the database password (default: the program's own)
)";

int Export(const Args& args, Reporter& r) {
  const std::string& file = args.positionals[0];
  const std::string out = args.Value("out");
  // The format is taken from the output table's name, since that is what is being written; the
  // input is a database.
  const std::optional<TableFormat> format = FormatOf(args, out, r.err());
  if (!format) return kExitUsage;
  if (SameFile(os::PathFromUtf8(file), os::PathFromUtf8(out)))
    return r.Fail("--out names the database " + file);
  LocationDb db;
  std::string error;
  if (!ReadLocationDb(os::PathFromUtf8(file), PasswordOf(args), &db, &error)) return r.Fail(error);
  // Write and Commit run only while the previous step succeeded. `error` therefore holds the
  // reason from whichever step failed first.
  std::unique_ptr<PendingFile> pending = PendingFile::Create(os::PathFromUtf8(out), &error);
  if (!pending || !pending->Write(FormatTable(db.table, *format), &error) ||
      !pending->Commit(&error)) {
    return r.Fail(error);
  }
  // The warning is reported only after a successful Commit.
  r.Warn(pending->warning());
  r.out() << out << ": " << db.table.blocks.size() << " rows\n";
  return r.Finish();
}

constexpr std::string_view kInfoHelp = R"(Usage: zorvane-db info FILE [--password P]

Shows a database's data version, row count, lookup image, area-code table
(derived from the blocks: the area code, province and postal code of every
city they name), rows per carrier and blocks per leading three digits.
)";

// Reports the image as missing when its bytes are empty, and as damaged when Open rejects it.
// Otherwise it gives its span. For example, first_block 1300000 and block_count 1000 print "blocks
// 1300000..1300999".
std::string ImageState(const LocationDb& db) {
  if (db.image.empty()) return "missing";
  zorvane::LookupImage image;
  std::string error;
  if (!zorvane::LookupImage::Open(db.image, &image, &error)) return "damaged (" + error + ")";
  return std::to_string(db.image.size()) + " bytes, blocks " + std::to_string(image.first_block()) +
         ".." + std::to_string(image.first_block() + image.block_count() - 1) + ", checksum ok";
}

// The stored area-code table is compared with one rebuilt from the blocks, so a stale table is
// still summarised but flagged.
std::string AreaCodesState(const LocationDb& db) {
  if (!db.area_codes) return "missing";
  std::string summary = zorvane::AreaCodeSummary(*db.area_codes);
  if (*db.area_codes != AreaCodeTable(db.table)) return summary + ", differs from the blocks";
  return summary;
}

int Info(const Args& args, Reporter& r) {
  const std::string& file = args.positionals[0];
  LocationDb db;
  std::string error;
  if (!ReadLocationDb(os::PathFromUtf8(file), PasswordOf(args), &db, &error)) return r.Fail(error);

  // Indexed by each place's carrier number; the array has one slot per kCarriers entry.
  std::array<std::size_t, kCarriers.size()> per_carrier{};
  std::map<std::uint32_t, std::size_t> per_prefix;
  for (const Block& b : db.table.blocks) {
    ++per_carrier[db.table.PlaceOf(b).carrier];
    // Integer division keeps the leading three digits of a seven-digit block. For example, 1391234
    // / 10000 = 139.
    ++per_prefix[b.num / 10000];
  }
  std::ostream& out = r.out();
  out << "file: " << file << '\n'
      << "data version: " << db.data_version << '\n'
      << "rows: " << db.table.blocks.size() << '\n'
      << "places: " << db.table.places.size() << '\n'
      << "lookup image: " << ImageState(db) << '\n'
      << "area codes: " << AreaCodesState(db) << '\n'
      << "rows per carrier:\n";
  // Carriers with no rows are left out of the listing.
  for (std::size_t i = 0; i < kCarriers.size(); ++i) {
    if (per_carrier[i] != 0)
      out << "  " << kCarriers[i].full_name << '\t' << per_carrier[i] << '\n';
  }
  out << "blocks per leading three digits:\n";
  // std::map yields the prefixes in ascending order.
  for (const auto& [prefix, count] : per_prefix) out << "  " << prefix << '\t' << count << '\n';
  return r.Finish();
}

constexpr std::string_view kDiffHelp = R"(Usage: zorvane-db diff OLD NEW [--table] [--password P]

Compares two databases block by block: blocks added, removed and changed
(with what changed: location, carrier, zip or area code). With --table,
prints every difference as a TSV table instead:

  change  num  old_province old_city old_zip old_areacode old_carrier
               new_province new_city new_zip new_areacode new_carrier

where change is added, removed or changed and the absent side is empty.
The password (default: the program's own) must open both files.
)";

// Every place adds five tab-led fields. A missing side adds five bare tabs so that the columns of
// the TSV still line up.
void AppendPlace(std::string* line, const Place* p) {
  if (p == nullptr) {
    *line += "\t\t\t\t\t";
    return;
  }
  for (std::string_view s :
       {std::string_view(p->province), std::string_view(p->city), std::string_view(p->zip),
        std::string_view(p->code), kCarriers[p->carrier].short_name}) {
    *line += '\t';
    *line += s;
  }
}

int Diff(const Args& args, Reporter& r) {
  const std::string& old_file = args.positionals[0];
  const std::string& new_file = args.positionals[1];
  LocationDb before, after;
  std::string error;
  // The same password must open both files. If the old file fails, the new one is never read, and
  // the first error is the one reported.
  if (!ReadLocationDb(os::PathFromUtf8(old_file), PasswordOf(args), &before, &error) ||
      !ReadLocationDb(os::PathFromUtf8(new_file), PasswordOf(args), &after, &error)) {
    return r.Fail(error);
  }
  const bool table = args.Flag("table");
  std::ostream& out = r.out();
  if (table) {
    out << "change\tnum\told_province\told_city\told_zip\told_areacode\told_carrier"
           "\tnew_province\tnew_city\tnew_zip\tnew_areacode\tnew_carrier\n";
  }
  std::size_t added = 0, removed = 0, changed = 0, location = 0, carrier = 0, codes = 0;
  // Counting happens in both modes; only the printing of a row depends on --table.
  const auto emit = [&](std::string_view change, std::uint32_t num, const Place* a,
                        const Place* b) {
    if (!table) return;
    std::string line = std::string(change) + '\t' + std::to_string(num);
    AppendPlace(&line, a);
    AppendPlace(&line, b);
    out << line << '\n';
  };
  // The walk below is a merge over block lists and relies on both being in ascending num order.
  // With x = 100, 200 and y = 200, 300, 100 is removed, 200 is compared and 300 is added.
  const auto& x = before.table.blocks;
  const auto& y = after.table.blocks;
  std::size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    // Once y is exhausted, every remaining x is removed; the check on j must come first so that
    // y[j] is never read past the end.
    if (j == y.size() || (i < x.size() && x[i].num < y[j].num)) {
      ++removed;
      emit("removed", x[i].num, &before.table.PlaceOf(x[i]), nullptr);
      ++i;
    } else if (i == x.size() || y[j].num < x[i].num) {
      ++added;
      emit("added", y[j].num, nullptr, &after.table.PlaceOf(y[j]));
      ++j;
    } else {
      const Place& a = before.table.PlaceOf(x[i]);
      const Place& b = after.table.PlaceOf(y[j]);
      // One changed block can add to several of the category counts, so location + carrier + codes
      // may exceed changed.
      if (!(a == b)) {
        ++changed;
        // A bool adds as 0 or 1, counting each block at most once per category.
        location += a.province != b.province || a.city != b.city;
        carrier += a.carrier != b.carrier;
        codes += a.zip != b.zip || a.code != b.code;
        emit("changed", x[i].num, &a, &b);
      }
      // Equal nums advance both sides, whether or not the places differ.
      ++i, ++j;
    }
  }
  if (!table) {
    out << "old: " << old_file << " (data version " << before.data_version << ", " << x.size()
        << " rows)\n"
        << "new: " << new_file << " (data version " << after.data_version << ", " << y.size()
        << " rows)\n"
        << "added: " << added << '\n'
        << "removed: " << removed << '\n'
        << "changed: " << changed << " (location " << location << ", carrier " << carrier
        << ", zip or area code " << codes << ")\n";
  }
  return r.Finish();
}

constexpr std::string_view kVerifyHelp = R"(Usage: zorvane-db verify FILE [--password P]

Checks a database: SQLite's integrity check, its format and password, the
row count in its metadata, every place's area and carrier name, every
block's six-digit zip, that the program's statement is an index look-up,
the lookup image (checksum, and every block against the table), and an
open and look-ups through the program's own data-access layer. Prints one line; exit status 1 on the
first problem found.
)";

int Verify(const Args& args, Reporter& r) {
  Verified verified;
  std::string error;
  if (!VerifyLocationDb(os::PathFromUtf8(args.positionals[0]), PasswordOf(args), &verified,
                        &error)) {
    return r.Fail(error);
  }
  // The verifier's summary is the only line printed on success.
  r.out() << verified.summary << '\n';
  return r.Finish();
}

// Pairs a command's shape with the function that runs it once Parse has succeeded.
struct Entry {
  Command command;
  int (*run)(const Args&, Reporter&);
};

const std::vector<Entry>& Commands() {
  // Built on first use and shared by all later calls; its order is the order RunZorvaneDb tries
  // the names in.
  static const std::vector<Entry> commands = {
      {{"build",
        kBuildHelp,
        {},
        {"from", "out", "format", "password", "data-version"},
        {},
        {"from", "out"}},
       Build},
      {{"import-phonedat", kImportHelp, {"FILE"}, {"out", "password", "data-version"}, {}, {"out"}},
       ImportPhoneDat},
      {{"export", kExportHelp, {"FILE"}, {"out", "format", "password"}, {}, {"out"}}, Export},
      {{"info", kInfoHelp, {"FILE"}, {"password"}, {}, {}}, Info},
      {{"diff", kDiffHelp, {"OLD", "NEW"}, {"password"}, {"table"}, {}}, Diff},
      {{"verify", kVerifyHelp, {"FILE"}, {"password"}, {}, {}}, Verify},
  };
  return commands;
}

}  // namespace

int RunZorvaneDb(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kMainHelp;
    return kExitUsage;
  }
  // Main help is recognised only as the first argument. "zorvane-db build help" reaches build's
  // parser, where "help" becomes an operand.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kMainHelp;
    return kExitOk;
  }
  for (const Entry& entry : Commands()) {
    const Command& command = entry.command;
    if (args[0] != command.name) continue;
    const std::span<const std::string_view> rest = args.subspan(1);
    // Any later "--help" or "-h" wins, even after "--" or as the value of an option, and even when
    // the rest would not parse.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
        std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
      out << command.help;
      return kExitOk;
    }
    Args parsed;
    // For example, "zorvane-db info" alone prints "zorvane-db info: expects the arguments FILE
    // (see zorvane-db info --help)" and exits 2.
    if (std::optional<UsageError> usage = Parse(command, rest, &parsed)) {
      err << "zorvane-db " << command.name << ": " << usage->message << " (see zorvane-db "
          << command.name << " --help)\n";
      return kExitUsage;
    }
    // A Reporter exists only once the arguments are known to be valid. From here on, errors are
    // failures (exit 1), not usage errors.
    Reporter reporter(out, err);
    return entry.run(parsed, reporter);
  }
  // Reached only when no Entry's name matches the first argument.
  err << "zorvane-db: unknown command " << args[0] << " (see zorvane-db --help)\n";
  return kExitUsage;
}

}  // namespace zorvane_db
