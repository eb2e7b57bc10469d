// The folder that holds the running program, which keeps its data files in
// its Source/ folder.
#pragma once

#include <string>

// The folder of the running program, without a trailing slash; "." when
// it cannot be read.
std::string ProgramDirectory();
