// Stand-in for the product's COM server libraries, built as KLOVAS32.DLL (32-bit) and
// KLOVAS64.DLL (64-bit). Registration writes a marker that tests read back:
//   HKEY_LOCAL_MACHINE\SOFTWARE\KlovaStandIns\<module name>, value "Registered" = module path.
// The environment variable KLOVA_STANDIN_HRESULT (a number, hex with 0x) replaces the HRESULT
// both entry points return, so tests can see how failures are treated.
#include <windows.h>

#include <olectl.h>

#include <cstdio>
#include <cstdlib>

static HMODULE thisModule;

static const char MarkerRoot[] = "SOFTWARE\\KlovaStandIns";

static void GetMarkerKey(char* key, int keySize, char* modulePath, int pathSize) {
    DWORD length = GetModuleFileNameA(thisModule, modulePath, pathSize);
    if (length == 0 || length >= static_cast<DWORD>(pathSize))
        modulePath[0] = '\0';
    const char* name = modulePath;
    for (const char* p = modulePath; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    int baseLength = 0;
    while (name[baseLength] && name[baseLength] != '.')
        ++baseLength;
    snprintf(key, keySize, "%s\\%.*s", MarkerRoot, baseLength, name);
}

static HRESULT ForcedResult(HRESULT normal) {
    char text[32];
    DWORD length = GetEnvironmentVariableA("KLOVA_STANDIN_HRESULT", text, ARRAYSIZE(text));
    if (length == 0 || length >= ARRAYSIZE(text))
        return normal;
    return static_cast<HRESULT>(strtoul(text, nullptr, 0));
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    HRESULT forced = ForcedResult(S_OK);
    if (FAILED(forced))
        return forced;
    char key[MAX_PATH + 64];
    char path[MAX_PATH];
    GetMarkerKey(key, ARRAYSIZE(key), path, ARRAYSIZE(path));
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    LONG status = RegSetValueExA(handle, "Registered", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(path), lstrlenA(path) + 1);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? forced : SELFREG_E_CLASS;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT forced = ForcedResult(S_OK);
    if (FAILED(forced))
        return forced;
    char key[MAX_PATH + 64];
    char path[MAX_PATH];
    GetMarkerKey(key, ARRAYSIZE(key), path, ARRAYSIZE(path));
    LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    // The common parent goes with the last marker; a key with subkeys is not deleted.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, MarkerRoot);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? forced : SELFREG_E_CLASS;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        thisModule = instance;
    return TRUE;
}
