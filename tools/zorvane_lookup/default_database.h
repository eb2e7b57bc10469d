// The database zorvane-lookup opens without --db.
#pragma once

#include <string>

// $ZORVANE_DB when set; else Source/Mobile_DB.dat beside the program, where
// a build and the window's own folder keep it; else the library's default,
// the database the package installs.
std::string DefaultDatabase();
