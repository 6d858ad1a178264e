// DLGBENCH: how long a program takes from its start to its first visible window.
//
//   DLGBENCH /MINIMAL                      a minimal Win32 dialog program, for comparison
//   DLGBENCH /TEMPLATE module id           the dialog template id of another module (read as
//                                          data, nothing of it runs) shown by this program with
//                                          the minimal program's do-nothing procedure: what
//                                          that dialog costs by itself
//   DLGBENCH /TIME runs caption program [arguments]
//       starts the program runs times, each time measuring the milliseconds until a visible
//       top-level window of that process with the caption appears, then ends the process;
//       prints one line "median_ms N" and the single times.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char MinimalCaption[] = "Minimal Dialog";

INT_PTR CALLBACK MinimalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// A template in memory: caption, one button, the same font as the setup's dialog.
int RunMinimalDialog() {
    alignas(4) WORD buffer[256] = {};
    WORD* p = buffer;
    DLGTEMPLATE* dialog = reinterpret_cast<DLGTEMPLATE*>(p);
    dialog->style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    dialog->cdit = 1;
    dialog->cx = 215;
    dialog->cy = 260;
    p = reinterpret_cast<WORD*>(dialog + 1);
    *p++ = 0; // no menu
    *p++ = 0; // default class
    p += MultiByteToWideChar(CP_ACP, 0, MinimalCaption, -1, reinterpret_cast<WCHAR*>(p), 32);
    *p++ = 8;
    p += MultiByteToWideChar(CP_ACP, 0, "MS Shell Dlg", -1, reinterpret_cast<WCHAR*>(p), 32);
    p = reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
    DLGITEMTEMPLATE* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
    item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    item->x = 80;
    item->y = 240;
    item->cx = 52;
    item->cy = 14;
    item->id = IDOK;
    p = reinterpret_cast<WORD*>(item + 1);
    *p++ = 0xFFFF;
    *p++ = 0x0080; // button
    p += MultiByteToWideChar(CP_ACP, 0, "OK", -1, reinterpret_cast<WCHAR*>(p), 8);
    *p++ = 0; // no creation data
    return (int)DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog, nullptr, MinimalProc, 0);
}

int RunTemplateDialog(const char* modulePath, const char* templateId) {
    HMODULE module = LoadLibraryExA(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        fprintf(stderr, "dlgbench: cannot read %s (error %lu)\n", modulePath, GetLastError());
        return 1;
    }
    INT_PTR result =
        DialogBoxParamA(module, MAKEINTRESOURCEA(atoi(templateId)), nullptr, MinimalProc, 0);
    FreeLibrary(module);
    return (int)result;
}

struct WindowSearch {
    DWORD processId;
    const char* caption;
    bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM param) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window))
        return TRUE;
    char text[128] = "";
    GetWindowTextA(window, text, ARRAYSIZE(text));
    if (strcmp(text, search->caption) != 0)
        return TRUE;
    search->found = true;
    return FALSE;
}

// Milliseconds from CreateProcess to the visible window, or -1.
double TimeOneStart(const std::string& commandLine, const char* caption) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    double result = -1;
    for (;;) {
        WindowSearch search = {info.dwProcessId, caption, false};
        EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        double elapsed = (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
        if (search.found) {
            result = elapsed;
            break;
        }
        if (elapsed > 30000 || WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && _stricmp(argv[1], "/MINIMAL") == 0)
        return RunMinimalDialog();
    if (argc == 4 && _stricmp(argv[1], "/TEMPLATE") == 0)
        return RunTemplateDialog(argv[2], argv[3]);
    if (argc < 5 || _stricmp(argv[1], "/TIME") != 0) {
        fprintf(stderr, "usage: DLGBENCH /MINIMAL | /TEMPLATE module id |"
                        " /TIME runs caption program [arguments]\n");
        return 1;
    }
    int runs = atoi(argv[2]);
    const char* caption = argv[3];
    std::string commandLine = std::string("\"") + argv[4] + "\"";
    for (int i = 5; i < argc; ++i)
        commandLine += std::string(" \"") + argv[i] + "\"";
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        double ms = TimeOneStart(commandLine, caption);
        if (ms < 0) {
            fprintf(stderr, "dlgbench: no window \"%s\" from %s\n", caption, argv[4]);
            return 2;
        }
        times.push_back(ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    printf("median_ms %.1f\n", median);
    for (double ms : times)
        printf("run_ms %.1f\n", ms);
    return 0;
}
