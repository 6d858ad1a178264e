#include "setup/InstallSequence.h"

#include "install/Cleanup.h"
#include "install/FileTableCopy.h"
#include "install/InstallPath.h"
#include "install/InstallationRecord.h"
#include "install/InstallFile.h"
#include "install/PdfViewer.h"
#include "install/ProgressWindow.h"
#include "install/Rollback.h"
#include "install/SourceMedia.h"
#include "install/UninstallEntry.h"
#include "install/ViewerControlQuery.h"
#include "resources/resource.h"
#include "setup/Options.h"
#include "setup/SetupState.h"
#include "shell/AssociationClaims.h"
#include "shell/Associations.h"
#include "shell/ExtensionList.h"
#include "shell/Shortcuts.h"
#include "shell/ShellFolders.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/Registry.h"

constexpr int PREVIOUS_DIR_CHARS = 261;
constexpr int EXT_LIST_CHARS = 280;   // the extension list: at most 279 characters are used
constexpr int GROUP_NAME_CHARS = 280; // the stored group name may be longer than the box
// The boxes are read in full, so that a text too long for its use is noticed, not cut.
constexpr int TARGET_BOX_CHARS = 1024;
constexpr int EXT_BOX_CHARS = 1024;
static_assert(TARGET_BOX_CHARS > PATH_CHARS && EXT_BOX_CHARS > EXT_LIST_CHARS,
              "a box is read beyond what its use can hold");
static const char PdfExtension[] = "PDF";

enum InstallExit { INSTALL_BACK_TO_DIALOG, INSTALL_END };

static BOOL IsChecked(HWND dialog, int controlId);
static void RemoveTrailingSpaces(char* text);
static LinkFlags ReadLinkChoices(HWND dialog, LinkFlags links);
static BOOL CopyAllTables(const char* target);
static void WriteOptionValues(HWND dialog, HKEY key);
static void RegisterChosenAssociations(HWND dialog, HKEY key, const char* target);
static void CreateChosenGroup(HWND dialog, HKEY key, const char* target, LinkFlags links);
static int LeaveInstall(HWND dialog, InstallExit exit, int exitCode);
static BOOL FindOutermostMissingDirectory(const char* target, char* buffer, int size);
static const char* StepResult(BOOL done);
static void LogStep(const char* step, BOOL done);
static void LogVersionStep(const char* step, BOOL done, ULONGLONG version);

int RunInstall(HWND dialog) {
    LinkFlags links = LINK_PLOTTER_SUBFOLDER;
    if (!SetupState.OpenGroupFolder)
        links |= LINK_NO_OPEN_GROUP;

    ULONGLONG packagedViewer = 0;
    BOOL viewerChecked = CheckViewerInstaller(&packagedViewer);
    LogVersionStep("Check of the viewer installer", viewerChecked, packagedViewer);
    if (!viewerChecked) {
        SetupState.ExitCode = SETUP_EXIT_FAILED;
        return 0;
    }

    BeginWaitCursor();
    BOOL viewerPresent = FALSE;
    ULONGLONG installedViewer = QueryViewerControlVersion(&viewerPresent);
    if (viewerPresent)
        LogVersionStep("Query of the installed viewer control", TRUE, installedViewer);
    else
        WriteLog("Query of the installed viewer control: none installed");
    links = ReadLinkChoices(dialog, links);
    EnableWindowSafe(dialog, FALSE);

    // Blanks at either end would give the directory made and the one used different names.
    char typed[TARGET_BOX_CHARS] = "";
    GetDlgItemTextA(dialog, IDC_TARGET_DIR, typed, ARRAYSIZE(typed));
    const char* typedTarget = TrimSpaces(typed);
    char target[PATH_CHARS] = "";
    BOOL targetFits = lstrlenA(typedTarget) < (int)ARRAYSIZE(target);
    if (targetFits)
        lstrcpynA(target, typedTarget, ARRAYSIZE(target));
    WriteLog("Installing into %s", typedTarget);

    BOOL libraryChecked = CheckSourceMainLibrary(&MainFileTable[0]);
    WriteLog("Check of the main library: %s (version %08lX%s)", StepResult(libraryChecked),
             SetupState.MainLibraryVersion, SetupState.BetaBuild ? ", beta build" : "");
    if (!libraryChecked)
        return LeaveInstall(dialog, INSTALL_END, SETUP_EXIT_FAILED);

    // A cut, empty, relative or drive-relative target would put the files somewhere else
    // than the user asked (the current directory, often the medium), after the previous
    // installation was removed; a root or a folder of the system or of the user's own would
    // lose files of the same names, and later everything the product's removal takes.
    // The directories made for the target are the only ones a failed run may remove again.
    char created[PATH_CHARS] = "";
    if (targetFits && IsFullDirectoryPath(target))
        FindOutermostMissingDirectory(target, created, ARRAYSIZE(created));
    BeginInstallationRecord(target);
    if (!targetFits || !IsSafeInstallDirectory(target) || !CanHoldInstallation(target) ||
        !CreateRecordedDirectoryTree(target)) {
        LogStep("Creation of the target directory", FALSE);
        ShowMessage(dialog, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, typedTarget);
        return LeaveInstall(dialog, INSTALL_BACK_TO_DIALOG, SETUP_EXIT_FAILED);
    }
    LogStep("Creation of the target directory", TRUE);

    // From here to the stored install path, a failure puts the previous installation back.
    char recorded[PREVIOUS_DIR_CHARS];
    if (!BeginRollback(target, created[0] ? created : nullptr,
                       LoadInstallPath(recorded, ARRAYSIZE(recorded), TRUE)))
        return LeaveInstall(dialog, INSTALL_END, SETUP_EXIT_FAILED);

    BOOL previousHandled = HandlePreviousInstallation(target);
    WriteLog("Previous installation: %s", previousHandled ? "dealt with" : "cancelled");
    if (!previousHandled) {
        FinishRollback(FALSE);
        char previous[PREVIOUS_DIR_CHARS];
        if (LoadInstallPath(previous, ARRAYSIZE(previous), TRUE))
            SetDlgItemTextA(dialog, IDC_TARGET_DIR, previous);
        return LeaveInstall(dialog, INSTALL_BACK_TO_DIALOG, SETUP_EXIT_FAILED);
    }

    // The cleanup may have removed directories on the target's path.
    CreateRecordedDirectoryTree(target);

    if (!CopyAllTables(target)) {
        FinishRollback(FALSE);
        return LeaveInstall(dialog, INSTALL_END, SetupState.ExitCode);
    }

    BOOL pathSaved = RecordInstallPathValues() && SaveInstallPath(target);
    LogStep("Recording of the installation directory", pathSaved);
    if (!pathSaved) {
        FinishRollback(FALSE);
        ShowMessage(dialog, MB_ICONHAND, IDS_REGISTRY_FAILED);
        return LeaveInstall(dialog, INSTALL_END, SETUP_EXIT_FAILED);
    }
    // The registry now names the new installation: once the commit is on the disk, a kill or
    // a power loss keeps it. Without the commit there is no new installation.
    BOOL committed = CommitRollback();
    LogStep("Commit of the new installation", committed);
    if (!committed) {
        FinishRollback(FALSE);
        return LeaveInstall(dialog, INSTALL_END, SETUP_EXIT_FAILED);
    }
    LogStep("Installation record", CommitInstallationRecord());

    WriteUninstallEntry(UninstallKeyName, UninstallDisplayName, target, SetupState.UninstallerName);
    LogStep("Uninstall entry", TRUE);

    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        key = nullptr;
    LogStep("Opening of the product key", key != nullptr);
    WriteOptionValues(dialog, key);
    RegisterChosenAssociations(dialog, key, target);
    CreateChosenGroup(dialog, key, target, links);
    if (key)
        RegCloseSubKey(key);

    // The product is complete either way; a deployment can still tell from the exit code
    // that the viewer it needs for PDF files was not brought up to date.
    SetupState.ViewerFailed = FALSE;
    BOOL viewerRun = UpdatePdfViewer(viewerPresent, installedViewer, packagedViewer, target);
    if (installedViewer >= packagedViewer)
        WriteLog("PDF viewer update: not needed");
    else
        LogStep("PDF viewer update", viewerRun && !SetupState.ViewerFailed);
    int exitCode = SetupState.ViewerFailed ? SETUP_EXIT_VIEWER_FAILED : SETUP_EXIT_SUCCESS;
    FinishRollback(TRUE);

    if (!SetupState.AutoInstall)
        ShowMessage(dialog, MB_ICONINFORMATION, IDS_INSTALLED);
    return LeaveInstall(dialog, INSTALL_END, exitCode);
}

static LinkFlags ReadLinkChoices(HWND dialog, LinkFlags links) {
    if (IsChecked(dialog, IDC_LINK_DESKTOP))
        links |= LINK_DESKTOP;
    if (IsChecked(dialog, IDC_LINK_QUICKLAUNCH))
        links |= LINK_QUICKLAUNCH;
    if (IsChecked(dialog, IDC_LINK_STARTMENU))
        links |= LINK_STARTMENU;
    if (IsChecked(dialog, IDC_LINK_PROGRAMS))
        links |= LINK_PROGRAMS;
    if (!IsChecked(dialog, IDC_LINK_ALL_USERS))
        links |= LINK_PER_USER;
    return links;
}

// The main, driver and document tables, then the driver and document tables of every
// further disk of a set. FALSE (with ExitCode set) when a file or a disk stopped the copy.
static BOOL CopyAllTables(const char* target) {
    if (!SetupState.Quiet)
        SetupState.hProgressDlg = CreateProgressWindow(SetupState.hMainDlg);

    CopyOutcome outcome = CopyInstallationFiles(target);
    WriteLog("Copy of the files: %s (%llu of %llu bytes)",
             outcome == COPY_DONE        ? "done"
             : outcome == COPY_CANCELLED ? "cancelled"
                                         : "failed",
             GetProgressDone(), GetProgressTotal());

    if (SetupState.hProgressDlg)
        DestroyWindow(SetupState.hProgressDlg);
    SetupState.hProgressDlg = nullptr;
    if (outcome == COPY_CANCELLED)
        SetupState.ExitCode = SETUP_EXIT_CANCELLED;
    else if (outcome == COPY_FAILED)
        SetupState.ExitCode = SETUP_EXIT_FAILED;
    return outcome == COPY_DONE;
}

static void WriteOptionValues(HWND dialog, HKEY key) {
    RegSetBool(key, "UseAssoc", SetupState.AssocExtensions);
    RegSetBool(key, "UseAssocPDF", SetupState.AssocPdf);
    if (IsWindowEnabled(GetDlgItem(dialog, IDC_OPEN_VIA_DDE)))
        RegSetBool(key, "UseDDE", IsChecked(dialog, IDC_OPEN_VIA_DDE));
}

static void RegisterChosenAssociations(HWND dialog, HKEY key, const char* target) {
    BOOL useDde = IsChecked(dialog, IDC_OPEN_VIA_DDE);
    if (SetupState.AssocExtensions) {
        char typed[EXT_BOX_CHARS] = "";
        GetDlgItemTextA(dialog, IDC_EXT_LIST, typed, ARRAYSIZE(typed));
        char extensions[EXT_LIST_CHARS];
        CopyWholeExtensions(extensions, ARRAYSIZE(extensions), typed);
        RemoveTrailingSpaces(extensions);
        if (key) {
            RegSetString(key, "AssocExts", extensions);
            BackupAssociations(key, ProductKeyPath, extensions);
        }
        RegisterAssociations(extensions, MAIN_PROGRAM_NAME, target, useDde);
        RecordAssociationClaims(ProductKeyPath, extensions);
        WriteLog("Associations of %s: done", extensions);
    }
    if (SetupState.AssocPdf) {
        BackupAssociations(key, ProductKeyPath, PdfExtension);
        RegisterAssociations(PdfExtension, MAIN_PROGRAM_NAME, target, useDde);
        RecordAssociationClaims(ProductKeyPath, PdfExtension);
        WriteLog("Association of %s: done", PdfExtension);
    }
    // What an earlier installation here associated and this one does not goes back now.
    ReleaseUnclaimedAssociations(ProductKeyPath, target, MAIN_PROGRAM_NAME);
}

static void CreateChosenGroup(HWND dialog, HKEY key, const char* target, LinkFlags links) {
    if (!SetupState.CreateGroup)
        return;
    char group[GROUP_NAME_CHARS] = "";
    GetDlgItemTextA(dialog, IDC_GROUP_NAME, group, PATH_CHARS);
    RemoveTrailingSpaces(group);
    if (!group[0])
        ReadProgramGroupName(group, ARRAYSIZE(group), DefaultGroupName, ProductKeyPath);
    int created = CreateProgramGroup(group, MAIN_PROGRAM_NAME, MainFileTable, DriverFileTable,
                                     DocumentFileTable, target, SetupState.UninstallerName,
                                     ProductKeyPath, nullptr, links);
    WriteLog("Program group %s: %s", group, StepResult(created));
    SaveLinkFlags(key, links);
}

// Back to the dialog puts the user at the directory box. With Quiet there is no one to
// correct anything in an invisible dialog, and with SuppressMessageBoxes nobody was told what
// to correct, so the setup ends with exitCode instead.
static int LeaveInstall(HWND dialog, InstallExit exit, int exitCode) {
    int result = 0;
    EndInstallationRecord();
    EnableWindowSafe(dialog, TRUE);
    if (exit == INSTALL_BACK_TO_DIALOG && !SetupState.Quiet && !SetupState.SuppressMessageBoxes) {
        BringWindowToTop(dialog);
        SetForegroundWindow(dialog);
        // Focus only moves into an enabled dialog, so this follows the enabling.
        SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, IDC_TARGET_DIR), TRUE);
        result = 1;
    } else {
        SetupState.ExitCode = exitCode;
    }
    EndWaitCursor();
    return result;
}

// The first directory that creating target would make (target itself when only it is
// missing). FALSE, with an empty buffer, when target exists or the text does not fit.
static BOOL FindOutermostMissingDirectory(const char* target, char* buffer, int size) {
    char work[PATH_CHARS];
    buffer[0] = '\0';
    if (lstrlenA(target) >= (int)ARRAYSIZE(work))
        return FALSE;
    lstrcpynA(work, target, ARRAYSIZE(work));
    RemoveTrailingBackslash(work);
    struct Search {
        char* Buffer;
        int Size;
    } search = {buffer, size};
    // The walk goes from target outwards and stops at the first directory that exists.
    ForEachParentPath(
        work,
        [](char* path, void* argument) -> BOOL {
            Search* found = static_cast<Search*>(argument);
            if (!path[0] || DirectoryExists(path))
                return FALSE;
            lstrcpynA(found->Buffer, path, found->Size);
            return TRUE;
        },
        &search);
    return buffer[0] != '\0';
}

static BOOL IsChecked(HWND dialog, int controlId) {
    return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED;
}

// A box holding only white space counts as empty (FindTrailingSpaces keeps one character of it).
static void RemoveTrailingSpaces(char* text) {
    *FindTrailingSpaces(text) = '\0';
    if (!*SkipSpaces(text))
        *text = '\0';
}

static const char* StepResult(BOOL done) {
    return done ? "done" : "failed";
}

static void LogStep(const char* step, BOOL done) {
    WriteLog("%s: %s", step, StepResult(done));
}

// Versions in four 16-bit parts, highest first.
static void LogVersionStep(const char* step, BOOL done, ULONGLONG version) {
    WriteLog("%s: %s (version %u.%u.%u.%u)", step, StepResult(done),
             static_cast<unsigned>(version >> 48), static_cast<unsigned>(version >> 32) & 0xFFFF,
             static_cast<unsigned>(version >> 16) & 0xFFFF,
             static_cast<unsigned>(version) & 0xFFFF);
}
