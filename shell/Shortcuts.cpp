/*
 * Creates the installation's shortcuts. The program group gets the main program, one link per
 * supported plotter device, document links, a price link and an uninstall link. Optional links go
 * on the desktop, the Start Menu, the Programs menu and Quick Launch. Every link goes through
 * CreateShellLink, which builds the paths, saves the file with SaveShellLinkFile and adds it to
 * the installation record. Two static tables end in a null row: one maps driver files to device
 * arguments and names, the other maps document files to link names. Names may be string resource
 * IDs, turned into text by LoadNameText.
 */
#include "shell/Shortcuts.h"

#include "install/InstallationRecord.h"
#include "resources/resource.h"
#include "shell/ShellFolders.h"
#include "shell/ShellLinkFile.h"
#include "support/PlatformState.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/SystemLibrary.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

constexpr int LINK_PATH_CHARS = MAX_PATH; // the wide link path given to IPersistFile::Save
constexpr DWORD GROUP_DELETE_FLAGS = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
constexpr DWORD GROUP_OPEN_WAIT_MS = 500;
// Filled into the uninstall link's name through the format string loaded from IDS_LINK_UNINSTALL.
constexpr int UNINSTALL_LINK_NUMBER = 32;

// Every main shortcut carries this name, whether in the group, on the desktop, in the menus or in
// Quick Launch.
static const char MainShortcutName[] = "KLOVA - Plotter Simulator";
static const char PlottersFolderName[] = "Plotters";
// The decorated name of a stdcall export taking 4 bytes of arguments, matching DriverTypeProc.
static const char DriverTypeExport[] = "_GetType@4";

static SystemProc<decltype(&SHGetMalloc)> ShellGetMallocProc("shell32.dll", "SHGetMalloc");
static SystemProc<decltype(&ShellExecuteA)> ShellExecuteProc("shell32.dll", "ShellExecuteA");
static SystemProc<decltype(&SHFileOperationA)> ShellFileOperationProc("shell32.dll",
                                                                      "SHFileOperationA");

static_assert(GROUP_FOLDER_CHARS > QUICK_LAUNCH_PATH_LIMIT, "the Quick Launch rule needs room");

typedef DWORD(WINAPI* DriverTypeProc)(DWORD deviceType);

static BOOL TidyGroupName(const char* groupName, char* buffer, int size);
static BOOL IsGroupNameSafe(const char* groupName);
static BOOL BuildPath(char* buffer, int size, const char* directory, const char* name);
static const char* SkipPathRoot(const char* path);
static void EmptyGroupFolder(const char* groupFolder);
static void CreateExtraShortcuts(LinkFlags flags, const char* mainProgram, const char* targetDir,
                                 const char* iconDir, const char* workingDir);
static void CreateQuickLaunchShortcut(int csidl, const char* mainProgram, const char* targetDir,
                                      const char* iconDir, const char* workingDir);

// These resource IDs sit in the tables' name fields; LoadNameText tells them from text with
// IS_INTRESOURCE.
#define NAME_ID(id) MAKEINTRESOURCEA(id)

// Each row holds a driver key, matched against the driver file's name before its extension, and
// the devices it offers: the argument passed as "/argument", the link name and a device type. A
// device with DEVICE_NONE is always offered; one with another type is offered only when the driver
// confirms that type. Items are read until one has a null Argument.
const PlotterDriverRow PlotterDriverTable[] = {
    {"HPVIEW", {{"VIEWER", NAME_ID(IDS_LINK_HPVIEW), DEVICE_NONE}}},
    {"HPGL2",
     {{"HPGL2", NAME_ID(IDS_LINK_HPGL2_PEN), DEVICE_PEN_PLOTTER},
      {"HPGL2R", NAME_ID(IDS_LINK_HPGL2_RASTER), DEVICE_RASTER}}},
    {"HP7440", {{"HP7440A", NAME_ID(IDS_LINK_HP7440), DEVICE_NONE}}},
    {"HP7470", {{"HP7470A", NAME_ID(IDS_LINK_HP7470), DEVICE_NONE}}},
    {"HP7475", {{"HP7475A", NAME_ID(IDS_LINK_HP7475), DEVICE_NONE}}},
    {"HP7550", {{"HP7550A", NAME_ID(IDS_LINK_HP7550), DEVICE_NONE}}},
    {"HP7570",
     {{"HP7570A", NAME_ID(IDS_LINK_HP7570), DEVICE_NONE},
      {"HP7575A", NAME_ID(IDS_LINK_HP7575), DEVICE_NONE},
      {"HP7576A", NAME_ID(IDS_LINK_HP7576), DEVICE_NONE}}},
    {"HP7595",
     {{"HP7595A", NAME_ID(IDS_LINK_HP7595), DEVICE_NONE},
      {"HP7596A", NAME_ID(IDS_LINK_HP7596), DEVICE_NONE}}},
    {"ROLGRX",
     {{"RGRX300", NAME_ID(IDS_LINK_RGRX300), DEVICE_NONE},
      {"RGRX400", NAME_ID(IDS_LINK_RGRX400), DEVICE_NONE}}},
    {"ROLDXY",
     {{"RDXY1100", NAME_ID(IDS_LINK_RDXY1100), DEVICE_NONE},
      {"RDXY1200", NAME_ID(IDS_LINK_RDXY1200), DEVICE_NONE},
      {"RDXY1300", NAME_ID(IDS_LINK_RDXY1300), DEVICE_NONE}}},
    {nullptr, {}},
};

// FindDocumentShortcut matches an installed file name against these names whole and without case.
const DocumentShortcutRow DocumentShortcutTable[] = {
    {"ABOUT.TXT", NAME_ID(IDS_LINK_ABOUT)},
    {"README.TXT", NAME_ID(IDS_LINK_README)},
    {"ORDER.TXT", NAME_ID(IDS_LINK_ORDER)},
    {"LICENCE.TXT", NAME_ID(IDS_LINK_LICENCE)},
    {"PAPERS.TXT", NAME_ID(IDS_LINK_PAPERS)},
    {"PLOTTERS.TXT", NAME_ID(IDS_LINK_PLOTTERS)},
    {"KLOVA.URL", NAME_ID(IDS_LINK_HOME_PAGE)},
    {"KLOVAEN.CHM", NAME_ID(IDS_LINK_GUIDE)},
    {"NEW.TXT", NAME_ID(IDS_LINK_NEWS)},
    {"BETA.TXT", NAME_ID(IDS_LINK_BETA)},
    {"HPGL2.TXT", NAME_ID(IDS_LINK_HPGL2_INFO)},
    {"HPVIEW.HLP", NAME_ID(IDS_LINK_HPVIEW_GUIDE)},
    {"HPGL2.HLP", NAME_ID(IDS_LINK_HPGL2_GUIDE)},
    {"HP7440.HLP", NAME_ID(IDS_LINK_HP7440_GUIDE)},
    {"HP7470.HLP", NAME_ID(IDS_LINK_HP7470_GUIDE)},
    {"HP7475.HLP", NAME_ID(IDS_LINK_HP7475_GUIDE)},
    {"HP7550.HLP", NAME_ID(IDS_LINK_HP7550_GUIDE)},
    {"HP7570.HLP", NAME_ID(IDS_LINK_HP7570_GUIDE)},
    {"HP7595.HLP", NAME_ID(IDS_LINK_HP7595_GUIDE)},
    {"ROLGRX.HLP", NAME_ID(IDS_LINK_ROLGRX_GUIDE)},
    {"ROLDXY.HLP", NAME_ID(IDS_LINK_ROLDXY_GUIDE)},
    {nullptr, nullptr},
};

// Returns 1 whether or not a group was made, also when the shell allocator cannot be had, in which
// case nothing is made at all.
int CreateProgramGroup(const char* groupName, const char* mainProgram,
                       const InstallFileEntry* mainTable, const InstallFileEntry* plotterTable,
                       const InstallFileEntry* extraTable, const char* targetDir,
                       const char* uninstallerName, const char* productKeyPath,
                       const char* workingDir, LinkFlags flags) {
    IMalloc* allocator = nullptr;
    if (FAILED(ShellGetMallocProc.CallOr(E_FAIL, &allocator)) || !allocator)
        return 1;

    // The group folder is emptied below, so a name that could reach the Programs folder
    // itself or anything outside it makes no group at all.
    char name[GROUP_FOLDER_CHARS];
    BOOL nameSafe = TidyGroupName(groupName, name, ARRAYSIZE(name)) && IsGroupNameSafe(name);

    char targetPath[PATH_CHARS];
    // One character is left for the backslash added next, so targetPath always ends in one and
    // later joins give targetDir\name.
    lstrcpynA(targetPath, targetDir, ARRAYSIZE(targetPath) - 1);
    AddTrailingBackslash(targetPath, ARRAYSIZE(targetPath));

    char iconDir[PATH_CHARS] = "";
    // Under WOW64 the icon paths use the short form of the target directory. When that lookup
    // fails or leaves no room for the backslash, the long form is used.
    if (PlatformState.OnWow64) {
        DWORD length = GetShortPathNameA(targetPath, iconDir, ARRAYSIZE(iconDir));
        if (length == 0 || length >= ARRAYSIZE(iconDir) - 1)
            iconDir[0] = '\0';
    }
    if (!iconDir[0])
        lstrcpynA(iconDir, targetPath, ARRAYSIZE(iconDir) - 1);
    AddTrailingBackslash(iconDir, ARRAYSIZE(iconDir));

    char programs[SPECIAL_FOLDER_CHARS] = "";
    BOOL havePrograms = FALSE;
    // LINK_PER_USER skips the all-users Programs folder; otherwise the current user's folder is
    // taken only when the common one cannot be found.
    if (!(flags & LINK_PER_USER))
        havePrograms =
            GetSpecialFolderPath(PlatformState.hMainDlg, CSIDL_COMMON_PROGRAMS, programs);
    if (!havePrograms)
        havePrograms = GetSpecialFolderPath(PlatformState.hMainDlg, CSIDL_PROGRAMS, programs);

    // The links inside must fit PATH_CHARS, so a longer group folder is of no use.
    char group[GROUP_FOLDER_CHARS];
    // With no Programs folder or a refused name, no group folder is made. The extra shortcuts
    // below still need only a Programs folder, and a safe name is still recorded.
    if (havePrograms && nameSafe && BuildPath(group, PATH_CHARS, programs, name)) {
        CreateRecordedDirectoryTree(group);
        // Emptying right after the folder is made or found removes what an earlier installation
        // left in the same group, so only the links made now remain.
        EmptyGroupFolder(group);
        if (!PlatformState.Quiet && !(flags & LINK_NO_OPEN_GROUP))
            ShellExecuteProc.CallOr(HINSTANCE(nullptr), PlatformState.hMainDlg, nullptr, group,
                                    nullptr, group, SW_SHOWNORMAL);
        // The wait happens whether or not the folder window was opened.
        Sleep(GROUP_OPEN_WAIT_MS);

        CreateMainShortcut(group, mainProgram, nullptr, mainProgram, 0, targetPath, iconDir,
                           workingDir);

        char plotters[GROUP_FOLDER_CHARS];
        lstrcpynA(plotters, group, ARRAYSIZE(plotters));
        // The first pass passes a null folder, so it only counts devices. With more than one
        // device, the second pass makes the links: in the Plotters subfolder when
        // LINK_PLOTTER_SUBFOLDER is set and the folder can be made, else in the group. With one
        // device or none, no plotter link is made.
        if (CreatePlotterShortcuts(nullptr, plotterTable, mainProgram, targetPath, iconDir,
                                   workingDir) > 1) {
            char subfolder[GROUP_FOLDER_CHARS];
            if ((flags & LINK_PLOTTER_SUBFOLDER) &&
                BuildPath(subfolder, PATH_CHARS, group, PlottersFolderName) &&
                CreateRecordedDirectoryTree(subfolder))
                lstrcpynA(plotters, subfolder, ARRAYSIZE(plotters));
            CreatePlotterShortcuts(plotters, plotterTable, mainProgram, targetPath, iconDir,
                                   workingDir);
        }

        // Main-table documents always go in the group. Extra-table rows marked IFF_PLOTTER_ITEM go
        // where the plotter links went, which is the group itself when no subfolder was made.
        CreateDocumentShortcuts(group, nullptr, mainTable, targetPath);
        CreateDocumentShortcuts(group, plotters, extraTable, targetPath);

        char linkName[SHORTCUT_NAME_CHARS];
        LoadMessageString(IDS_LINK_PRICE, linkName, ARRAYSIZE(linkName));
        // The price link runs the main program with "/fee" and shows icon 7 of the main program's
        // file.
        CreateShellLink(group, mainProgram, "/fee", linkName, mainProgram, 7, targetPath, iconDir,
                        nullptr);
        if (uninstallerName && uninstallerName[0]) {
            char form[SHORTCUT_NAME_CHARS];
            LoadMessageString(IDS_LINK_UNINSTALL, form, ARRAYSIZE(form));
            snprintf(linkName, ARRAYSIZE(linkName), form, UNINSTALL_LINK_NUMBER);
            CreateShellLink(group, uninstallerName, "", linkName, uninstallerName, 0, targetPath,
                            iconDir, nullptr);
        }
    }

    // The name is recorded whenever it passed both checks, even when no group folder could be
    // built under it.
    if (havePrograms)
        CreateExtraShortcuts(flags, mainProgram, targetPath, iconDir, workingDir);
    if (nameSafe)
        RecordProgramGroup(name, productKeyPath);

    allocator->Release();
    return 1;
}

// Returns 0 without writing anything when any of the paths would be cut. Only a saved link is
// added to the record, with its .lnk path and its target.
BOOL CreateShellLink(const char* folder, const char* fileName, const char* arguments,
                     const char* linkName, const char* iconFile, int iconIndex,
                     const char* targetDir, const char* iconDir, const char* workingDir) {
    char targetPath[PATH_CHARS];
    char linkPath[PATH_CHARS];
    char iconPath[PATH_CHARS];
    if (!BuildPath(targetPath, ARRAYSIZE(targetPath), targetDir, fileName) ||
        !BuildPath(linkPath, ARRAYSIZE(linkPath), folder, linkName))
        return 0;
    BOOL withIcon = iconDir && iconFile;
    if (withIcon && !BuildPath(iconPath, ARRAYSIZE(iconPath), iconDir, iconFile))
        return 0;

    // For a target below its root that is not an existing directory, the link name loses its
    // extension, so "About.txt" becomes "About.lnk". A drive or share root as target leaves the
    // name whole.
    if (*SkipPathRoot(targetPath) && !IsDirectory(targetPath)) {
        char* extension = FindExtension(FindFileName(linkPath));
        if (extension)
            extension[-1] = '\0';
    }
    int length = lstrlenA(linkPath);
    // ".lnk" and the terminator must fit the wide buffer given to Save: a 255-character path
    // becomes 259 and passes, while 256 fails.
    if (length + 4 >= LINK_PATH_CHARS)
        return 0;
    lstrcpynA(linkPath + length, ".lnk", ARRAYSIZE(linkPath) - length);
    wchar_t wideLinkPath[LINK_PATH_CHARS];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLinkPath, ARRAYSIZE(wideLinkPath)))
        return 0;

    if (!SaveShellLinkFile(wideLinkPath, targetPath, arguments, withIcon ? iconPath : nullptr,
                           iconIndex, workingDir))
        return 0;
    // The entry is added only after the save, so the record holds only links that were written.
    AddRecordEntry(RECORD_SHORTCUT, linkPath, targetPath);
    return 1;
}

BOOL CreateMainShortcut(const char* folder, const char* mainProgram, const char* arguments,
                        const char* iconFile, int iconIndex, const char* targetDir,
                        const char* iconDir, const char* workingDir) {
    // Without a working directory, the link starts in targetDir.
    return CreateShellLink(folder, mainProgram, arguments, MainShortcutName, iconFile, iconIndex,
                           targetDir, iconDir, workingDir ? workingDir : targetDir);
}

int CreatePlotterShortcuts(const char* folder, const InstallFileEntry* table,
                           const char* mainProgram, const char* targetDir, const char* iconDir,
                           const char* workingDir) {
    int count = 0;
    // Rows without IFF_INSTALLED are skipped. Each counted row may load its driver to check device
    // types, in both passes that CreateProgramGroup makes.
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        if (IsFileInstalled(row))
            count += CreateDeviceShortcuts(folder, row->InstalledName, mainProgram, targetDir,
                                           iconDir, workingDir);
    }
    return count;
}

int CreateDeviceShortcuts(const char* folder, const char* driverFile, const char* mainProgram,
                          const char* targetDir, const char* iconDir, const char* workingDir) {
    // A driver file with no row in PlotterDriverTable gives no devices and no links.
    const PlotterDriverRow* driver = FindPlotterDriver(driverFile);
    if (!driver)
        return 0;
    int count = 0;
    for (const PlotterDriverItem* item = driver->Items; item->Argument; ++item) {
        char name[SHORTCUT_NAME_CHARS];
        LoadNameText(item->Name, name, ARRAYSIZE(name));
        // A typed device counts only when the driver reports that type; a driver that fails to
        // load or lacks the export drops it.
        if (item->DeviceType != DEVICE_NONE &&
            !QueryDriverType(item->DeviceType, driverFile, targetDir))
            continue;
        if (folder) {
            char arguments[PATH_CHARS];
            // The argument is a slash and the item's Argument, e.g. "/HPGL2R" for the raster
            // device of HPGL2.
            snprintf(arguments, ARRAYSIZE(arguments), "/%s", item->Argument);
            CreateShellLink(folder, mainProgram, arguments, name, mainProgram, 0, targetDir,
                            iconDir, workingDir ? workingDir : targetDir);
        }
        // Counted with or without a folder, and whether or not the link could be saved.
        ++count;
    }
    return count;
}

void CreateDocumentShortcuts(const char* groupFolder, const char* plottersFolder,
                             const InstallFileEntry* table, const char* targetDir) {
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        // A row needs IFF_GROUP_SHORTCUT, an entry in DocumentShortcutTable and IFF_INSTALLED. The
        // entry gives the link's name, and the row's installed name gives its target.
        if (!(row->Flags & IFF_GROUP_SHORTCUT))
            continue;
        const DocumentShortcutRow* document = FindDocumentShortcut(row->InstalledName);
        if (!document)
            continue;
        char name[SHORTCUT_NAME_CHARS];
        LoadNameText(document->Name, name, ARRAYSIZE(name));
        if (!IsFileInstalled(row))
            continue;
        const char* folder =
            (plottersFolder && (row->Flags & IFF_PLOTTER_ITEM)) ? plottersFolder : groupFolder;
        CreateDocumentShortcut(folder, name, row->InstalledName, targetDir);
    }
}

BOOL CreateDocumentShortcut(const char* folder, const char* nameText, const char* fileName,
                            const char* targetDir) {
    // With no icon file or directory and no working directory, SaveShellLinkFile is told to set
    // neither an icon location nor a working directory.
    return CreateShellLink(folder, fileName, nullptr, nameText, nullptr, 0, targetDir, nullptr,
                           nullptr);
}

// Loads the driver DLL into this process and calls its type export. deviceType counts as supported
// only when the export returns that same value.
BOOL QueryDriverType(DWORD deviceType, const char* driverFile, const char* targetDir) {
    char driverPath[PATH_CHARS];
    if (!BuildPath(driverPath, ARRAYSIZE(driverPath), targetDir, driverFile))
        return FALSE;

    char savedDir[PATH_CHARS];
    DWORD savedLength = GetCurrentDirectoryA(ARRAYSIZE(savedDir), savedDir);
    // The old directory is restored only when it was read whole; otherwise the current directory
    // stays at targetDir.
    BOOL restore = savedLength > 0 && savedLength < ARRAYSIZE(savedDir);
    // The driver may load companions of its own from the target directory.
    SetCurrentDirectoryA(targetDir);

    BOOL supported = FALSE;
    HMODULE driver = LoadLibraryA(driverPath);
    if (driver) {
        DriverTypeProc getType = reinterpret_cast<DriverTypeProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(driver, DriverTypeExport)));
        if (getType)
            supported = getType(deviceType) == deviceType;
        FreeLibrary(driver);
    }
    if (restore)
        SetCurrentDirectoryA(savedDir);
    return supported;
}

const PlotterDriverRow* FindPlotterDriver(const char* driverFile) {
    for (const PlotterDriverRow* row = PlotterDriverTable; row->DriverKey; ++row) {
        int length = lstrlenA(row->DriverKey);
        // The key must be the whole name before an extension: "HPGL2.DLL" and "hpgl2" match
        // "HPGL2", but "HPGL2X.DLL" does not.
        if (_strnicmp(driverFile, row->DriverKey, length) == 0 &&
            (driverFile[length] == '\0' || driverFile[length] == '.'))
            return row;
    }
    return nullptr;
}

const DocumentShortcutRow* FindDocumentShortcut(const char* fileName) {
    for (const DocumentShortcutRow* row = DocumentShortcutTable; row->FileName; ++row) {
        if (lstrcmpiA(fileName, row->FileName) == 0)
            return row;
    }
    return nullptr;
}

char* LoadNameText(const char* name, char* buffer, int size) {
    if (size <= 0)
        return buffer;
    // A larger buffer is still cut to SHORTCUT_NAME_CHARS.
    if (size > SHORTCUT_NAME_CHARS)
        size = SHORTCUT_NAME_CHARS;
    buffer[0] = '\0';
    // A value IS_INTRESOURCE accepts is loaded as a message string by its low word; other text is
    // copied.
    if (IS_INTRESOURCE(name))
        LoadMessageString(LOWORD(reinterpret_cast<ULONG_PTR>(name)), buffer, size);
    else if (name)
        lstrcpynA(buffer, name, size);
    return buffer;
}

BOOL IsFileInstalled(const InstallFileEntry* row) {
    return (row->Flags & IFF_INSTALLED) != 0;
}

// Copies groupName with each run of separators made one backslash (the folder code knows
// only backslashes) and none at the end. A leading one stays, for IsGroupNameSafe to refuse.
// FALSE when the name does not fit size (characters).
static BOOL TidyGroupName(const char* groupName, char* buffer, int size) {
    if (!groupName || size <= 0)
        return FALSE;
    int length = 0;
    // For example, "KLOVA//Tools\\" becomes "KLOVA\Tools", and "/KLOVA" becomes "\KLOVA".
    for (const char* p = groupName; *p; ++p) {
        BOOL separator = *p == '\\' || *p == '/';
        if (separator && length > 0 && buffer[length - 1] == '\\')
            continue;
        // The test keeps one place for the terminator, so a name of size - 1 characters still
        // fits.
        if (length + 1 >= size)
            return FALSE;
        buffer[length++] = separator ? '\\' : *p;
    }
    // length > 1 keeps a lone "\" for IsGroupNameSafe to refuse.
    while (length > 1 && buffer[length - 1] == '\\')
        --length;
    buffer[length] = '\0';
    return TRUE;
}

// A relative name of one or more folder names: no drive, colon or root, no empty, "." or ".."
// component (nor one of dots and blanks only, which Windows reads the same way), and no
// wildcard, which would widen the deletion of the folder's content.
static BOOL IsGroupNameSafe(const char* groupName) {
    if (!groupName || !groupName[0])
        return FALSE;
    const char* component = groupName;
    BOOL onlyDots = TRUE;
    for (const char* p = groupName;; ++p) {
        char c = *p;
        if (c == '\\' || c == '/' || c == '\0') {
            // An empty component ends the check with FALSE: one from a leading, doubled or
            // trailing separator. So does one of dots and blanks only, such as ".." or ". ".
            // "Tools\.." fails, while "A\B" passes.
            if (p == component || onlyDots)
                return FALSE;
            if (c == '\0')
                return TRUE;
            component = p + 1;
            onlyDots = TRUE;
            continue;
        }
        if ((unsigned char)c < 0x20 || strchr(":*?\"<>|", c))
            return FALSE;
        if (c != '.' && c != ' ')
            onlyDots = FALSE;
    }
}

// directory\name into buffer (size in characters); 0 instead of a cut path.
static BOOL BuildPath(char* buffer, int size, const char* directory, const char* name) {
    int dirLength = lstrlenA(directory);
    BOOL needSlash = dirLength > 0 && directory[dirLength - 1] != '\\';
    // "C:\Prog" and "KLOVA" need 13 characters plus the terminator, so size 14 passes and 13
    // fails.
    if (dirLength + (needSlash ? 1 : 0) + lstrlenA(name) >= size)
        return FALSE;
    JoinPath(buffer, size, directory, name);
    return TRUE;
}

// The part of path below its root: after "C:\" or after "\\server\share\".
static const char* SkipPathRoot(const char* path) {
    // "C:\KLOVA" and "\\server\share\KLOVA" both give "KLOVA"; "C:\" and "\\server\share" give an
    // empty text.
    const char* p = path;
    if (p[0] && p[1] == ':')
        p += 2;
    if (p[0] == '\\' && p[1] == '\\') {
        p += 2;
        for (int names = 0; names < 2 && *p; ++names) {
            while (*p && *p != '\\')
                ++p;
            while (*p == '\\')
                ++p;
        }
        return p;
    }
    while (*p == '\\')
        ++p;
    return p;
}

// Deletes the group folder's content silently through the shell's file operation. The folder
// itself stays, since only its "*.*" content is named.
static void EmptyGroupFolder(const char* groupFolder) {
    if (!IsDirectory(groupFolder))
        return;
    // Room for "\*.*" and the second terminator that ends the source list.
    char pattern[GROUP_FOLDER_CHARS + 6] = {};
    // Giving BuildPath one character less keeps the zeroed last character unwritten, so the list
    // is ended even by the longest pattern.
    if (!BuildPath(pattern, ARRAYSIZE(pattern) - 1, groupFolder, "*.*"))
        return;
    SHFILEOPSTRUCTA operation = {};
    operation.hwnd = PlatformState.hMainDlg;
    operation.wFunc = FO_DELETE;
    operation.pFrom = pattern;
    operation.fFlags = GROUP_DELETE_FLAGS;
    // The result is not looked at; content that could not be deleted stays beside the new links.
    ShellFileOperationProc.CallOr(1, &operation);
}

static void CreateExtraShortcuts(LinkFlags flags, const char* mainProgram, const char* targetDir,
                                 const char* iconDir, const char* workingDir) {
    struct ExtraPlace {
        LinkFlags flag;
        int allUsers;
        int currentUser;
    };
    // For each flag set, the all-users folder is tried first unless LINK_PER_USER is set. The
    // current user's folder is used only when that fails, so each place gets at most one link.
    static const ExtraPlace places[] = {
        {LINK_DESKTOP, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
        {LINK_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
        {LINK_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
    };
    for (const ExtraPlace& place : places) {
        if (!(flags & place.flag))
            continue;
        char folder[SPECIAL_FOLDER_CHARS];
        BOOL found = FALSE;
        if (!(flags & LINK_PER_USER))
            found = GetSpecialFolderPath(PlatformState.hMainDlg, place.allUsers, folder);
        if (!found)
            found = GetSpecialFolderPath(PlatformState.hMainDlg, place.currentUser, folder);
        if (found)
            CreateMainShortcut(folder, mainProgram, nullptr, mainProgram, 0, targetDir, iconDir,
                               workingDir);
    }
    // Quick Launch differs: without LINK_PER_USER, both the all-users and the current user's Quick
    // Launch get a link.
    if (flags & LINK_QUICKLAUNCH) {
        if (!(flags & LINK_PER_USER))
            CreateQuickLaunchShortcut(CSIDL_COMMON_APPDATA, mainProgram, targetDir, iconDir,
                                      workingDir);
        CreateQuickLaunchShortcut(CSIDL_APPDATA, mainProgram, targetDir, iconDir, workingDir);
    }
}

static void CreateQuickLaunchShortcut(int csidl, const char* mainProgram, const char* targetDir,
                                      const char* iconDir, const char* workingDir) {
    char base[SPECIAL_FOLDER_CHARS];
    if (!GetSpecialFolderPath(PlatformState.hMainDlg, csidl, base))
        return;
    // The limit bounds base and subfolder together, so a base that is too long gets no link; the
    // static_assert keeps the limit below GROUP_FOLDER_CHARS.
    if (lstrlenA(base) + lstrlenA(QuickLaunchSubfolder) >= QUICK_LAUNCH_PATH_LIMIT)
        return;
    char folder[GROUP_FOLDER_CHARS];
    if (!BuildPath(folder, PATH_CHARS, base, QuickLaunchSubfolder))
        return;
    // The folder chain is made through CreateRecordedDirectoryTree before the link is written into
    // it.
    CreateRecordedDirectoryTree(folder);
    CreateMainShortcut(folder, mainProgram, nullptr, mainProgram, 0, targetDir, iconDir,
                       workingDir);
}
