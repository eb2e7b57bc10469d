#include "tools/zorvane_lookup/default_database.h"

#include <filesystem>
#include <system_error>

#include "os/os.h"
#include "platform/ado/provider_file.h"
#include "platform/program_dir.h"
#include "zorvane/database.h"

std::string DefaultDatabase() {
  // The library answers $ZORVANE_DB when it is set; otherwise it names the
  // installed database, which a database beside the program goes before.
  std::string path = zorvane::DefaultDatabasePath();
  if (path != ZORVANE_INSTALLED_DATABASE) return path;
  std::string beside = ado::DatabaseFileIn(ProgramDirectory());
  std::error_code error;
  return std::filesystem::exists(os::PathFromUtf8(beside), error) ? beside : path;
}
