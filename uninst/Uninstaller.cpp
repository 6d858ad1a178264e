/*
 * Runs one uninstall: RunUninstaller prepares the process and the log, and RunRemoval does the
 * work in a fixed order. That order is the installation check, the user's question, the replay of
 * an unfinished setup's rollback, then removal either by the installation record or by the install
 * tables' names. The self-removal copy is started before the files go, so its check runs beside
 * them. Registry keys are removed after all file work, and the count of kept items decides between
 * the full and the partial exit code. UninstState carries the switches, the path of the running
 * program and the progress window between the steps.
 */
#include "uninst/Uninstaller.h"

#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallRemoval.h"
#include "install/InstallRemovalRecord.h"
#include "install/ProgressWindow.h"
#include "install/RollbackReplay.h"
#include "install/UninstallEntry.h"
#include "resources/resource.h"
#include "shell/AssociationRestore.h"
#include "shell/ShortcutRemoval.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/Registry.h"
#include "uninst/InstallRecord.h"
#include "uninst/RecordRemoval.h"
#include "uninst/RemovalReport.h"
#include "uninst/SelfRemoval.h"
#include "uninst/UninstState.h"

#include <objbase.h>

constexpr int TITLE_CHARS = 80;
// Distinct from every UNINST_EXIT_ code, so CheckInstallation can return either a refusal or this
// value.
constexpr int NO_REFUSAL = -1;

static const char PdfExtension[] = "PDF";

static void StartUninstallLog(const char* commandLine);
static int RunRemoval();
static int CheckInstallation(InstallRecord* record);
static BOOL HasPendingRollback();
static void RemoveByRecord(RecordRemoval* removal, RemovalReport* report);
static void RemoveByNames(const InstallRecord* record, RemovalReport* report);
static void OpenProgressWindow();
static void CloseProgressWindow();
static void ShowStep(UINT messageId);
static void RemoveShortcuts(const InstallRecord* record);
static void RestoreRecordedAssociations(const InstallRecord* record);
static void RemoveRegistryRecords(RemovalReport* report);

int RunUninstaller(const char* commandLine) {
    // A current directory cannot be removed, and the one we were started in may be it.
    char temp[PATH_CHARS];
    DWORD length = GetTempPathA(ARRAYSIZE(temp), temp);
    if (length > 0 && length < ARRAYSIZE(temp))
        SetCurrentDirectoryA(temp);
    // GetModuleFileNameA returns the buffer size when the path was cut; an emptied SelfPath makes
    // CheckInstallation refuse.
    length = GetModuleFileNameA(nullptr, UninstState.SelfPath, ARRAYSIZE(UninstState.SelfPath));
    if (length == 0 || length >= ARRAYSIZE(UninstState.SelfPath))
        UninstState.SelfPath[0] = '\0';
    // LogRequested comes from ParseUninstSwitches, which must run before this function.
    if (UninstState.LogRequested)
        StartUninstallLog(commandLine);

    UninstState.ExitCode = RunRemoval();
    WriteLog("Exit code %d", UninstState.ExitCode);
    CloseInstallLog();
    return UninstState.ExitCode;
}

// The same opening lines as the setup's log: which program, on which Windows, asked what.
static void StartUninstallLog(const char* commandLine) {
    // An empty LogFile stands for a log in the temporary folder.
    if (!OpenInstallLog(UninstState.LogFile))
        return;
    OSVERSIONINFOEXA os = {};
    os.dwOSVersionInfoSize = sizeof(os);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&os));
    WriteLog("KLOVA Uninstall %s", SETUP_VERSION_TEXT);
    WriteLog("Windows %lu.%lu build %lu, platform %lu", os.dwMajorVersion, os.dwMinorVersion,
             os.dwBuildNumber, os.dwPlatformId);
    WriteLog("Command line: \"%s\" %s", UninstState.SelfPath, commandLine ? commandLine : "");
}

static int RunRemoval() {
    InstallRecord record;
    int refusal = CheckInstallation(&record);
    if (refusal != NO_REFUSAL)
        return refusal;
    // The question is asked only without /S.
    if (!UninstState.AutoInstall &&
        ShowMessage(nullptr, MB_YESNO | MB_ICONQUESTION, IDS_UNINSTALL_QUESTION) != IDYES)
        return UNINST_EXIT_CANCELLED;

    // A setup that was killed left the user's previous files in its rollback folder: they are
    // put back (or the setup's work completed) before anything is removed.
    if (HasPendingRollback()) {
        WriteLog("A setup did not finish: its rollback folder is replayed first");
        // A rollback that is still pending after the replay counts as a failure.
        if (!FinishLeftoverRollback() || HasPendingRollback()) {
            WriteLog("Refused: the rollback folder of the unfinished setup is still there");
            if (!UninstState.Quiet)
                ShowMessage(nullptr, MB_ICONHAND, IDS_ROLLBACK_PENDING);
            return UNINST_EXIT_FAILED;
        }
        // Read again, since the replay may have changed what is installed.
        refusal = CheckInstallation(&record);
        if (refusal != NO_REFUSAL)
            return refusal;
    }

    RecordRemoval removal;
    // A recorded installation whose record cannot be read is refused before the progress window
    // opens or anything is removed.
    if (record.Recorded && !BeginRecordRemoval(&removal, record.Directory, UninstState.SelfPath)) {
        WriteLog("Refused: the installation record of %s cannot be read", record.Directory);
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_NOT_INSTALLED);
        return UNINST_EXIT_FAILED;
    }
    RemovalReport report;
    OpenProgressWindow();
    if (record.Recorded) {
        StartRemovalReport(&report, removal.InstallDir, FALSE);
        RemoveByRecord(&removal, &report);
        EndRecordRemoval(&removal);
    } else {
        WriteLog("No installation record of %s: its files are found by their names",
                 record.Directory);
        StartRemovalReport(&report, record.Directory, TRUE);
        RemoveByNames(&record, &report);
    }
    // Last, once nothing more is read from them (the removal copy has read its part).
    RemoveRegistryRecords(&report);
    CloseProgressWindow();

    // Items that merely stay, such as the viewer's folder or a directory that existed before, do
    // not make the run partial.
    int exitCode = CountKeptItems(&report) ? UNINST_EXIT_PARTLY : UNINST_EXIT_REMOVED;
    if (!UninstState.Quiet)
        ShowRemovalResult(&report);
    return exitCode;
}

// NO_REFUSAL when the recorded installation may be removed by this uninstaller; otherwise
// says why not (except under /S) and returns the exit code.
static int CheckInstallation(InstallRecord* record) {
    if (!ReadInstallRecord(record)) {
        WriteLog("Refused: no installation is recorded");
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_NOT_INSTALLED);
        return UNINST_EXIT_FAILED;
    }
    // A damaged record must cost the user nothing.
    if (!IsRemovableInstallDir(record->Directory)) {
        WriteLog("Refused: the recorded directory %s is not safe to remove", record->Directory);
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONHAND, IDS_UNSAFE_INSTALL_DIR, record->Directory);
        return UNINST_EXIT_FAILED;
    }
    // An empty SelfPath, left when the module path did not fit, is refused here too.
    if (!UninstState.SelfPath[0] || !IsOwnInstallation(record, UninstState.SelfPath)) {
        char selfDir[PATH_CHARS];
        // Splits the path in place: C:\Prog\KL\UNINSTKL.EXE gives selfName UNINSTKL.EXE, and
        // overwriting the backslash leaves C:\Prog\KL in selfDir.
        lstrcpynA(selfDir, UninstState.SelfPath, ARRAYSIZE(selfDir));
        char* name = FindFileName(selfDir);
        char selfName[PATH_CHARS];
        lstrcpynA(selfName, name, ARRAYSIZE(selfName));
        if (name > selfDir)
            name[-1] = '\0';
        char uninstaller[PATH_CHARS];
        // The uninstaller the recorded installation would have, shown to the user as the one to
        // run instead.
        GetRecordedUninstaller(record, selfName, uninstaller, ARRAYSIZE(uninstaller));
        WriteLog("Refused: this uninstaller in %s belongs to another installation than the "
                 "recorded one in %s (its uninstaller: %s)",
                 selfDir, record->Directory, uninstaller);
        if (!UninstState.Quiet)
            ShowMessage(nullptr, MB_ICONHAND, IDS_OTHER_INSTALLATION, selfDir, record->Directory,
                        uninstaller);
        return UNINST_EXIT_FAILED;
    }
    return NO_REFUSAL;
}

static BOOL HasPendingRollback() {
    // Passed in as the root and replaced by the opened subkey.
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return FALSE;
    // The value's presence alone marks a pending rollback; its data is not read.
    BOOL pending = RegQueryValueExA(key, RollbackValueName, nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_SUCCESS;
    RegCloseSubKey(key);
    return pending;
}

static void RemoveByRecord(RecordRemoval* removal, RemovalReport* report) {
    // The copy checks its part while the rest goes.
    SelfRemoval copy;
    // Without IsSelfRemovable the copy is never started, and FinishRecordedDirectories learns that
    // no copy holds the file.
    BOOL started = IsSelfRemovable(removal, report) && StartSelfRemoval(removal->SelfPath, &copy);
    RemoveRecordedItems(removal, report);
    // AwaitSelfRemoval is only reached for a started copy; the directories are finished knowing
    // whether the copy took the file.
    FinishRecordedDirectories(removal, report, started && AwaitSelfRemoval(&copy));
}

// An installation made before the record: the install tables' names decide.
static void RemoveByNames(const InstallRecord* record, RemovalReport* report) {
    SelfRemoval copy;
    // The copy is started first, so its check runs while the files below go.
    BOOL started = StartSelfRemoval(UninstState.SelfPath, &copy);
    RemoveShortcuts(record);
    RestoreRecordedAssociations(record);
    // The companion program and the libraries must still be there to unregister.
    UnregisterInstalledComponents(record->Directory);
    const char* selfName = FindFileName(UninstState.SelfPath);
    // The running program's own file is passed so that it is skipped and left for the copy.
    DeleteInstalledFiles(record->Directory, selfName);
    ListDirectoryLeftovers(report, record->Directory, selfName);
    // The copy holds the file and removes it, and the directory with it, once this process ends.
    if (started && AwaitSelfRemoval(&copy))
        return;
    RemovalOutcome outcome =
        MarkForRemovalAtRestart(UninstState.SelfPath) ? REMOVAL_AT_RESTART : REMOVAL_FAILED;
    AddKeptItem(report, REPORT_FILE, outcome, UninstState.SelfPath);
    // The directory is queued only when nothing else stays in it, and after the file, so that it
    // is empty by the time its turn comes.
    if (outcome == REMOVAL_AT_RESTART && report->DirectoryItemCount == 0 && !report->ViewerKept)
        MarkForRemovalAtRestart(record->Directory);
}

static void OpenProgressWindow() {
    // Under /S no window is shown.
    if (UninstState.Quiet)
        return;
    UninstState.hProgressDlg = CreateProgressWindow(nullptr);
    if (UninstState.hProgressDlg) {
        char title[TITLE_CHARS];
        LoadMessageString(IDS_UNINSTALL_TITLE, title, ARRAYSIZE(title));
        SetWindowTextA(UninstState.hProgressDlg, title);
        // Lets the new window paint before the removal blocks.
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
    WriteLog("Associations of %s%s: given back where they are still the product's",
             record->AssocExts, record->AssocPdf ? " and PDF" : "");
    RestoreAssociations(ProductKeyPath, record->AssocExts, MAIN_PROGRAM_NAME);
    // The PDF association is restored only when the record says the setup took it.
    if (record->AssocPdf)
        RestoreAssociation(ProductKeyPath, PdfExtension, MAIN_PROGRAM_NAME);
    // The shell is told once, after every extension has been handled.
    NotifyAssociationsChanged();
}

static void RemoveRegistryRecords(RemovalReport* report) {
    char keyPath[PATH_CHARS];
    // The key path is only used in the log and the report; it is left empty when it cannot be
    // formatted.
    if (!FormatUninstallEntryKey(keyPath, ARRAYSIZE(keyPath), UninstallKeyName))
        keyPath[0] = '\0';
    LONG status = DeleteUninstallEntry(UninstallKeyName);
    if (status == ERROR_SUCCESS)
        WriteLog("Removed the registry key HKEY_LOCAL_MACHINE\\%s", keyPath);
    else if (status != ERROR_FILE_NOT_FOUND)
        AddKeptKey(report, "HKEY_LOCAL_MACHINE", keyPath);
    const struct {
        HKEY root;
        const char* name;
    } roots[] = {{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                 {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}};
    // The product key is removed from both the machine's and the current user's hive.
    for (const auto& root : roots) {
        status = RegDeleteKeyTree(root.root, ProductKeyPath);
        if (status == ERROR_SUCCESS)
            WriteLog("Removed the registry key %s\\%s", root.name, ProductKeyPath);
        else if (status != ERROR_FILE_NOT_FOUND)
            AddKeptKey(report, root.name, ProductKeyPath);
    }
}
