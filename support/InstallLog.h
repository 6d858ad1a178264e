// The install log that /LOG asks for: a plain-text record of one run, one line per event, for
// whoever deploys the setup unattended.
//
// Writing it never changes the run: every function keeps the caller's last-error value, does
// nothing while no log is open, and a log that cannot be written is closed and forgotten.
#pragma once

#include <windows.h>

constexpr int LOG_TEXT_BYTES = 1600;    // one event's text; longer ones are cut
constexpr int LOG_MAX_NUMBER = 9999;    // the #n of the last name tried in the temporary folder
constexpr int SYSTEM_ERROR_BYTES = 256; // the system's text for an error code

extern const char InstallLogPrefix[]; // "KLOVA Setup Log"

// Opens a new log at path (replacing a file there), or, for a null or empty path, as
// "KLOVA Setup Log <yyyy-mm-dd> #<n>.txt" in the temporary folder with the first n not yet
// taken. A log already open is closed first. TRUE when a log is open afterwards.
BOOL OpenInstallLog(const char* path);
void CloseInstallLog();
BOOL IsInstallLogOpen();
// Full path of the open log, or "" when none is open.
const char* GetInstallLogPath();

// Writes one event: the local time, then format with its arguments (as printf), cut to
// LOG_TEXT_BYTES. Line breaks in the text continue the event on indented lines.
void WriteLog(const char* format, ...);
// The system's text for a Win32 error code, without the closing line break, into buffer
// (size in characters); "error N" when the system has none. Returns buffer.
char* FormatSystemError(DWORD error, char* buffer, int size);
