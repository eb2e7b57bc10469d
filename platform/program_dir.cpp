/*
 * The running program's folder, converted from the system's path to UTF-8.
 */
#include "platform/program_dir.h"

#include "os/os.h"

std::string ProgramDirectory() { return os::Utf8FromPath(os::ProgramFolder()); }
