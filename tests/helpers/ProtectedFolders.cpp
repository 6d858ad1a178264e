/*
 * Lists the folders that an installation directory must never be, each with a readable name for
 * test messages. Most are resolved from the shell's special folders of the running prefix.
 */
#include "ProtectedFolders.h"

#include <windows.h>
#include <shlobj.h>

#include "TestFiles.h"

static std::string Wow64SystemFolder() {
    char path[MAX_PATH] = "";
    // Zero means there is no WOW64 system directory, and a length as large as the buffer means it
    // did not fit; both give "".
    UINT length = GetSystemWow64DirectoryA(path, ARRAYSIZE(path));
    return length > 0 && length < ARRAYSIZE(path) ? path : "";
}

std::vector<ProtectedFolder> ProtectedFolders() {
    std::string profile = SpecialFolder(CSIDL_PROFILE);
    return {
        {"the root of C:", "C:\\"},
        {"Windows", WindowsFolder()},
        {"the system directory", SystemFolder()},
        {"the other system directory", Wow64SystemFolder()},
        {"Program Files", SpecialFolder(CSIDL_PROGRAM_FILES)},
        {"Program Files (x86)", SpecialFolder(CSIDL_PROGRAM_FILESX86)},
        {"Users", profile.substr(0, profile.rfind('\\'))},
        {"the user's profile", profile},
        {"Desktop", SpecialFolder(CSIDL_DESKTOPDIRECTORY)},
        {"all users' Desktop", SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY)},
        {"Documents", SpecialFolder(CSIDL_PERSONAL)},
        {"Downloads", profile + "\\Downloads"},
        {"Music", SpecialFolder(CSIDL_MYMUSIC)},
        {"Pictures", SpecialFolder(CSIDL_MYPICTURES)},
        {"Videos", SpecialFolder(CSIDL_MYVIDEO)},
        {"Favorites", SpecialFolder(CSIDL_FAVORITES)},
        {"Start Menu", SpecialFolder(CSIDL_STARTMENU)},
        {"Programs", SpecialFolder(CSIDL_PROGRAMS)},
        {"all users' Programs", SpecialFolder(CSIDL_COMMON_PROGRAMS)},
        {"the temporary folder", TempFolder()},
    };
}
