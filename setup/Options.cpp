/*
 * Computes the default target directory and adds the product's own extension to an extension list.
 * It also keeps the shortcut-place choices in the product key as named boolean values.
 * LoadLinkFlags opens that key itself, while SaveLinkFlags writes into a key its caller has
 * already opened. LinkCommon is stored the other way round from LINK_PER_USER.
 */
#include "setup/Options.h"

#include <shlobj.h>
#include <string.h>

#include "shell/ExtensionList.h"
#include "shell/ShellFolders.h"
#include "support/FilePath.h"
#include "support/Registry.h"

static const char WindowsVersionKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char KlovaExtension[] = "KLOVA";
static const char KlovaExtensionSuffix[] = ", KLOVA";
// The suffix is 7 characters without its terminator, the room callers hold back for
// AddKlovaExtension.
static_assert(sizeof(KlovaExtensionSuffix) - 1 == KLOVA_EXTENSION_EXTRA,
              "room promised to AddKlovaExtension's callers");

// Example: ProgramFilesDir "C:\Program Files" needs 16 + 1 + 7 = 24 characters: the folder, one
// separator and the name. The strict < keeps a slot for the terminator.
char* GetDefaultTargetDir(HWND owner, char* buffer, int size) {
    if (size <= 0)
        return buffer;
    if (SetupState.TargetDirOverride) {
        lstrcpynA(buffer, SetupState.TargetDirOverride, size);
        return buffer;
    }
    // The registry has the same answer as the shell on every Windows the setup runs on, and
    // costs no library load before the dialog appears.
    char folder[SPECIAL_FOLDER_CHARS] = "";
    BOOL found = FALSE;
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(WindowsVersionKeyPath, &key, 0) == ERROR_SUCCESS) {
        // An empty ProgramFilesDir counts as not found, so the shell is asked instead.
        found =
            RegQueryString(key, "ProgramFilesDir", folder, ARRAYSIZE(folder)) == ERROR_SUCCESS &&
            folder[0];
        RegCloseSubKey(key);
    }
    if (!found)
        found = GetSpecialFolderPath(owner, CSIDL_PROGRAM_FILES, folder);
    // A folder too long for the buffer would give a cut, different directory.
    int needed = found ? lstrlenA(folder) + 1 + lstrlenA(DefaultGroupName) : 0;
    if (found && needed < size)
        JoinPath(buffer, size, folder, DefaultGroupName);
    else
        lstrcpynA(buffer, DefaultTargetDir, size);
    return buffer;
}

// Place flags start FALSE and LinkCommon starts TRUE. A key holding none of these values therefore
// gives 0, the same as having no key.
LinkFlags LoadLinkFlags() {
    static const struct {
        const char* valueName;
        LinkFlags flag;
    } places[] = {{"LinkDesktop", LINK_DESKTOP},
                  {"LinkQuick", LINK_QUICKLAUNCH},
                  {"LinkStartmenu", LINK_STARTMENU},
                  {"LinkPrograms", LINK_PROGRAMS}};
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return 0;
    LinkFlags flags = 0;
    for (const auto& place : places) {
        BOOL on = FALSE;
        RegQueryBool(key, place.valueName, &on, FALSE);
        if (on)
            flags |= place.flag;
    }
    BOOL common = TRUE;
    RegQueryBool(key, "LinkCommon", &common, TRUE);
    if (!common)
        flags |= LINK_PER_USER;
    RegCloseSubKey(key);
    return flags;
}

void SaveLinkFlags(HKEY key, LinkFlags flags) {
    RegSetBool(key, "LinkDesktop", (flags & LINK_DESKTOP) != 0);
    RegSetBool(key, "LinkQuick", (flags & LINK_QUICKLAUNCH) != 0);
    RegSetBool(key, "LinkStartmenu", (flags & LINK_STARTMENU) != 0);
    RegSetBool(key, "LinkPrograms", (flags & LINK_PROGRAMS) != 0);
    // The flag is written negated, matching how LoadLinkFlags reads it.
    RegSetBool(key, "LinkCommon", (flags & LINK_PER_USER) == 0);
}

// Example: "PLT, HPG" (8 characters) in a 280-character buffer becomes "PLT, HPG, KLOVA". The
// strict < keeps the terminator's slot: a 272-character list grows to 279 characters, while a
// 273-character list is left as it is.
char* AddKlovaExtension(char* list, int size) {
    if (ExtensionListContains(list, KlovaExtension))
        return list;
    int length = lstrlenA(list);
    if (length + KLOVA_EXTENSION_EXTRA < size)
        lstrcpynA(list + length, KlovaExtensionSuffix, size - length);
    return list;
}
