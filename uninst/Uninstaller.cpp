#include "uninst/Uninstaller.h"

#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallRemoval.h"
#include "install/ProgressWindow.h"
#include "install/UninstallEntry.h"
#include "resources/resource.h"
#include "shell/AssociationRestore.h"
#include "shell/ShortcutRemoval.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/Registry.h"
#include "uninst/InstallRecord.h"
#include "uninst/RemovalReport.h"
#include "uninst/SelfRemoval.h"
#include "uninst/UninstState.h"

#include <objbase.h>

#include <cstring>

constexpr int TITLE_CHARS = 80;

static const char QuietSwitch[] = "/S";
static const char SuppressBoxesSwitch[] = "/SUPPRESSMSGBOXES";
static const char PdfExtension[] = "PDF";

static BOOL ParseSwitches(const char* commandLine, const char** removalArguments);
static void OpenProgressWindow();
static void CloseProgressWindow();
static void ShowStep(UINT messageId);
static void RemoveShortcuts(const InstallRecord* record);
static void RestoreRecordedAssociations(const InstallRecord* record);
static void RemoveRegistryRecords(RemovalReport* report);

int RunUninstaller(HINSTANCE instance, const char* commandLine) {
    UninstState.hInstance = instance;
    UninstState.hResources = instance;
    const char* removalArguments = nullptr;
    if (!ParseSwitches(commandLine, &removalArguments))
        return FinishSelfRemoval(removalArguments);

    // A current directory cannot be removed, and the one we were started in may be it.
    char temp[PATH_CHARS];
    DWORD length = GetTempPathA(ARRAYSIZE(temp), temp);
    if (length > 0 && length < ARRAYSIZE(temp))
        SetCurrentDirectoryA(temp);

    InstallRecord record;
    if (!ReadInstallRecord(&record)) {
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_NOT_INSTALLED);
        return UNINST_EXIT_FAILED;
    }
    // The directory is emptied by name below: a damaged record must cost the user nothing.
    if (!IsRemovableInstallDir(record.Directory)) {
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONHAND, IDS_UNSAFE_INSTALL_DIR, record.Directory);
        return UNINST_EXIT_FAILED;
    }
    if (!UninstState.AutoInstall &&
        ShowMessage(nullptr, MB_YESNO | MB_ICONQUESTION, IDS_UNINSTALL_QUESTION) != IDYES)
        return UNINST_EXIT_CANCELLED;

    OpenProgressWindow();
    RemoveShortcuts(&record);
    RestoreRecordedAssociations(&record);
    // The companion program and the libraries must still be there to unregister.
    UnregisterInstalledComponents(record.Directory);

    char selfName[PATH_CHARS] = "";
    BOOL runningInside = IsRunningFromDirectory(record.Directory, selfName, ARRAYSIZE(selfName));
    DeleteInstalledFiles(record.Directory, runningInside ? selfName : nullptr);
    RemovalReport report;
    ListDirectoryLeftovers(&report, record.Directory, runningInside ? selfName : nullptr);
    if (!runningInside && report.DirectoryItemCount == 0 && !report.ViewerKept)
        RemoveInstallDirectory(record.Directory);

    RemoveRegistryRecords(&report);
    CloseProgressWindow();

    UninstState.ExitCode = CountKeptItems(&report) ? UNINST_EXIT_PARTLY : UNINST_EXIT_REMOVED;
    if (!UninstState.Quiet)
        ShowRemovalResult(&report);
    if (runningInside)
        StartSelfRemoval();
    return UninstState.ExitCode;
}

// FALSE when this run is the copy that removes the uninstaller (*removalArguments is set).
static BOOL ParseSwitches(const char* commandLine, const char** removalArguments) {
    const char* p = commandLine ? commandLine : "";
    int removalLength = lstrlenA(SelfRemovalSwitch);
    while (*p) {
        while (IsSpaceChar(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSpaceChar(*p))
            ++p;
        int length = (int)(p - start);
        if (length >= removalLength && _strnicmp(start, SelfRemovalSwitch, removalLength) == 0) {
            *removalArguments = start + removalLength;
            return FALSE;
        }
        if (length == lstrlenA(QuietSwitch) && _strnicmp(start, QuietSwitch, length) == 0) {
            UninstState.Quiet = TRUE;
            UninstState.AutoInstall = TRUE;
        }
        if (length == lstrlenA(SuppressBoxesSwitch) &&
            _strnicmp(start, SuppressBoxesSwitch, length) == 0)
            UninstState.SuppressMessageBoxes = TRUE;
    }
    // As in the setup, the switch counts only for a run without the question.
    UninstState.SuppressMessageBoxes = UninstState.SuppressMessageBoxes && UninstState.AutoInstall;
    if (UninstState.SuppressMessageBoxes)
        SuppressSystemErrorBoxes();
    return TRUE;
}

static void OpenProgressWindow() {
    if (UninstState.Quiet)
        return;
    UninstState.hProgressDlg = CreateProgressWindow(nullptr);
    if (UninstState.hProgressDlg) {
        char title[TITLE_CHARS];
        LoadMessageString(IDS_UNINSTALL_TITLE, title, ARRAYSIZE(title));
        SetWindowTextA(UninstState.hProgressDlg, title);
        PumpMessages();
    }
}

static void CloseProgressWindow() {
    if (UninstState.hProgressDlg)
        DestroyWindow(UninstState.hProgressDlg);
    UninstState.hProgressDlg = nullptr;
}

static void ShowStep(UINT messageId) {
    SetProgressText("", messageId);
    PumpMessages();
}

static void RemoveShortcuts(const InstallRecord* record) {
    ShowStep(IDS_NOW_REMOVING_SHORTCUTS);
    // Held for the whole step, so that each folder's reader does not set COM up anew.
    HRESULT comState = CoInitialize(nullptr);
    if (record->GroupName[0])
        RemoveProgramGroupLinks(record->GroupName, record->Directory);
    RemoveExtraLinks(record->Directory);
    if (SUCCEEDED(comState))
        CoUninitialize();
}

static void RestoreRecordedAssociations(const InstallRecord* record) {
    ShowStep(IDS_NOW_RESTORING_ASSOCIATIONS);
    RestoreAssociations(ProductKeyPath, record->AssocExts, MAIN_PROGRAM_NAME);
    if (record->AssocPdf)
        RestoreAssociation(ProductKeyPath, PdfExtension, MAIN_PROGRAM_NAME);
    NotifyAssociationsChanged();
}

// Last, once nothing more is read from them.
static void RemoveRegistryRecords(RemovalReport* report) {
    LONG status = DeleteUninstallEntry(UninstallKeyName);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        char keyPath[PATH_CHARS];
        FormatUninstallEntryKey(keyPath, ARRAYSIZE(keyPath), UninstallKeyName);
        AddKeptKey(report, "HKEY_LOCAL_MACHINE", keyPath);
    }
    const struct {
        HKEY root;
        const char* name;
    } roots[] = {{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                 {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}};
    for (const auto& root : roots) {
        status = RegDeleteKeyTree(root.root, ProductKeyPath);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            AddKeptKey(report, root.name, ProductKeyPath);
    }
}
