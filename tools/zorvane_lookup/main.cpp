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
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lookup/data_components.h"
#include "lookup/lookup_command.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "platform/gbk.h"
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

int RunLookups(const std::string& database, const std::vector<std::string>& numbers) {
  控制台界面 界面(stderr);
  // The connection opened as the window's component opens it, with the path
  // passed through as bytes; a file that cannot be opened leaves it closed,
  // and every lookup then shows the window's error box.
  auto 连接对象 = std::make_unique<ado::Connection>();
  (void)连接对象->Open(ado::FileConnectionText(database, ado::kDatabasePassword), u"", u"", -1);
  数据库连接 数据库连接1(std::move(连接对象));
  记录集 记录集1(界面);
  for (const std::string& number : numbers) {
    界面.粘贴到号码框(platform::Utf8ToGbk(number));
    执行查询(界面, 数据库连接1, 记录集1);
    std::fputs(界面.结果文本().c_str(), stdout);
    if (!界面.结果文本().empty() && 界面.结果文本().back() != '\n') std::fputc('\n', stdout);
  }
  return 界面.显示过提示() ? 1 : 0;
}

std::optional<ReverseKind> ReverseKindOf(const char* arg) {
  if (std::strcmp(arg, "--area-code") == 0) return ReverseKind::kAreaCode;
  if (std::strcmp(arg, "--city") == 0) return ReverseKind::kCity;
  if (std::strcmp(arg, "--zip") == 0) return ReverseKind::kZip;
  return std::nullopt;
}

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
  if (IsBatchCommand(argc, argv)) {
    ado::Initialize();
    const int status = RunBatch(argc, argv);
    ado::Uninitialize();
    return status;
  }
  std::string database = DefaultDatabase();
  std::vector<std::string> numbers;
  bool all_numbers = false;
  bool normalize = false;
  std::optional<std::pair<ReverseKind, std::string>> reverse;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (!options_done && std::strcmp(arg, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!options_done && std::strcmp(arg, "--db") == 0) {
      if (++i == argc) return UsageError("--db needs a file");
      database = argv[i];
    } else if (!options_done && std::strcmp(arg, "--all-numbers") == 0) {
      all_numbers = true;
    } else if (!options_done && std::strcmp(arg, "--normalize") == 0) {
      normalize = true;
    } else if (!options_done && ReverseKindOf(arg)) {
      if (reverse) return UsageError("give one of --area-code, --city and --zip, once");
      if (++i == argc) return UsageError((std::string(arg) + " needs a value").c_str());
      reverse.emplace(*ReverseKindOf(arg), argv[i]);
    } else if (!options_done && std::strncmp(arg, "--", 2) == 0) {
      return UsageError((std::string("unknown option ") + arg).c_str());
    } else {
      numbers.emplace_back(arg);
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
    if (isatty(STDIN_FILENO)) std::fputs("手机号码：", stderr);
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
