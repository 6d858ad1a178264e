// The outside PDF viewer: installer check, silent run of the installer and its language
// files.
#include "install/PdfViewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/FileCopy.h"
#include "install/InstallFile.h"
#include "install/Registration.h"
#include "resources/resource.h"
#include "install/InstallPath.h"
#include "install/InstallState.h"
#include "install/ProgressWindow.h"
#include "install/ViewerControlQuery.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/Registry.h"
#include "support/SystemLibrary.h"
#include "support/TextConversion.h"

// Looked for in the setup directory first, then in the directory named by the
// ViewerInstallerEnvVar variable.
const char ViewerInstallerName[] = "PDFXV.EX_";
const char ViewerInstallerEnvVar[] = "KLOVA Local Path PDFXV.EX_";
// The lowest installer product version that CheckViewerInstaller accepts.
const char ViewerMinimumVersion[] = "2.0.52.0";
const char ViewerLanguageFolder[] = "PDF Viewer\\Languages";
// Set under ProductKeyPath when UpdatePdfViewer updated a viewer that was already installed.
const char WasViewerInstalledValue[] = "WasPDFVXC";

// Viewer path buffers are filled by the same path helpers as setup paths; the assert keeps their
// sizes equal.
static_assert(VIEWER_PATH_CHARS == PATH_CHARS, "viewer paths are setup paths");

constexpr DWORD WAIT_STEP_MS = 100;

// The version.dll functions are reached through SystemProc at run time rather than linked.
static SystemProc<decltype(&GetFileVersionInfoSizeA)>
    VersionInfoSizeProc("version.dll", "GetFileVersionInfoSizeA");
static SystemProc<decltype(&GetFileVersionInfoA)> VersionInfoProc("version.dll",
                                                                  "GetFileVersionInfoA");
static SystemProc<decltype(&VerQueryValueA)> VersionQueryProc("version.dll", "VerQueryValueA");
constexpr int PROGRESS_MESSAGE_BYTES = 260;

static BOOL CopyQuotableDirectory(char* buffer, int size, const char* dir);

BOOL FindViewerInstaller(char* path) {
    char dir[VIEWER_PATH_CHARS];
    GetSetupDirectory(dir, ARRAYSIZE(dir));
    if (JoinPathChecked(path, VIEWER_PATH_CHARS, dir, ViewerInstallerName) && FileExists(path))
        return TRUE;

    // GetEnvironmentVariableA returns 0 when the variable is unset, and the size it needs when dir
    // is too small; either ends the search.
    DWORD length = GetEnvironmentVariableA(ViewerInstallerEnvVar, dir, ARRAYSIZE(dir));
    if (length == 0 || length >= ARRAYSIZE(dir))
        return FALSE;
    return JoinPathChecked(path, VIEWER_PATH_CHARS, dir, ViewerInstallerName) && FileExists(path);
}

BOOL CheckViewerInstaller(ULONGLONG* installerVersion) {
    char path[VIEWER_PATH_CHARS];
    *installerVersion = 0;
    if (!FindViewerInstaller(path)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_SOURCE_MISSING, ViewerInstallerName);
        return FALSE;
    }
    // The path is kept in InstallState for RunViewerInstaller, replacing an earlier one. It is
    // kept even when the version check below refuses the installer.
    char* copy = DuplicateString(path, 0);
    if (!copy) {
        ShowOutOfMemory(InstallState.hMainDlg);
        return FALSE;
    }
    free(InstallState.PdfInstallerPath);
    InstallState.PdfInstallerPath = copy;

    *installerVersion = GetFileProductVersion(path);
    if (*installerVersion >= ParseVersion(ViewerMinimumVersion))
        return TRUE;
    ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_BAD_VERSION, ViewerInstallerName);
    return FALSE;
}

ULONGLONG GetFileProductVersion(const char* path) {
    DWORD handle = 0;
    DWORD size = VersionInfoSizeProc.CallOr(DWORD(0), path, &handle);
    if (size == 0)
        return 0;
    void* data = malloc(size);
    if (!data)
        return 0;
    ULONGLONG version = 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoBytes = 0;
    if (VersionInfoProc.CallOr(FALSE, path, DWORD(0), size, data) &&
        VersionQueryProc.CallOr(FALSE, data, "\\", (void**)&info, &infoBytes) && info &&
        infoBytes >= sizeof(VS_FIXEDFILEINFO))
        version = ((ULONGLONG)info->dwProductVersionMS << 32) | info->dwProductVersionLS;
    free(data);
    return version;
}

void WaitPumping(DWORD milliseconds) {
    // Only whole steps are waited: 250 ms waits two 100 ms steps, and under 100 ms waits none.
    // Messages are pumped after each step.
    for (DWORD step = 0; step < milliseconds / WAIT_STEP_MS; ++step) {
        Sleep(WAIT_STEP_MS);
        PumpMessages();
    }
}

// Under the usual argument rules a backslash before the closing quote escapes it: the
// directory loses its final backslashes, and a drive root keeps a doubled one ("D:\\").
static BOOL CopyQuotableDirectory(char* buffer, int size, const char* dir) {
    // For example, "C:\Apps\Viewer\" becomes "C:\Apps\Viewer", and "D:\" becomes "D:" then "D:\\",
    // so /DIR="D:\\" still ends in one backslash.
    int length = lstrlenA(dir);
    while (length > 0 && dir[length - 1] == '\\')
        --length;
    BOOL driveRoot = length == 2 && dir[1] == ':';
    int needed = length + (driveRoot ? 2 : 0);
    if (needed >= size)
        return FALSE;
    lstrcpynA(buffer, dir, length + 1);
    if (driveRoot)
        lstrcpynA(buffer + length, "\\\\", size - length);
    return TRUE;
}

BOOL RunViewerInstaller(HWND owner, const char* dir) {
    if (!InstallState.PdfInstallerPath)
        return FALSE;

    BringWindowToTop(owner);
    // The owner's and the progress window's enabled states are saved, so the end restores them
    // rather than simply enabling the windows.
    BOOL ownerWasEnabled = IsWindowEnabled(owner);
    EnableWindowSafe(owner, FALSE);

    BOOL createdHere = FALSE;
    // A progress window created here is destroyed at the end; one that already existed is only
    // disabled and restored.
    if (!InstallState.hProgressDlg) {
        InstallState.hProgressDlg = CreateProgressWindow(owner);
        createdHere = InstallState.hProgressDlg != nullptr;
    }
    HWND progress = InstallState.hProgressDlg;
    BOOL progressWasEnabled = FALSE;
    if (progress) {
        progressWasEnabled = IsWindowEnabled(progress);
        char text[PROGRESS_MESSAGE_BYTES];
        LoadMessageString(IDS_NOW_INSTALLING_VIEWER, text, ARRAYSIZE(text));
        SetDlgItemTextA(progress, IDC_PROGRESS_TEXT, text);
        EnableWindowSafe(progress, FALSE);
    }

    WaitPumping(VIEWER_WAIT_BEFORE_RUN);

    char commandLine[VIEWER_COMMAND_CHARS];
    char quotable[VIEWER_PATH_CHARS + 1];
    int written = -1;
    // With dir, the installer is sent there; without it (null), the installer chooses its own
    // place.
    if (dir) {
        if (CopyQuotableDirectory(quotable, ARRAYSIZE(quotable), dir))
            written = snprintf(commandLine, ARRAYSIZE(commandLine),
                               "\"%s\" /SILENT /NODESKICON /NOICONS /DIR=\"%s\"",
                               InstallState.PdfInstallerPath, quotable);
    } else {
        written = snprintf(commandLine, ARRAYSIZE(commandLine),
                           "\"%s\" /SILENT /NODESKICON /NOICONS", InstallState.PdfInstallerPath);
    }
    // A command line cut short would install somewhere else: such a run is refused.
    BOOL started = FALSE;
    DWORD exitCode = 0;
    if (written > 0 && written < (int)ARRAYSIZE(commandLine))
        started = RunProcess(nullptr, commandLine, &exitCode, TRUE);

    // A nonzero exit counts as failure in ViewerFailed, yet the function returns TRUE because the
    // installer did start.
    InstallState.ViewerFailed = !started || exitCode != 0;
    if (!started) {
        WriteLog("The viewer installer %s did not start", InstallState.PdfInstallerPath);
        ShowMessage(owner, MB_ICONHAND, IDS_SOURCE_MISSING, ViewerInstallerName);
    } else {
        WriteLog("The viewer installer ended with exit code %lu", exitCode);
        if (exitCode != 0)
            ShowMessage(owner, MB_ICONHAND, IDS_VIEWER_FAILED);
    }

    if (progress) {
        EnableWindowSafe(progress, progressWasEnabled);
        if (createdHere) {
            DestroyWindow(progress);
            InstallState.hProgressDlg = nullptr;
        }
    }
    EnableWindowSafe(owner, ownerWasEnabled);
    return started;
}

void CopyViewerLanguageFiles(HWND owner, const char* dir) {
    (void)owner; // the copies are silent
    // Does nothing when the installer chose its own directory (dir null) or the language table is
    // empty.
    if (!dir || !ViewerLanguageTable[0].InstalledName)
        return;
    char folder[VIEWER_PATH_CHARS];
    if (!JoinPathChecked(folder, ARRAYSIZE(folder), dir, ViewerLanguageFolder))
        return;
    char setupDir[VIEWER_PATH_CHARS];
    GetSetupDirectory(setupDir, ARRAYSIZE(setupDir));
    // Each row is copied from the setup directory into dir\PDF Viewer\Languages under its
    // installed name.
    for (const InstallFileEntry* row = ViewerLanguageTable; row->InstalledName; ++row)
        CopyInstallFile(GetRowSourceName(row), setupDir, row->InstalledName, folder,
                        IFF_SILENT | IFF_ONLY_IF_NEWER | IFF_OPTIONAL);
}

BOOL UpdatePdfViewer(BOOL controlFound, ULONGLONG installedVersion, ULONGLONG installerVersion,
                     const char* targetDir) {
    // Nothing is run unless the installer is newer than the installed viewer; equal versions are
    // left alone.
    if (installedVersion >= installerVersion)
        return FALSE;
    // A viewer already found is updated wherever it is; otherwise the viewer is installed into
    // targetDir.
    const char* dir = controlFound ? nullptr : targetDir;
    if (!RunViewerInstaller(InstallState.hMainDlg, dir))
        return FALSE;
    CopyViewerLanguageFiles(InstallState.hMainDlg, dir);
    // Records under the product key, with empty data, that an existing viewer was updated.
    if (controlFound) {
        HKEY key = HKEY_LOCAL_MACHINE;
        if (RegCreateSubKey(ProductKeyPath, &key, 0) == ERROR_SUCCESS) {
            RegSetString(key, WasViewerInstalledValue, "");
            RegCloseSubKey(key);
        }
    }
    return TRUE;
}
