// Replacing a file in one step is the OS layer's (os/os.h: PendingFile);
// the database writers and zorvane-db reach it under their own names here.
#pragma once

#include <filesystem>

#include "os/os.h"

namespace dbfile {

using os::PendingFile;
using os::RemovePendingFilesOnSignals;

// True when the two paths name the same existing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace dbfile
