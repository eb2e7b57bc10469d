// zorvane-lookup: the lookup of the window, on the command line.
//
//   zorvane-lookup [--db PATH] NUMBER...
//   zorvane-lookup [--db PATH] --all-numbers [--normalize] TEXT...
//   zorvane-lookup [--db PATH] --area-code CODE | --city NAME | --zip ZIP
//   zorvane-lookup --batch [OPTION]...   (lists of numbers; see batch.h)
//
// Each NUMBER goes into the number box as a paste would and the lookup runs;
// the result box is printed. Exit status: 0 when every number was answered, 1
// when any was rejected or the database could not be read, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/data_components.h"
#include "lookup/lookup_command.h"
#include "os/gbk.h"
#include "os/os.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "tools/common/command_line.h"
#include "tools/zorvane_lookup/batch.h"
#include "tools/zorvane_lookup/console_view.h"
#include "tools/zorvane_lookup/default_database.h"
#include "tools/zorvane_lookup/other_lookups.h"

namespace {

constexpr char kUsage[] =
    "Usage: zorvane-lookup [--db PATH] NUMBER...\n"
    "       zorvane-lookup [--db PATH] --all-numbers [--normalize] TEXT...\n"
    "       zorvane-lookup [--db PATH] --area-code CODE | --city NAME | --zip ZIP\n"
    "       zorvane-lookup --batch [OPTION]...  (see zorvane-lookup --batch --help)\n"
    "\n"
    "Tells the carrier and home location of each eleven-digit mobile number,\n"
    "exactly as the Zorvane window does: each NUMBER is put into the number box\n"
    "(as a paste, so cut to its 11 bytes) and looked up; the result box is\n"
    "printed. Rejections and database errors are printed to standard error.\n"
    "Without NUMBER, asks for one.\n"
    "\n"
    "  --db PATH         the database file (default: $ZORVANE_DB, else\n"
    "                    Source/Mobile_DB.dat beside the program, else the\n"
    "                    installed database)\n"
    "  --all-numbers     a TEXT that is not a mobile number is also read as a\n"
    "                    landline (075523456789, +862152345678: answered by\n"
    "                    its area code) or a service number (110, 12345, 10086,\n"
    "                    95588, 400 and 800 numbers: answered by its class)\n"
    "  --normalize       with --all-numbers: accept pasted forms (+86 138-0013-8000,\n"
    "                    as in --batch) and the area code in parentheses:\n"
    "                    (0755) 2345-6789\n"
    "  --area-code CODE  the cities of an area code (0755 or 755)\n"
    "  --city NAME       the area code, postal code and province of a city or of\n"
    "                    a province's cities (深圳 or 深圳市), and their blocks\n"
    "                    per carrier; an ambiguous name lists every match\n"
    "  --zip ZIP         the cities of a postal code\n"
    "  --help            this text\n"
    "\n"
    "The reverse lookups print a table (tab-separated, with a header line). The\n"
    "area codes come from the block table: a city is known when some block\n"
    "names it. The carrier is a block's original one: since 2019 a number may\n"
    "have moved to another carrier.\n"
    "\n"
    "Exit status: 0 every number answered (or a city found), 1 any rejected\n"
    "(none found) or the database unreadable, 2 usage error.\n";

int UsageError(const char* message) {
  std::fprintf(stderr, "zorvane-lookup: %s\nTry 'zorvane-lookup --help'.\n", message);
  return 2;
}

// The line a person types when asked: the box takes 11 bytes of it, which
// come from its first few characters, so a line without end is read past
// after its first kMaxTyped bytes.
constexpr std::size_t kMaxTyped = 1024;

bool ReadTypedLine(std::string* line) {
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF && c != '\n') {
    any = true;
    if (line->size() < kMaxTyped) *line += static_cast<char>(c);
  }
  return any || c == '\n';
}

// Why the database could not be opened, in the words of the other command
// lines' messages: the window's box says only that the connection failed.
std::string OpenFailure(const ado::Status& status) {
  std::string why;
  switch (status.cause()) {
    case ado::Cause::kNoSuchFile:
      why = "no such file";
      break;
    case ado::Cause::kCannotRead:
      why = "cannot read it";
      break;
    case ado::Cause::kNotADatabase:
      why = "not a Zorvane database, or a damaged one";
      break;
    case ado::Cause::kWrongPassword:
      why = "a database of another password";
      break;
    case ado::Cause::kOutOfMemory:
      why = "out of memory";
      break;
    case ado::Cause::kOther:
      why = "cannot open it";
      break;
  }
  if (!status.reason().empty()) why += " (" + status.reason() + ")";
  return why;
}

int RunLookups(const std::string& database, const std::vector<std::string>& numbers) {
  控制台界面 界面(stderr);
  // The connection opened as the window's component opens it, with the path
  // passed through as bytes; a file that cannot be opened leaves it closed,
  // and every lookup then shows the window's error box.
  auto 连接对象 = std::make_unique<ado::Connection>();
  const ado::Status opened =
      连接对象->Open(ado::FileConnectionText(database, ado::kDatabasePassword), u"", u"", -1);
  if (!opened) {
    std::fprintf(stderr, "zorvane-lookup: cannot open the database %s: %s\n", database.c_str(),
                 OpenFailure(opened).c_str());
  }
  数据库连接 数据库连接1(std::move(连接对象));
  记录集 记录集1(界面);
  for (const std::string& number : numbers) {
    界面.粘贴到号码框(os::Utf8ToGbk(number));
    执行查询(界面, 数据库连接1, 记录集1);
    std::fputs(界面.结果文本().c_str(), stdout);
    if (!界面.结果文本().empty() && 界面.结果文本().back() != '\n') std::fputc('\n', stdout);
  }
  return 界面.显示过提示() ? 1 : 0;
}

// The reverse lookups' options, one of which a run may give.
struct ReverseOption {
  std::string_view name;
  ReverseKind kind;
};
constexpr ReverseOption kReverseOptions[] = {{"area-code", ReverseKind::kAreaCode},
                                             {"city", ReverseKind::kCity},
                                             {"zip", ReverseKind::kZip}};

// The status, or 1 when what was printed could not be written.
int Flushed(int status) {
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zorvane-lookup: cannot write the results: %s\n", std::strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  os::Utf8Arguments(&argc, &argv);
  os::Utf8Console();
  // Every lookup judges its text as GBK: without it each would come out blank.
  if (const std::string why = os::GbkUnavailable(); !why.empty()) {
    std::fprintf(stderr, "zorvane-lookup: cannot convert GBK: %s\n", why.c_str());
    return 1;
  }
  if (IsBatchCommand(argc, argv)) {
    ado::Initialize();
    const int status = RunBatch(argc, argv);
    ado::Uninitialize();
    return status;
  }
  tools::CommandLine command_line;
  for (std::string_view name : {"db", "area-code", "city", "zip"}) command_line.AddValue(name);
  for (std::string_view name : {"help", "all-numbers", "normalize"}) command_line.AddFlag(name);
  if (std::optional<std::string> error = command_line.Parse(argc, argv)) {
    return UsageError(error->c_str());
  }
  if (command_line.Count("help") != 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  tools::Operands operands = tools::OperandsOf(command_line);
  if (operands.error) return UsageError(operands.error->c_str());
  std::vector<std::string> numbers = std::move(operands.operands);
  const std::string database =
      command_line.Count("db") != 0 ? command_line.Last("db") : DefaultDatabase();
  const bool all_numbers = command_line.Count("all-numbers") != 0;
  const bool normalize = command_line.Count("normalize") != 0;
  std::optional<std::pair<ReverseKind, std::string>> reverse;
  for (const ReverseOption& option : kReverseOptions) {
    for (const std::string& value : command_line.Values(option.name)) {
      if (reverse) return UsageError("give one of --area-code, --city and --zip, once");
      reverse.emplace(option.kind, value);
    }
  }
  if (normalize && !all_numbers) return UsageError("--normalize goes with --all-numbers");
  if (reverse) {
    if (!numbers.empty() || all_numbers) {
      return UsageError("a reverse lookup takes no numbers and no --all-numbers");
    }
    ado::Initialize();
    const int status = RunReverseLookup(database, reverse->first, reverse->second);
    ado::Uninitialize();
    return Flushed(status);
  }
  if (numbers.empty()) {
    if (os::File::Borrow(os::File::Standard::kInput).IsTerminal()) std::fputs("手机号码：", stderr);
    std::string line;
    if (!ReadTypedLine(&line)) return UsageError("no number given");
    numbers.push_back(line);
  }

  ado::Initialize();
  const int status = all_numbers ? RunAllNumbers(database, numbers, normalize,
                                                 [&](const std::vector<std::string>& one) {
                                                   return RunLookups(database, one);
                                                 })
                                 : RunLookups(database, numbers);
  ado::Uninitialize();
  return Flushed(status);
}
