// Registration of the product's COM server libraries, and the one way the setup starts
// another program.
#pragma once

#include <windows.h>

constexpr int COMPANION_COMMAND_CHARS = 544; // "/UNREGDLL /A "<path>"" with room to spare
extern const char CompanionProgramName[];    // "KLOVAWOW.EXE"

// Registers (or, with doRegister FALSE, unregisters) dir\installedName. With
// IFF_REGISTER_OTHER_BITNESS in flags the companion program in dir does it; otherwise the
// library is loaded into this process. TRUE on success; nothing is shown on failure.
BOOL RegisterComponent(const char* installedName, const char* dir, DWORD flags, BOOL doRegister);
// Loads path and calls DllRegisterServer, or DllUnregisterServerA (ansiUnregister) or
// DllUnregisterServer. TRUE when the entry point exists and returns a non-negative HRESULT.
BOOL CallRegistrationEntry(const char* path, BOOL doRegister, BOOL ansiUnregister);
// Runs dir\KLOVAWOW.EXE with "/REGDLL /A "libraryPath"" (or /UNREGDLL) and waits for it.
// TRUE only when it started and exited with code 0. A path that does not fit the command
// line is refused (FALSE) rather than cut.
BOOL RegisterThroughCompanion(const char* dir, const char* libraryPath, BOOL doRegister);
// Starts a program with CreateProcessA (applicationName may be null; commandLine is the
// writable command line). With wait, blocks without pumping messages until it ends and
// stores its exit code; without wait, *exitCode is 0. *exitCode is 0xFFFFFFFF when the
// process could not be started. TRUE when the process was started. exitCode may be null.
BOOL RunProcess(const char* applicationName, char* commandLine, DWORD* exitCode, BOOL wait);
