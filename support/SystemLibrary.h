// Functions of the system libraries that the main dialog does not need (lz32, version,
// shell32, ole32, oleaut32, comctl32), found when they are first called. Importing them would
// load them, and everything they pull in, before the first window appears.
#pragma once

#include <windows.h>

// The library name (for example "lz32.dll") from the system directory, never from the
// setup's own directory; null when it cannot be loaded. A loaded library stays for the run.
HMODULE LoadSystemLibrary(const char* name);
// Address of the export name of the system library module (loading it), or null.
FARPROC GetSystemProc(const char* module, const char* name);

// One function of a system library, with the type of its declaration in the SDK headers
// (SystemProc<decltype(&LZRead)>). It is looked up on the first call and kept.
template <typename Proc> class SystemProc {
  public:
    constexpr SystemProc(const char* module, const char* name) : module_(module), name_(name) {}

    // The function, or null when the library or the export is missing.
    Proc Get() {
        if (!lookedUp_) {
            proc_ = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetSystemProc(module_, name_)));
            lookedUp_ = TRUE;
        }
        return proc_;
    }

    // Calls the function with args; returns failure without a call when it is missing.
    template <typename Result, typename... Args> Result CallOr(Result failure, Args... args) {
        Proc proc = Get();
        return proc ? static_cast<Result>(proc(args...)) : failure;
    }

  private:
    const char* module_;
    const char* name_;
    Proc proc_ = nullptr;
    BOOL lookedUp_ = FALSE;
};
