#include "ViewerStandins.h"

#include <windows.h>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "standins/pdfviewer/ViewerIds.h"

bool RegisterViewerControl(const char* first, const char* second, bool versionCallFails) {
    std::string path = BinDirectory() + "PDFXVCtl.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library)
        return false;
    typedef HRESULT(STDAPICALLTYPE * RegisterProc)();
    RegisterProc proc = (RegisterProc)(void*)GetProcAddress(library, "DllRegisterServer");
    bool registered = proc && SUCCEEDED(proc());
    // The library is freed right after registering; only the registry entries it wrote are needed
    // afterwards.
    FreeLibrary(library);
    if (!registered)
        return false;

    // The key is opened, not created, so it must already exist from DllRegisterServer; if it does
    // not, the whole call reports failure.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY, 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    const char* names[] = {VIEWER_VERSION_VALUE_1, VIEWER_VERSION_VALUE_2};
    const char* texts[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // A null text removes the value, and a failed removal is ignored because the value may
        // already be missing. The written size counts the terminating null.
        if (texts[i])
            ok = ok && RegSetValueExA(key, names[i], 0, REG_SZ, (const BYTE*)texts[i],
                                      lstrlenA(texts[i]) + 1) == ERROR_SUCCESS;
        else
            RegDeleteValueA(key, names[i]);
    }
    if (versionCallFails)
        ok = ok && RegSetValueExA(key, VIEWER_VERSION_FAILS_VALUE, 0, REG_SZ, (const BYTE*)"", 1) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void UnregisterViewerControl() {
    DeleteRegTree(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY);
}

bool ViewerControlRegistered() {
    // String literal concatenation builds the subkey path, so VIEWER_CONTROL_KEY must expand to a
    // literal.
    return RegKeyExists(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY "\\InprocServer32");
}

bool PlaceViewerInstaller(const std::string& variant, const std::string& dir) {
    std::string source = BinDirectory() + variant;
    std::string target = dir + "\\PDFXV.EX_";
    // FALSE lets the copy overwrite a PDFXV.EX_ already in dir.
    return CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
}
