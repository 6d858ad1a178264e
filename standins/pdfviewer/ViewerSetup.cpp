// Stand-in for the outside PDF viewer's installer (stored on a medium as PDFXV.EX_).
//
// It takes "/SILENT /NODESKICON /NOICONS [/DIR="dir"]": with /DIR it creates
// dir\PDF Viewer\Languages. It registers the control library named by PDFXV_STANDIN_CONTROL
// (when set) and makes it report this program's product version. When PDFXV_STANDIN_LOG
// names a file, it appends what it saw: its command line, the /DIR value, and the text and
// state of the setup's progress window while it runs. It exits with PDFXV_STANDIN_EXIT.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ViewerIds.h"

#define VIEWER_TEXT2(x) #x
#define VIEWER_TEXT(x) VIEWER_TEXT2(x)
#ifdef VIEWER_VERSION_MAJOR
static const char OwnVersion[] =
    VIEWER_TEXT(VIEWER_VERSION_MAJOR) "." VIEWER_TEXT(VIEWER_VERSION_MINOR) "." VIEWER_TEXT(
        VIEWER_VERSION_PATCH) "." VIEWER_TEXT(VIEWER_VERSION_BUILD);
#else
static const char OwnVersion[] = "";
#endif

constexpr int TEXT_CHARS = 1100;

// The /DIR value: quoted up to the closing quote, else up to the next blank.
static bool FindDirArgument(const char* commandLine, char* dir, int size) {
    const char* at = strstr(commandLine, "/DIR=");
    if (!at)
        return false;
    at += 5;
    const char* end;
    if (*at == '"') {
        ++at;
        end = strchr(at, '"');
        if (!end)
            end = at + strlen(at);
    } else {
        end = at;
        while (*end && *end != ' ')
            ++end;
    }
    int length = (int)(end - at);
    if (length >= size)
        return false;
    memcpy(dir, at, length);
    dir[length] = '\0';
    return true;
}

static void CreateLanguageFolder(const char* dir) {
    char path[MAX_PATH];
    const char* parts[] = {"", "PDF Viewer", "PDF Viewer\\Languages"};
    for (const char* part : parts) {
        size_t length = strlen(dir);
        const char* separator = length && dir[length - 1] == '\\' ? "" : "\\";
        if (!*part)
            separator = "";
        snprintf(path, ARRAYSIZE(path), "%s%s%s", dir, separator, part);
        CreateDirectoryA(path, nullptr);
    }
}

struct ProgressSeen {
    HWND window;
};

static BOOL CALLBACK FindProgressWindow(HWND window, LPARAM context) {
    wchar_t text[64];
    char className[32];
    if (!GetClassNameA(window, className, ARRAYSIZE(className)) || strcmp(className, "#32770") != 0)
        return TRUE;
    InternalGetWindowText(window, text, ARRAYSIZE(text));
    if (lstrcmpW(text, L"Klova Setup") != 0 || !GetDlgItem(window, 200))
        return TRUE;
    ((ProgressSeen*)context)->window = window;
    return FALSE;
}

// Reads the setup's progress window without sending it a message: the setup's thread is
// blocked waiting for this process.
static void LogProgressWindow(FILE* log) {
    ProgressSeen seen = {nullptr};
    EnumWindows(FindProgressWindow, (LPARAM)&seen);
    if (!seen.window) {
        fprintf(log, "progress=\n");
        return;
    }
    wchar_t wide[260];
    char text[260 * 2];
    InternalGetWindowText(GetDlgItem(seen.window, 200), wide, ARRAYSIZE(wide));
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, ARRAYSIZE(text), nullptr, nullptr);
    text[ARRAYSIZE(text) - 1] = '\0';
    fprintf(log, "progress=%s\nprogressVisible=%d\nprogressEnabled=%d\n", text,
            IsWindowVisible(seen.window) ? 1 : 0, IsWindowEnabled(seen.window) ? 1 : 0);
}

static void RegisterControl() {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(VIEWER_SETUP_CONTROL_VAR, path, ARRAYSIZE(path));
    if (length == 0 || length >= ARRAYSIZE(path))
        return;
    HMODULE library = LoadLibraryA(path);
    if (!library)
        return;
    typedef HRESULT(STDAPICALLTYPE * RegisterProc)();
    RegisterProc proc = (RegisterProc)(void*)GetProcAddress(library, "DllRegisterServer");
    if (proc && SUCCEEDED(proc())) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            const char* names[] = {VIEWER_VERSION_VALUE_1, VIEWER_VERSION_VALUE_2};
            for (const char* name : names)
                RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)OwnVersion,
                               lstrlenA(OwnVersion) + 1);
            RegDeleteValueA(key, VIEWER_VERSION_FAILS_VALUE);
            RegCloseKey(key);
        }
    }
    FreeLibrary(library);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* commandLine = GetCommandLineA();
    char dir[TEXT_CHARS];
    bool hasDir = FindDirArgument(commandLine, dir, ARRAYSIZE(dir));

    char logPath[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(VIEWER_SETUP_LOG_VAR, logPath, ARRAYSIZE(logPath));
    if (length > 0 && length < ARRAYSIZE(logPath)) {
        FILE* log = fopen(logPath, "ab");
        if (log) {
            fprintf(log, "cmdline=%s\ndir=%s\n", commandLine, hasDir ? dir : "");
            LogProgressWindow(log);
            fclose(log);
        }
    }

    if (hasDir)
        CreateLanguageFolder(dir);
    RegisterControl();

    char exitText[16];
    length = GetEnvironmentVariableA(VIEWER_SETUP_EXIT_VAR, exitText, ARRAYSIZE(exitText));
    if (length > 0 && length < ARRAYSIZE(exitText))
        return atoi(exitText);
    return 0;
}
