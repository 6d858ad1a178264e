// Stand-in for the product's companion program, built for the other bitness than the setup:
//   KLOVAWOW.EXE /REGDLL /A "path"     loads path and calls DllRegisterServer
//   KLOVAWOW.EXE /UNREGDLL /A "path"   ... DllUnregisterServer
// The command line may or may not begin with the program's own name.
#include <windows.h>

// Loads one library named on the command line and calls its DllRegisterServer or
// DllUnregisterServer, turning each stage's outcome into the process exit code. WinMain turns off
// critical-error boxes and passes the wide command line to RunCompanion. RunCompanion skips an
// optional program name, then requires /REGDLL or /UNREGDLL, then /A, then one quoted or bare
// path. Switches may also start with "-" and match without regard to case.
enum : int {
    WOW_EXIT_SUCCESS = 0,
    WOW_EXIT_BAD_COMMAND_LINE = 1,
    WOW_EXIT_NOT_LOADABLE = 2,
    WOW_EXIT_NO_ENTRY_POINT = 3,
    WOW_EXIT_ENTRY_FAILED = 4,
};

typedef HRESULT(STDAPICALLTYPE* RegistrationEntry)();

static const wchar_t* SkipBlanks(const wchar_t* p) {
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

static wchar_t AsciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Takes the switch at p (without its slash) when it is word, case ignored.
static bool TakeSwitch(const wchar_t** p, const wchar_t* word) {
    // The word must end at a blank or the string's end, so "/REGDLLX" fails and "/A" does not
    // match "/ABC"; *p moves only on success.
    const wchar_t* q = *p;
    if (*q != L'/' && *q != L'-')
        return false;
    ++q;
    while (*word) {
        if (AsciiUpper(*q) != AsciiUpper(*word))
            return false;
        ++q;
        ++word;
    }
    if (*q != L'\0' && *q != L' ' && *q != L'\t')
        return false;
    *p = q;
    return true;
}

static const wchar_t* SkipProgramName(const wchar_t* p) {
    p = SkipBlanks(p);
    // A leading switch character means no program name was given, so nothing is skipped; an
    // unclosed quote runs to the end.
    if (*p == L'/' || *p == L'-')
        return p;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    return p;
}

static int RunCompanion(const wchar_t* commandLine) {
    const wchar_t* p = SkipBlanks(SkipProgramName(commandLine));
    bool doRegister;
    if (TakeSwitch(&p, L"REGDLL"))
        doRegister = true;
    else if (TakeSwitch(&p, L"UNREGDLL"))
        doRegister = false;
    else
        return WOW_EXIT_BAD_COMMAND_LINE;
    p = SkipBlanks(p);
    if (!TakeSwitch(&p, L"A"))
        return WOW_EXIT_BAD_COMMAND_LINE;
    p = SkipBlanks(p);

    wchar_t path[32768];
    int length = 0;
    if (*p == L'"') {
        ++p;
        // An overlong path stops at 32767 characters and is then rejected, by the quote check here
        // or the trailing-text check below.
        while (*p && *p != L'"' && length < static_cast<int>(ARRAYSIZE(path)) - 1)
            path[length++] = *p++;
        if (*p != L'"')
            return WOW_EXIT_BAD_COMMAND_LINE;
        ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t' && length < static_cast<int>(ARRAYSIZE(path)) - 1)
            path[length++] = *p++;
    }
    path[length] = L'\0';
    // Rejects an empty path such as "" and any extra argument.
    if (length == 0 || *SkipBlanks(p) != L'\0')
        return WOW_EXIT_BAD_COMMAND_LINE;

    HMODULE library = LoadLibraryW(path);
    if (!library)
        return WOW_EXIT_NOT_LOADABLE;
    const char* entryName = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
    RegistrationEntry entry = reinterpret_cast<RegistrationEntry>(
        reinterpret_cast<void*>(GetProcAddress(library, entryName)));
    // A library without the export gets its own code; FreeLibrary runs either way.
    int result = WOW_EXIT_NO_ENTRY_POINT;
    if (entry)
        result = SUCCEEDED(entry()) ? WOW_EXIT_SUCCESS : WOW_EXIT_ENTRY_FAILED;
    FreeLibrary(library);
    return result;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return RunCompanion(GetCommandLineW());
}
