/*
 * Runs the modal main setup dialog. It fills the controls from SetupState, from the choices an
 * earlier run left in the registry and from computed defaults, keeps dependent controls enabled to
 * match their check boxes, and hands Install to RunInstall. RunMainDialog arms the static flags;
 * MainDlgProc initialises the controls in WM_INITDIALOG and posts WM_MAIN_DIALOG_SHOWN so that the
 * caller's whenShown runs after the first paint. Browsing goes BrowseTargetDir, then
 * BrowseForDirectory, then ShellBrowseForFolder, which passes its start folder to
 * BrowseCallbackProc through SetupState.BrowseInitialDir.
 */
#include "setup/MainDialog.h"

#include "resources/resource.h"
#include "setup/InstallSequence.h"
#include "setup/Options.h"
#include "setup/SetupState.h"
#include "shell/ExtensionList.h"
#include "shell/ShellFolders.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/Registry.h"
#include "support/SystemLibrary.h"

#include <shlobj.h>

#include <cstring>

// Sizes are in characters with the terminator included. The static_assert ties them so that a list
// read from the registry still fits the box buffer once ", KLOVA" is appended: 260 + 7 = 267,
// which is at most 280.
constexpr int EXT_LIST_CHARS = 280;        // the extension box: a list plus room for ", KLOVA"
constexpr int STORED_EXT_LIST_CHARS = 260; // AssocExts as read from the registry
constexpr int KLOVA_SUFFIX_CHARS = 7;      // ", KLOVA"
static_assert(STORED_EXT_LIST_CHARS + KLOVA_SUFFIX_CHARS <= EXT_LIST_CHARS,
              "the stored list must leave room for the product's extension");

// Posted to the dialog from WM_INITDIALOG: the rest of the start-up, once the user sees it.
constexpr UINT WM_MAIN_DIALOG_SHOWN = WM_APP + 1;

// These are the boxes that UpdateGroupControls enables together. IDC_LINK_ALL_USERS is handled
// apart because it also needs the NT platform.
static const int ShortcutBoxes[] = {IDC_SHORTCUTS_LABEL, IDC_LINK_DESKTOP, IDC_LINK_QUICKLAUNCH,
                                    IDC_LINK_STARTMENU, IDC_LINK_PROGRAMS};

// While an installation runs, the copy engine's pump still hands keys to this dialog (Enter
// presses Install, Escape asks to abort); none of its commands may start a second one or end
// the dialog under it.
static BOOL installRunning;
// Only WM_INITDIALOG sets this. RunMainDialog clears it before creating the dialog, so a template
// that fails to load can be told apart from a cancel.
static BOOL dialogOpened;
// Holds the caller's whenShown only while DialogBoxFromTemplate runs. WM_MAIN_DIALOG_SHOWN calls
// it, and RunMainDialog clears it afterwards.
static void (*dialogShown)();

// Each entry pairs a DLL with an export name. Callers pass CallOr a failure value of the
// function's own result type as its first argument: E_FAIL, a null item list or FALSE.
static SystemProc<decltype(&SHGetMalloc)> ShellGetMallocProc("shell32.dll", "SHGetMalloc");
static SystemProc<decltype(&SHBrowseForFolderA)> ShellBrowseProc("shell32.dll",
                                                                 "SHBrowseForFolderA");
static SystemProc<decltype(&SHGetPathFromIDListA)> ShellPathFromItemsProc("shell32.dll",
                                                                          "SHGetPathFromIDListA");
static SystemProc<decltype(&OleInitialize)> OleInitializeProc("ole32.dll", "OleInitialize");
static SystemProc<decltype(&OleUninitialize)> OleUninitializeProc("ole32.dll", "OleUninitialize");

static BOOL IsChecked(HWND dialog, int controlId);
static void CheckBox(HWND dialog, int controlId, BOOL checked);
static void ReadStoredChoices(HWND dialog);
static BOOL ComponentsEqual(const char* a, const char* b);

// The result comes from three places: 1 from IDOK's EndDialog, 0 from a confirmed Cancel, and -1
// when WM_INITDIALOG never arrived.
INT_PTR RunMainDialog(void (*whenShown)()) {
    dialogOpened = FALSE;
    dialogShown = whenShown;
    INT_PTR result = DialogBoxFromTemplate(IDD_MAIN, nullptr, MainDlgProc, 0, !SetupState.Quiet);
    dialogShown = nullptr;
    // A missing template gives 0, the result of a cancelled dialog: only this tells them apart.
    if (!dialogOpened)
        result = -1;
    return result;
}

// While RunInstall is on the stack, WM_COMMAND messages that reach the dialog through the copy
// pump are answered TRUE and dropped. This keeps a second Install, and Cancel's EndDialog, from
// running.
INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetupState.hMainDlg = dialog;
        dialogOpened = TRUE;
        // The controls get their state here, before either posted message is handled, so the
        // Install that /S posts reads initialised check boxes.
        InitMainDialog(dialog);
        // Posted ahead of the Install that /S posts: the installation needs that work done.
        PostMessageA(dialog, WM_MAIN_DIALOG_SHOWN, 0, 0);
        // The dialog is disabled so that nobody can change a choice before the posted IDOK
        // arrives. IDOK is handled after WM_MAIN_DIALOG_SHOWN because both are posted to the same
        // queue in that order.
        if (SetupState.AutoInstall) {
            EnableWindowSafe(dialog, FALSE);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }
    if (message == WM_MAIN_DIALOG_SHOWN) {
        UpdateWindow(dialog);
        if (dialogShown)
            dialogShown();
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // Message boxes after the dialog must not name a dead window as their owner.
        SetupState.hMainDlg = nullptr;
        return FALSE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    if (installRunning)
        return TRUE;

    switch (LOWORD(wParam)) {
    case IDOK: {
        // Only these three check boxes are copied into SetupState at this point; no other control
        // is read here.
        SetupState.CreateGroup = IsChecked(dialog, IDC_CREATE_GROUP);
        SetupState.AssocExtensions = IsChecked(dialog, IDC_ASSOC_EXTS);
        SetupState.AssocPdf = IsChecked(dialog, IDC_ASSOC_PDF);
        // RunInstall returns nonzero to keep the dialog open for a correction. installRunning is
        // cleared in both cases, so the user can press Install again.
        installRunning = TRUE;
        int keepOpen = RunInstall(dialog);
        installRunning = FALSE;
        if (!keepOpen)
            EndDialog(dialog, 1);
        return TRUE;
    }
    // ExitCode changes only on Yes. No leaves the dialog open and the code unchanged.
    case IDCANCEL:
        if (ConfirmAbort(dialog)) {
            SetupState.ExitCode = SETUP_EXIT_CANCELLED;
            EndDialog(dialog, 0);
        }
        return TRUE;
    case IDC_BROWSE:
        BrowseTargetDir(dialog);
        return TRUE;
    // UpdateGroupControls also sets the shortcut boxes' enabled state. It returns the group box's
    // state, which decides the group name edit.
    case IDC_CREATE_GROUP:
        EnableDlgItem(dialog, IDC_GROUP_NAME, UpdateGroupControls(dialog));
        return TRUE;
    case IDC_ASSOC_EXTS:
        EnableDlgItem(dialog, IDC_EXT_LIST, IsChecked(dialog, IDC_ASSOC_EXTS));
        UpdateDdeControl(dialog);
        return TRUE;
    case IDC_ASSOC_PDF:
        UpdateDdeControl(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// The order matters. Switch and built-in values are set first, ReadStoredChoices then overwrites
// those that no switch fixed, and only after that are the enabled states computed from the final
// check states.
void InitMainDialog(HWND dialog) {
    SetWindowIcon(dialog, IDI_SETUP, TRUE);
    LinkFlags links = LoadLinkFlags();

    char target[PATH_CHARS] = "";
    // The stored install path is used unless /DT was given. If it cannot be loaded, the computed
    // default is used.
    if (SetupState.TargetDirOverride || !LoadInstallPath(target, ARRAYSIZE(target), FALSE))
        GetDefaultTargetDir(dialog, target, ARRAYSIZE(target));
    SetDlgItemTextA(dialog, IDC_TARGET_DIR, target);

    CenterWindow(dialog);

    BOOL group = SetupState.CreateGroup;
    CheckBox(dialog, IDC_CREATE_GROUP, group);
    char groupName[PATH_CHARS];
    ReadProgramGroupName(groupName, ARRAYSIZE(groupName), DefaultGroupName, ProductKeyPath);
    SetDlgItemTextA(dialog, IDC_GROUP_NAME, groupName);
    EnableDlgItem(dialog, IDC_GROUP_NAME, IsChecked(dialog, IDC_CREATE_GROUP));

    // A box starts checked only when a group is to be made and the last run saved that place. For
    // example, with no product key LoadLinkFlags gives 0: the four place boxes start unchecked,
    // and all-users starts checked whenever the group box is on.
    CheckBox(dialog, IDC_LINK_DESKTOP, group && (links & LINK_DESKTOP));
    CheckBox(dialog, IDC_LINK_QUICKLAUNCH, group && (links & LINK_QUICKLAUNCH));
    CheckBox(dialog, IDC_LINK_STARTMENU, group && (links & LINK_STARTMENU));
    CheckBox(dialog, IDC_LINK_PROGRAMS, group && (links & LINK_PROGRAMS));
    CheckBox(dialog, IDC_LINK_ALL_USERS, group && !(links & LINK_PER_USER));
    // Its return value is not needed here; the call only brings the enabled states in line with
    // the boxes just set.
    UpdateGroupControls(dialog);

    CheckBox(dialog, IDC_ASSOC_EXTS, SetupState.AssocExtensions);
    CheckBox(dialog, IDC_ASSOC_PDF, SetupState.AssocPdf);
    CheckBox(dialog, IDC_OPEN_VIA_DDE, SetupState.OpenViaDde);

    char extensions[EXT_LIST_CHARS];
    if (SetupState.AssocExtsOverride) {
        // A list cut to fit still leaves room for the product's own extension, and keeps no
        // fragment of an extension.
        CopyWholeExtensions(extensions, ARRAYSIZE(extensions) - KLOVA_EXTENSION_EXTRA,
                            SetupState.AssocExtsOverride);
        AddKlovaExtension(extensions, ARRAYSIZE(extensions));
    } else {
        // Without /EXT the box starts with the built-in list. ReadStoredChoices may replace it
        // with the stored list.
        lstrcpynA(extensions, SetupState.DefaultAssocExts, ARRAYSIZE(extensions));
    }
    SetDlgItemTextA(dialog, IDC_EXT_LIST, extensions);

    ReadStoredChoices(dialog);

    EnableDlgItem(dialog, IDC_EXT_LIST, IsChecked(dialog, IDC_ASSOC_EXTS));
    UpdateDdeControl(dialog);
}

// The choices of an earlier setup win over the built-in defaults, but not over a switch.
static void ReadStoredChoices(HWND dialog) {
    // key goes in holding HKEY_LOCAL_MACHINE and is used afterwards as the open product key, which
    // is closed at the end.
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return;

    char extensions[EXT_LIST_CHARS] = "";
    // The query is limited to 260 characters, and index 259 is terminated whatever the query left
    // there. The appended suffix therefore stays inside 280: a 259-character list becomes 266.
    if (!SetupState.AssocExtsOverride &&
        RegQueryString(key, "AssocExts", extensions, STORED_EXT_LIST_CHARS) == ERROR_SUCCESS) {
        extensions[STORED_EXT_LIST_CHARS - 1] = '\0';
        AddKlovaExtension(extensions, ARRAYSIZE(extensions));
        SetDlgItemTextA(dialog, IDC_EXT_LIST, extensions);
    }

    BOOL value = FALSE;
    // A stored flag is applied only when no GIVEN_ bit says a switch fixed it. A box is set only
    // when its query succeeds, so a missing value keeps the state InitMainDialog gave it. value is
    // reused by all three reads.
    if (!(SetupState.CmdLineGiven & GIVEN_EXT) &&
        RegQueryBool(key, "UseAssoc", &value, SetupState.AssocExtensions) == ERROR_SUCCESS)
        CheckBox(dialog, IDC_ASSOC_EXTS, value);
    if (!(SetupState.CmdLineGiven & GIVEN_PDF) &&
        RegQueryBool(key, "UseAssocPDF", &value, SetupState.AssocPdf) == ERROR_SUCCESS)
        CheckBox(dialog, IDC_ASSOC_PDF, value);
    if (!(SetupState.CmdLineGiven & GIVEN_DDE) &&
        RegQueryBool(key, "UseDDE", &value, TRUE) == ERROR_SUCCESS)
        CheckBox(dialog, IDC_OPEN_VIA_DDE, value);

    RegCloseSubKey(key);
}

// The shortcut boxes need the group box and a major version of 4 or more; the all-users box also
// needs the NT platform.
BOOL UpdateGroupControls(HWND dialog) {
    BOOL group = IsChecked(dialog, IDC_CREATE_GROUP);
    BOOL enable = group && SetupState.OsVersion.dwMajorVersion >= 4;
    for (int id : ShortcutBoxes)
        EnableDlgItem(dialog, id, enable);
    EnableDlgItem(dialog, IDC_LINK_ALL_USERS,
                  enable && SetupState.OsVersion.dwPlatformId == VER_PLATFORM_WIN32_NT);
    return group;
}

void UpdateDdeControl(HWND dialog) {
    EnableDlgItem(dialog, IDC_OPEN_VIA_DDE,
                  IsChecked(dialog, IDC_ASSOC_EXTS) || IsChecked(dialog, IDC_ASSOC_PDF));
}

// MB_DEFBUTTON2 makes No the default button, so pressing Enter at the question does not abort.
BOOL ConfirmAbort(HWND dialog) {
    return ShowMessage(dialog, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDS_CONFIRM_ABORT) ==
           IDYES;
}

// The default is recomputed here (TargetDirOverride, or Program Files plus DefaultGroupName). Its
// last component is what BrowseForDirectory appends.
void BrowseTargetDir(HWND dialog) {
    char defaultDir[PATH_CHARS];
    GetDefaultTargetDir(dialog, defaultDir, ARRAYSIZE(defaultDir));
    BrowseForDirectory(dialog, defaultDir, IDC_TARGET_DIR, IDS_SELECT_DIR);
}

// Example: with default "C:\Program Files\Klova32", picking "D:\Apps" gives "D:\Apps\Klova32".
// Picking "D:\Apps\klova32" is kept unchanged, because the comparison ignores case. Picking "D:\"
// gives "D:\Klova32", because no extra backslash is needed.
BOOL BrowseForDirectory(HWND dialog, const char* defaultDir, int editId, UINT titleId) {
    char start[PATH_CHARS] = "";
    GetDlgItemTextA(dialog, editId, start, ARRAYSIZE(start));
    char title[SHARED_MESSAGE_BYTES];
    lstrcpynA(title, GetMessageString(titleId), ARRAYSIZE(title));

    char chosen[PATH_CHARS];
    if (!ShellBrowseForFolder(dialog, title, start, chosen, ARRAYSIZE(chosen)))
        return FALSE;

    // Both paths are compared with any trailing backslash removed, so "D:\Apps\Klova32\" still
    // counts as ending in the name. chosen keeps its own form for the join.
    char defaultCopy[PATH_CHARS];
    lstrcpynA(defaultCopy, defaultDir, ARRAYSIZE(defaultCopy));
    RemoveTrailingBackslash(defaultCopy);
    const char* lastDefault = FindFileName(defaultCopy);

    char chosenCopy[PATH_CHARS];
    lstrcpynA(chosenCopy, chosen, ARRAYSIZE(chosenCopy));
    RemoveTrailingBackslash(chosenCopy);
    // A default whose last component is empty appends nothing.
    if (*lastDefault && !ComponentsEqual(FindFileName(chosenCopy), lastDefault)) {
        size_t length = strlen(chosen);
        BOOL needsSlash = length == 0 || chosen[length - 1] != '\\';
        // A folder too deep to take the name as well is refused rather than cut.
        if (length + (needsSlash ? 1 : 0) + strlen(lastDefault) >= ARRAYSIZE(chosen))
            return FALSE;
        // The check above counted the backslash added here. A sum equal to the buffer size is
        // refused as well, since the terminator needs the last slot; so the copy below always
        // takes the name whole.
        AddTrailingBackslash(chosen, ARRAYSIZE(chosen));
        size_t used = strlen(chosen);
        lstrcpynA(chosen + used, lastDefault, (int)(ARRAYSIZE(chosen) - used));
    }
    SetDlgItemTextA(dialog, editId, chosen);
    return TRUE;
}

// The shell allocator is fetched first because the item list the browser returns is freed with it;
// without an allocator nothing is shown. BrowseInitialDir points at the local buffer only for the
// duration of the browse and is set back to null before the function returns.
BOOL ShellBrowseForFolder(HWND owner, const char* title, const char* startDir, char* output,
                          int outputSize) {
    IMalloc* allocator = nullptr;
    if (FAILED(ShellGetMallocProc.CallOr(E_FAIL, &allocator)) || !allocator)
        return FALSE;

    char initial[PATH_CHARS];
    lstrcpynA(initial, startDir ? startDir : "", ARRAYSIZE(initial));
    // The browser opens at the nearest existing parent of the typed path.
    TrimToExistingDirectory(initial);
    SetupState.BrowseInitialDir = initial;

    char displayName[PATH_CHARS];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallbackProc;

    BOOL result = FALSE;
    // OleUninitialize is called only when initialisation succeeded, so the calls stay balanced. A
    // failed initialisation does not stop the browser from being shown.
    HRESULT oleState = OleInitializeProc.CallOr(E_FAIL, nullptr);
    LPITEMIDLIST items = ShellBrowseProc.CallOr(LPITEMIDLIST(nullptr), &info);
    if (items) {
        char path[MAX_PATH];
        // With outputSize 0 or less, a folder the user picked is reported as no choice. The item
        // list is freed either way.
        if (ShellPathFromItemsProc.CallOr(FALSE, static_cast<LPCITEMIDLIST>(items), path) &&
            outputSize > 0) {
            lstrcpynA(output, path, outputSize);
            result = TRUE;
        }
        allocator->Free(items);
    }
    if (SUCCEEDED(oleState) && OleUninitializeProc.Get())
        OleUninitializeProc.Get()();
    allocator->Release();
    SetupState.BrowseInitialDir = nullptr;
    return result;
}

// On BFFM_INITIALIZED the browser selects BrowseInitialDir. wParam TRUE tells it that lParam is a
// path string, not an item list. The function returns 0 for every message.
int CALLBACK BrowseCallbackProc(HWND browser, UINT message, LPARAM, LPARAM) {
    if (message == BFFM_INITIALIZED && SetupState.BrowseInitialDir)
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE,
                     reinterpret_cast<LPARAM>(SetupState.BrowseInitialDir));
    return 0;
}

// Example: with "C:\Work\New\Sub" where only "C:\Work" exists, the path is cut to "C:\Work\New"
// and then to "C:\Work", which is found and returned. "C:\Missing" is cut just past the backslash
// to "C:\", which the three-character root check returns. "X:foo" becomes "X:". "name" is returned
// unchanged.
char* TrimToExistingDirectory(char* path) {
    for (;;) {
        WIN32_FIND_DATAA found;
        // A wildcard would let the search report some other entry as the directory.
        HANDLE search = strpbrk(path, "*?") ? INVALID_HANDLE_VALUE : FindFirstFileA(path, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                return path;
        }
        size_t length = strlen(path);
        if (length == 3 && path[1] == ':' && path[2] == '\\')
            return path;
        char* cut = strrchr(path, '\\');
        if (!cut) {
            if (!strchr(path, ':'))
                return path;
            cut = strrchr(path, ':') + 1;
            if (!*cut)
                return path;
        } else if (cut == path + 2 && path[1] == ':') {
            ++cut; // keep the root of "X:\..." rather than a bare "X:"
            if (!*cut)
                return path;
        }
        *cut = '\0';
    }
}

// An indeterminate box counts as unchecked.
static BOOL IsChecked(HWND dialog, int controlId) {
    return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED;
}

static void CheckBox(HWND dialog, int controlId, BOOL checked) {
    CheckDlgButton(dialog, controlId, checked ? BST_CHECKED : BST_UNCHECKED);
}

// Compares without regard to case.
static BOOL ComponentsEqual(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}
