// One whole lookup command against the built database: the time from Enter
// to the three result lines, without the window's painting.
#include <benchmark/benchmark.h>

#include <string>

#include "lookup/data_components.h"
#include "lookup/lookup_command.h"
#include "lookup/query_view.h"
#include "os/gbk.h"
#include "platform/ado/ado.h"
#include "platform/ado/provider_file.h"

namespace {

// A 查询界面 with no window: the number and result boxes are plain strings, and focus and message
// boxes do nothing, so a lookup runs without drawing or waiting.
class SilentView : public 查询界面 {
 public:
  std::string number;
  std::string result;
  std::string 号码框文本() const override { return number; }
  void 置号码框文本(std::string_view text) override { number = text; }
  void 置结果框文本(std::string_view text) override { result = text; }
  void 追加结果框文本(std::string_view text) override { result += text; }
  void 置焦点于号码框() override {}
  void 显示提示框(std::string_view, std::string_view) override {}
  void 显示错误框(std::string_view) override {}
};

const std::string kDatabase = std::string(ZORVANE_PROGRAM_DIR) + "/Source/Mobile_DB.dat";

void BM_LookupCommand(benchmark::State& state) {
  ado::Initialize();
  SilentView view;
  数据库连接 connection;
  记录集 recordset(view);
  if (!connection.连接数据库文件(os::Utf8ToGbk(kDatabase), ado::kDatabasePassword)) {
    state.SkipWithError("cannot open the built database");
    return;
  }
  for ([[maybe_unused]] auto _ : state) {
    // Setting the number on every pass keeps each iteration's input the same, even if the command
    // writes back to the number box.
    view.number = "13800138000";
    执行查询(view, connection, recordset);
    benchmark::DoNotOptimize(view.result);
  }
  // Checked once after the loop, so that a lookup that found nothing cannot pass as a fast run;
  // the result text is GBK, hence the conversion.
  if (view.result.find(os::Utf8ToGbk("北京")) == std::string::npos) {
    state.SkipWithError("unexpected result");
  }
}
BENCHMARK(BM_LookupCommand);

void BM_OpenDatabase(benchmark::State& state) {
  ado::Initialize();
  for ([[maybe_unused]] auto _ : state) {
    // Each pass builds and drops a connection, so the time covers both opening and tearing down.
    数据库连接 connection;
    benchmark::DoNotOptimize(
        connection.连接数据库文件(os::Utf8ToGbk(kDatabase), ado::kDatabasePassword));
  }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
