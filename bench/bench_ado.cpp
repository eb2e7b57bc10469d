// The data-access layer alone, on the database the build delivers beside the
// program: deriving the password verifier, opening the database (the password
// check included) and one look-up statement as the window runs it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_format.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"

namespace {

const std::filesystem::path kDatabase =
    std::filesystem::path(ZORVANE_PROGRAM_DIR) / "Source" / "Mobile_DB.dat";

// The connection text for that file and the program's password.
std::u16string ConnectionText() {
  return ado::FileConnectionText(kDatabase.string(), ado::kDatabasePassword);
}

bool OpenDatabase(ado::Connection& connection, benchmark::State& state) {
  if (connection.Open(ConnectionText(), u"", u"", -1)) return true;
  state.SkipWithError(
      ("cannot open " + kDatabase.string() + ": build zorvane_location_db").c_str());
  return false;
}

void BM_DerivePasswordVerifier(benchmark::State& state) {
  const file_format::PasswordVerifier stored = file_format::MakeVerifier(ado::kDatabasePassword);
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(file_format::CheckPassword(stored, ado::kDatabasePassword));
  state.counters["iterations"] = stored.iterations;
}
BENCHMARK(BM_DerivePasswordVerifier)->Unit(benchmark::kMicrosecond);

void BM_OpenConnection(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    ado::Connection connection;
    if (!OpenDatabase(connection, state)) break;
  }
}
BENCHMARK(BM_OpenConnection)->Unit(benchmark::kMicrosecond);

// What one lookup asks of the layer: open the statement on a client-side
// cursor, read two fields, close.
void BM_LookupStatement(benchmark::State& state) {
  ado::Connection connection;
  if (!OpenDatabase(connection, state)) return;
  ado::Recordset recordset;
  (void)recordset.SetCursorLocation(ado::kUseClient);
  ado::Variant area;
  ado::Variant carrier;
  for ([[maybe_unused]] auto _ : state) {
    if (!recordset.Open(u"select * from Mobile where num='1380013'", &connection, 3, 3,
                        ado::kCmdText) ||
        !recordset.Collect(u"area", &area) || !recordset.Collect(u"t", &carrier)) {
      state.SkipWithError("lookup failed");
      return;
    }
    (void)recordset.SetFilter(u"");
    (void)recordset.Close();
  }
  // A statement that found nothing, or the wrong row, must not pass as fast.
  if (area.text != u"北京" || carrier.text != u"中国移动") state.SkipWithError("unexpected row");
}
BENCHMARK(BM_LookupStatement);

}  // namespace

int main(int argc, char** argv) {
  ado::Initialize();  // as the program does at start
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ado::Uninitialize();
  return 0;
}
