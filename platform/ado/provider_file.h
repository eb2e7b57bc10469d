// Where the program keeps its database and the password it opens it with.
// Whether a file is ours and the password opens it is the engine's rule
// (core/admission.h).
#pragma once

#include <string>
#include <string_view>

#include "core/admission.h"

namespace ado {

// Where the program keeps its database, relative to its own folder, and the
// password every copy of the program opens it with.
inline constexpr char kDatabaseFile[] = "Source\\Mobile_DB.dat";
using core::kDatabasePassword;

// The database file of a program folder, as a file-system path.
std::string DatabaseFileIn(std::string_view program_folder);

}  // namespace ado
