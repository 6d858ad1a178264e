/*
 * Writes one .lnk file. It enters COM, makes the shell's link object, sets the target, arguments,
 * icon and working directory, resolves the link and saves it through IPersistFile. It then
 * releases both interfaces before leaving COM.
 */
#include "shell/ShellLinkFile.h"

#include <objbase.h>
#include <shlobj.h>

#include "support/SystemLibrary.h"

constexpr DWORD LINK_RESOLVE_FLAGS = 0xA0005; // SLR_NO_UI | SLR_UPDATE, 10 ms in the high word

static SystemProc<decltype(&CoInitialize)> ComInitializeProc("ole32.dll", "CoInitialize");
static SystemProc<decltype(&CoUninitialize)> ComUninitializeProc("ole32.dll", "CoUninitialize");
static SystemProc<decltype(&CoCreateInstance)> ComCreateInstanceProc("ole32.dll",
                                                                     "CoCreateInstance");

BOOL SaveShellLinkFile(const wchar_t* linkPath, const char* targetPath, const char* arguments,
                       const char* iconPath, int iconIndex, const char* workingDir) {
    HRESULT comState = ComInitializeProc.CallOr(E_FAIL, nullptr);
    BOOL saved = FALSE;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(ComCreateInstanceProc.CallOr(E_FAIL, CLSID_ShellLink, nullptr,
                                               CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                               reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        // IPersistFile is obtained before anything is set, so no link is configured that could not
        // be saved.
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            link->SetPath(targetPath);
            if (arguments)
                link->SetArguments(arguments);
            if (iconPath)
                link->SetIconLocation(iconPath, iconIndex);
            if (workingDir)
                link->SetWorkingDirectory(workingDir);
            // Resolve runs without UI and its result is not checked, so the save goes ahead
            // whatever Resolve finds.
            link->Resolve(nullptr, LINK_RESOLVE_FLAGS);
            saved = SUCCEEDED(file->Save(linkPath, TRUE));
            file->Release();
        }
        link->Release();
    }
    // A thread already in another apartment keeps it: only a successful call is balanced.
    if (SUCCEEDED(comState) && ComUninitializeProc.Get())
        ComUninitializeProc.Get()();
    return saved;
}
