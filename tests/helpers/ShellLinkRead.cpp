/*
 * Loads a .lnk file through the shell's link object and copies its target, arguments, working
 * directory and icon location into a ShellLinkInfo.
 */
#include "ShellLinkRead.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

bool ReadShellLink(const std::string& linkPath, ShellLinkInfo* info) {
    wchar_t widePath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH))
        return false;
    // S_FALSE, when COM was already set up on this thread, counts as success and is balanced by
    // CoUninitialize; a failed call leaves COM as it was.
    HRESULT comState = CoInitialize(nullptr);
    bool loaded = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // Only a successful Load sets loaded; the getters' results are not checked.
            if (SUCCEEDED(file->Load(widePath, STGM_READ))) {
                char text[1024];
                // The buffer is emptied before each getter so one that writes nothing gives ""
                // rather than the previous field's text.
                text[0] = '\0';
                link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
                info->target = text;
                text[0] = '\0';
                link->GetArguments(text, ARRAYSIZE(text));
                info->arguments = text;
                text[0] = '\0';
                link->GetWorkingDirectory(text, MAX_PATH);
                info->workingDir = text;
                text[0] = '\0';
                int index = -1;
                link->GetIconLocation(text, MAX_PATH, &index);
                info->iconPath = text;
                info->iconIndex = index;
                loaded = true;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(comState))
        CoUninitialize();
    return loaded;
}
