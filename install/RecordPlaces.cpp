/*
 * Decides by text alone whether a path lies in the places an installation record may point to: the
 * installation directory, the per-user folder under application data, and the shell folders that
 * hold links. InitRecordPlaces zeroes a RecordPlaces and sets its installation directory. The
 * shell folders are looked up on the first IsInUserFolder or IsInLinkFolder call and kept in the
 * struct. Every folder is stored in GetFullLongPath's spelling, and each check comes down to
 * IsBelowRecordFolder's case-insensitive prefix test.
 */
#include "install/RecordPlaces.h"

#include <shlobj.h>

#include <cstring>

#include "install/InstallPath.h"
#include "shell/ShellFolders.h"

constexpr int EXTENSION_NAME_MAX_CHARS = 253; // the longest extension the associations take

// One row of the table below: the CSIDL to ask the shell for, whether to go on to its Quick Launch
// subfolder, and whether it is a Programs folder. LoadShellPlaces copies the flags into the
// parallel arrays of RecordPlaces.
struct LinkFolderSource {
    int Csidl;
    BOOL QuickLaunch; // the Quick Launch folder below it rather than the folder itself
    BOOL HoldsGroups;
};

// The folders the setup makes links in, for the current user and for all users.
static const LinkFolderSource LinkFolderSources[] = {
    {CSIDL_DESKTOPDIRECTORY, FALSE, FALSE}, {CSIDL_COMMON_DESKTOPDIRECTORY, FALSE, FALSE},
    {CSIDL_STARTMENU, FALSE, FALSE},        {CSIDL_COMMON_STARTMENU, FALSE, FALSE},
    {CSIDL_PROGRAMS, FALSE, TRUE},          {CSIDL_COMMON_PROGRAMS, FALSE, TRUE},
    {CSIDL_APPDATA, TRUE, FALSE},           {CSIDL_COMMON_APPDATA, TRUE, FALSE},
};
static_assert(ARRAYSIZE(LinkFolderSources) <= LINK_FOLDERS_MAX, "room for every link folder");

static void LoadShellPlaces(RecordPlaces* places);
static BOOL IsInFolder(const char* path, const char* folder, BOOL withItself);
static BOOL IsQuickLaunchChain(const char* path, const char* quickLaunch);

void InitRecordPlaces(RecordPlaces* places, const char* installDir) {
    // Zeroing leaves ShellLoaded FALSE and LinkFolderCount 0, so the shell folders are loaded on
    // first use. An empty InstallDir makes IsInInstallDirectory answer FALSE for every path.
    ZeroMemory(places, sizeof(*places));
    if (!installDir || !installDir[0] || lstrlenA(installDir) >= PATH_CHARS ||
        !GetFullLongPath(installDir, places->InstallDir, ARRAYSIZE(places->InstallDir)))
        places->InstallDir[0] = '\0';
}

BOOL IsCleanRecordPath(const char* path) {
    if (!path || lstrlenA(path) >= PATH_CHARS || !IsFullDirectoryPath(path))
        return FALSE;
    // A UNC name starts with two separators; after them no component may be empty.
    const char* component = (path[0] == '\\' && path[1] == '\\') ? path + 2 : path;
    // TRUE while the current component holds only dots and blanks so far; it is reset at each
    // separator.
    BOOL onlyDots = TRUE;
    for (const char* p = component;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            // An empty component is refused except at the very end, so "C:\a\\b" fails and "C:\"
            // passes. A non-empty component of dots and blanks only, such as ".." in "C:\a\..\b",
            // also fails.
            BOOL last = *p == '\0';
            // "C:\Klova\" ends in an empty component: a directory written with its backslash.
            if ((p == component && !last) || (p != component && onlyDots))
                return FALSE;
            if (last)
                return TRUE;
            component = p + 1;
            onlyDots = TRUE;
            continue;
        }
        // Control characters are refused anywhere, and a colon is allowed only as the second
        // character: "C:\a:b" fails at its second colon.
        if ((unsigned char)*p < 0x20 || (*p == ':' && p != path + 1))
            return FALSE;
        if (*p != '.' && *p != ' ')
            onlyDots = FALSE;
    }
}

BOOL IsBelowRecordFolder(const char* path, const char* folder) {
    int length = lstrlenA(folder);
    // Trailing backslashes of folder are ignored, and path needs at least one character after the
    // separator. With folder "C:\Klova\" the length is 8, so "C:\Klova\a" (10 characters,
    // backslash at index 8) lies below, while "C:\Klova\" and "C:\KlovaX\a" do not. A folder made
    // only of backslashes contains nothing.
    while (length > 0 && folder[length - 1] == '\\')
        --length;
    return length > 0 && lstrlenA(path) > length + 1 && path[length] == '\\' &&
           CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, length, folder, length) ==
               CSTR_EQUAL;
}

BOOL IsInInstallDirectory(const RecordPlaces* places, const char* path, BOOL withItself) {
    return IsInFolder(path, places->InstallDir, withItself);
}

BOOL IsInUserFolder(RecordPlaces* places, const char* path, BOOL withItself) {
    LoadShellPlaces(places);
    return IsInFolder(path, places->UserFolder, withItself);
}

BOOL IsInLinkFolder(RecordPlaces* places, const char* path, BOOL groupsOnly) {
    LoadShellPlaces(places);
    for (int i = 0; i < places->LinkFolderCount; ++i) {
        const char* folder = places->LinkFolders[i];
        // With groupsOnly, a Quick Launch entry matches its own chain of folders rather than what
        // lies below it, and the below test counts only Programs folders. Without groupsOnly,
        // anything below any link folder matches.
        if (groupsOnly && places->QuickLaunch[i] && IsQuickLaunchChain(path, folder))
            return TRUE;
        if ((!groupsOnly || places->GroupHolders[i]) && IsBelowRecordFolder(path, folder))
            return TRUE;
    }
    return FALSE;
}

BOOL IsExtensionName(const char* name) {
    if (!name)
        return FALSE;
    int length = lstrlenA(name);
    if (length == 0 || length > EXTENSION_NAME_MAX_CHARS)
        return FALSE;
    for (const char* p = name; *p; ++p) {
        // A limit of 0x20 or below covers both the blank and control characters. The terminator
        // never reaches strchr, because the loop stops before it.
        if ((unsigned char)*p <= 0x20 || strchr(".\\/:*?\"<>|", *p))
            return FALSE;
    }
    return TRUE;
}

static void LoadShellPlaces(RecordPlaces* places) {
    if (places->ShellLoaded)
        return;
    // Set before the lookups, so a shell folder that cannot be found is not asked for again on
    // later calls.
    places->ShellLoaded = TRUE;
    char folder[SPECIAL_FOLDER_CHARS];
    char joined[PATH_CHARS];
    if (!GetSpecialFolderPath(nullptr, CSIDL_APPDATA, folder) ||
        !JoinPathChecked(joined, ARRAYSIZE(joined), folder, UserFolderName) ||
        !GetFullLongPath(joined, places->UserFolder, ARRAYSIZE(places->UserFolder)))
        places->UserFolder[0] = '\0';
    for (const LinkFolderSource& source : LinkFolderSources) {
        if (!GetSpecialFolderPath(nullptr, source.Csidl, folder))
            continue;
        if (source.QuickLaunch) {
            if (!JoinPathChecked(joined, ARRAYSIZE(joined), folder, QuickLaunchSubfolder))
                continue;
        } else {
            lstrcpynA(joined, folder, ARRAYSIZE(joined));
        }
        // The count advances only after a folder is stored, so a skipped source leaves no gap and
        // the three arrays stay aligned by index.
        if (!GetFullLongPath(joined, places->LinkFolders[places->LinkFolderCount], PATH_CHARS))
            continue;
        places->GroupHolders[places->LinkFolderCount] = source.HoldsGroups;
        places->QuickLaunch[places->LinkFolderCount++] = source.QuickLaunch;
    }
}

// path is quickLaunch, or one of the folders of its sub-path above it: not the application-data
// folder that holds them.
static BOOL IsQuickLaunchChain(const char* path, const char* quickLaunch) {
    if (quickLaunch[0] && IsSamePathText(path, quickLaunch))
        return TRUE;
    // The application-data folder: quickLaunch without one component per one of the sub-path.
    char base[PATH_CHARS];
    lstrcpynA(base, quickLaunch, ARRAYSIZE(base));
    // One component is cut from base for each component of QuickLaunchSubfolder. For a sub-path of
    // the form "A\B" the loop runs twice, leaving the folder that holds A.
    for (const char* p = QuickLaunchSubfolder; p; p = strchr(p + 1, '\\')) {
        char* name = FindFileName(base);
        // When FindFileName returns the start of base, no separator is left to cut, so the chain
        // cannot be placed.
        if (name <= base)
            return FALSE;
        name[-1] = '\0';
    }
    // path must lie strictly between the two folders: quickLaunch lies below it, and it lies below
    // base. So the application-data folder itself never matches.
    return IsBelowRecordFolder(quickLaunch, path) && IsBelowRecordFolder(path, base);
}

// path is below folder, or (withItself) folder itself; never for an empty folder.
static BOOL IsInFolder(const char* path, const char* folder, BOOL withItself) {
    // An empty folder, from an unset or failed lookup, contains nothing.
    if (!folder[0])
        return FALSE;
    if (withItself && IsSamePathText(path, folder))
        return TRUE;
    return IsBelowRecordFolder(path, folder);
}
