/*
 * Registers or unregisters COM server libraries in one of two ways. Either the library is loaded
 * into this process and its exported registration entry point is called, or the companion program
 * in the installation directory does the work and is judged by its exit code. RunProcess starts
 * the companion, and it can start any other program, with or without waiting.
 */
#include "install/Registration.h"

#include "install/InstallFile.h"
#include "support/FilePath.h"

#include <cstdio>
#include <cstring>

const char CompanionProgramName[] = "KLOVAWOW.EXE";

constexpr DWORD STARTUP_INFO_BYTES = 68;
constexpr DWORD PROCESS_POLL_MS = 100;
constexpr DWORD NO_EXIT_CODE = 0xFFFFFFFF;
// CreateProcessA reads cb as the structure's size; the assert ties the constant used there to the
// real layout.
static_assert(sizeof(STARTUPINFOA) == STARTUP_INFO_BYTES, "STARTUPINFOA layout");

// The registration entry points take no arguments and return an HRESULT.
typedef HRESULT(STDAPICALLTYPE* RegistrationEntry)();

BOOL RegisterComponent(const char* installedName, const char* dir, DWORD flags, BOOL doRegister) {
    char path[PATH_CHARS];
    // A cut path would name another file: refuse it.
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, installedName))
        return FALSE;
    if (flags & IFF_REGISTER_OTHER_BITNESS)
        return RegisterThroughCompanion(dir, path, doRegister);
    return CallRegistrationEntry(path, doRegister, TRUE);
}

BOOL CallRegistrationEntry(const char* path, BOOL doRegister, BOOL ansiUnregister) {
    HMODULE library = LoadLibraryA(path);
    if (!library)
        return FALSE;
    const char* entryName = "DllRegisterServer";
    // RegisterComponent always asks for the ANSI unregister entry.
    if (!doRegister)
        entryName = ansiUnregister ? "DllUnregisterServerA" : "DllUnregisterServer";
    BOOL result = FALSE;
    RegistrationEntry entry = reinterpret_cast<RegistrationEntry>(
        reinterpret_cast<void*>(GetProcAddress(library, entryName)));
    if (entry)
        result = SUCCEEDED(entry());
    // The library is freed whether or not the entry point was found.
    FreeLibrary(library);
    return result;
}

BOOL RegisterThroughCompanion(const char* dir, const char* libraryPath, BOOL doRegister) {
    const char* verb = doRegister ? "REGDLL" : "UNREGDLL";
    char commandLine[COMPANION_COMMAND_CHARS];
    int length = snprintf(commandLine, ARRAYSIZE(commandLine), "/%s /A \"%s\"", verb, libraryPath);
    // snprintf returns the length it would have written, so a result at or over the buffer's size
    // means the line was cut.
    if (length < 0 || length >= static_cast<int>(ARRAYSIZE(commandLine)))
        return FALSE;
    char program[PATH_CHARS];
    if (!JoinPathChecked(program, ARRAYSIZE(program), dir, CompanionProgramName))
        return FALSE;
    DWORD exitCode = NO_EXIT_CODE;
    if (!RunProcess(program, commandLine, &exitCode, TRUE))
        return FALSE;
    return exitCode == 0;
}

BOOL RunProcess(const char* applicationName, char* commandLine, DWORD* exitCode, BOOL wait) {
    DWORD code = NO_EXIT_CODE;
    if (exitCode)
        *exitCode = code;
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = STARTUP_INFO_BYTES;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    // No handles are inherited; the child gets this process's environment and current directory.
    if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return FALSE;
    // Only the process handle is needed, to wait and to read the exit code.
    CloseHandle(process.hThread);
    if (wait) {
        // Polls in 100 ms steps without pumping messages; any result other than a timeout ends the
        // wait.
        while (WaitForSingleObject(process.hProcess, PROCESS_POLL_MS) == WAIT_TIMEOUT) {
        }
        if (!GetExitCodeProcess(process.hProcess, &code))
            code = NO_EXIT_CODE;
    } else {
        code = 0;
    }
    if (exitCode)
        *exitCode = code;
    CloseHandle(process.hProcess);
    return TRUE;
}
