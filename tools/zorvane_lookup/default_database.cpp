#include "tools/zorvane_lookup/default_database.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ado/provider_file.h"
#include "platform/program_dir.h"
#include "zorvane/database.h"

std::string DefaultDatabase() {
  const char* chosen = std::getenv("ZORVANE_DB");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  std::string beside = ado::DatabaseFileIn(ProgramDirectory());
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  return zorvane::DefaultDatabasePath();
}
