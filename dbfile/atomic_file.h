// Replacing a file in one step is the OS layer's (os/os.h: PendingFile);
// the database writers and zorvane-db reach it under their own names here.
#pragma once

#include "os/os.h"

namespace dbfile {

using os::PendingFile;
using os::RemovePendingFilesOnSignals;
using os::SameFile;

}  // namespace dbfile
