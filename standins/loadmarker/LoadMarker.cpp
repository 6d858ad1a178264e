// A module that a planted rollback journal names as a component to unregister. Loading it at
// all is what the tests look for: on load it writes an empty file "<its own path>.LOADED".
#include <windows.h>

constexpr DWORD MARKER_PATH_CHARS = MAX_PATH + 8;
static const char MarkerSuffix[] = ".LOADED";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MARKER_PATH_CHARS];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    lstrcpynA(path + length, MarkerSuffix, sizeof(MarkerSuffix));
    HANDLE marker =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
    return S_OK;
}
