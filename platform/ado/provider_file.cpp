/*
 * Joins a program folder and the database file's relative name, with backslashes made slashes.
 */
#include "platform/ado/provider_file.h"

namespace ado {

std::string DatabaseFileIn(std::string_view program_folder) {
  std::string path(program_folder);
  path += '/';
  for (const char* c = kDatabaseFile; *c != '\0'; ++c) path += *c == '\\' ? '/' : *c;
  return path;
}

}  // namespace ado
