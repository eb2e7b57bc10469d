// The database zorvane-lookup opens without --db.
#pragma once

#include <string>

// The library's default (zorvane::DefaultDatabasePath: $ZORVANE_DB when
// set, else the installed database); but before the installed database,
// Source/Mobile_DB.dat beside the program, where a build and the window's
// own folder keep it.
std::string DefaultDatabase();
