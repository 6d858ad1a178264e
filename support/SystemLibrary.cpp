/*
 * Loads system libraries by full path built from the system directory, never by bare name.
 */
#include "support/SystemLibrary.h"

#include <cstdio>

HMODULE LoadSystemLibrary(const char* name) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, ARRAYSIZE(path));
    // A result at least as large as the buffer means the directory path did not fit.
    if (length == 0 || length >= ARRAYSIZE(path))
        return nullptr;
    int written = snprintf(path + length, ARRAYSIZE(path) - length, "\\%s", name);
    if (written < 0 || written >= (int)(ARRAYSIZE(path) - length))
        return nullptr;
    return LoadLibraryA(path);
}

FARPROC GetSystemProc(const char* module, const char* name) {
    HMODULE library = LoadSystemLibrary(module);
    return library ? GetProcAddress(library, name) : nullptr;
}
