// The uninstaller's command line.
#pragma once

#include <windows.h>

// Reads commandLine (without the program name) into UninstState: "/S" removes without a
// question, window or message; "/LOG" writes a log into the temporary folder, "/LOG=file" or
// /LOG="file" into that file (a file that does not fit a path buffer writes none). FALSE when
// this run is the copy that removes the uninstaller's file: *removalArguments then points at
// what follows its switch in commandLine.
BOOL ParseUninstSwitches(const char* commandLine, const char** removalArguments);
