#include "setup/Startup.h"

#include "install/RollbackReplay.h"
#include "install/RunLock.h"
#include "install/SourceMedia.h"
#include "resources/resource.h"
#include "setup/MainDialog.h"
#include "setup/SetupState.h"
#include "setup/SetupWindow.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/TextConversion.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

constexpr DWORD OS_VERSION_EX_BYTES = 156;
constexpr DWORD OS_VERSION_BYTES = 148;
constexpr int MODULE_PATH_CHARS = 261;
static const char SuppressBoxesSwitch[] = "/SUPPRESSMSGBOXES";
constexpr int SUPPRESS_SWITCH_CHARS = ARRAYSIZE(SuppressBoxesSwitch) - 1;
static_assert(sizeof(OSVERSIONINFOEXA) == OS_VERSION_EX_BYTES, "OSVERSIONINFOEXA layout");
static_assert(sizeof(OSVERSIONINFOA) == OS_VERSION_BYTES, "OSVERSIONINFOA layout");
static_assert(SETUP_EXIT_ANOTHER_RUN == ERROR_INSTALL_ALREADY_RUNNING,
              "the code deployment tools know");

static BOOL IsArgumentEnd(char c);
static BOOL TakeValueArgument(int* index, char** value, int extra);
static void ParseOnOffSwitch(const char* rest, BOOL* option, DWORD givenBit);
static BOOL CheckCommandLineDirectories();
static void ReportMainDialogFailure(DWORD error);
static void ParseLogSwitch(int* index);
static void StartInstallLog(const char* commandLine);
static void FinishStartup();

int RunSetup(HINSTANCE instance, const char* commandLine) {
    // Before anything is read or written: a second run must not even open a log, nor look at
    // the journal of the run that holds the lock.
    HANDLE runLock = TakeRunLock();
    SetupState.hInstance = instance;
    SetupState.hResources = instance;
    BuildArgVector(commandLine);
    ParseCommandLine();
    if (!runLock) {
        ReportAnotherRun(SetupState.AutoInstall);
        return SETUP_EXIT_ANOTHER_RUN;
    }
    if (SetupState.SuppressMessageBoxes)
        SuppressSystemErrorBoxes();

    QueryOsVersion();
    if (SetupState.LogRequested)
        StartInstallLog(commandLine);

    if (!IsSupportedWindows()) {
        char reason[SYSTEM_ERROR_BYTES];
        WriteLog("Refused: this Windows version is not supported (%s)",
                 FormatSystemError(ERROR_OLD_WIN_VERSION, reason, ARRAYSIZE(reason)));
        ShowMessage(nullptr, MB_ICONHAND, IDS_BAD_WINDOWS_VERSION);
        // A refused setup must not look like a finished one to whoever started it.
        SetupState.ExitCode = SETUP_EXIT_FAILED;
    } else if (!CheckCommandLineDirectories()) {
        SetupState.ExitCode = SETUP_EXIT_FAILED;
    } else {
        // An installation killed halfway is undone before anything else looks at the
        // previous one.
        FinishLeftoverRollback();
        // Every way out of the dialog sets the outcome; a dialog that could not even be
        // created installed nothing.
        SetupState.ExitCode = SETUP_EXIT_FAILED;
        if (RunMainDialog(FinishStartup) == -1)
            ReportMainDialogFailure(GetLastError());
        DestroySetupWindow();
    }

    WriteLog("Exit code %d", SetupState.ExitCode);
    CloseInstallLog();
    ReleaseRunLock(runLock);
    return SetupState.ExitCode;
}

// What the dialog's first paint does not need, done once the user sees the dialog: the hidden
// window that a second start looks for (the run lock, not the window, keeps runs apart), and
// the source disk, whose label a floppy or CD drive may take long to read.
static void FinishStartup() {
    CreateSetupWindow();
    InitSourceDrive();
    SetupState.SourceDiskNumber = GetSourceDiskNumber(nullptr);
    WriteLog("Source drive %s, disk number %d", SetupState.SourceDriveRoot,
             SetupState.SourceDiskNumber);
}

// A /DS or /DT that does not fit the setup's path buffers would be cut to the name of another
// directory: installed from, or into, a place nobody named. Such a start is refused.
static BOOL CheckCommandLineDirectories() {
    const struct {
        const char* switchName;
        const char* dir;
        BOOL backslashAdded;
    } given[] = {{"/DS", SetupState.SourceDirOverride, TRUE},
                 {"/DT", SetupState.TargetDirOverride, FALSE}};
    for (const auto& g : given) {
        if (!g.dir)
            continue;
        int length = lstrlenA(g.dir);
        if (g.backslashAdded && (length == 0 || g.dir[length - 1] != '\\'))
            ++length;
        if (length >= PATH_CHARS) {
            ShowMessage(nullptr, MB_ICONHAND, IDS_DIR_TOO_LONG, g.switchName, g.dir);
            return FALSE;
        }
    }
    return TRUE;
}

// The setup must not end without a word; the error stays for the installation log.
static void ReportMainDialogFailure(DWORD error) {
    SetupState.MainDialogError = error;
    char reason[SYSTEM_ERROR_TEXT_CHARS];
    GetSystemErrorText(error, reason, ARRAYSIZE(reason));
    WriteLog("The main dialog could not be created (error %lu: %s)", error, reason);
    ShowMessage(nullptr, MB_ICONHAND, IDS_NO_MAIN_DIALOG, error, reason);
}

// What a deployment needs to read a log on its own: which setup, on which Windows, asked
// to do what.
static void StartInstallLog(const char* commandLine) {
    if (!OpenInstallLog(SetupState.LogFileOverride))
        return;
    const OSVERSIONINFOEXA& os = SetupState.OsVersion;
    WriteLog("KLOVA Setup %s", SETUP_VERSION_TEXT);
    WriteLog("Windows %lu.%lu build %lu, platform %lu%s%s%s", os.dwMajorVersion, os.dwMinorVersion,
             os.dwBuildNumber, os.dwPlatformId, os.szCSDVersion[0] ? " (" : "", os.szCSDVersion,
             os.szCSDVersion[0] ? ")" : "");
    WriteLog("Command line: \"%s\" %s", SetupState.ArgVector ? SetupState.ArgVector[0] : "",
             commandLine ? commandLine : "");
}

BOOL QueryOsVersion() {
    OSVERSIONINFOEXA* version = &SetupState.OsVersion;
    ZeroMemory(version, OS_VERSION_EX_BYTES);
    version->dwOSVersionInfoSize = OS_VERSION_EX_BYTES;
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(version)))
        return TRUE;
    ZeroMemory(version, OS_VERSION_EX_BYTES);
    version->dwOSVersionInfoSize = OS_VERSION_BYTES;
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(version));
}

BOOL IsSupportedWindows() {
    return SetupState.OsVersion.dwPlatformId != VER_PLATFORM_WIN32s &&
           SetupState.OsVersion.dwMajorVersion >= 5;
}

void BuildArgVector(const char* commandLine) {
    char program[MODULE_PATH_CHARS] = "";
    DWORD length = GetModuleFileNameA(SetupState.hInstance, program, MODULE_PATH_CHARS - 1);
    program[length < MODULE_PATH_CHARS ? length : MODULE_PATH_CHARS - 1] = '\0';

    char* work = DuplicateString(commandLine ? commandLine : "", 0);
    size_t workLength = work ? strlen(work) : 0;
    // At most one argument per character, plus the program path and the closing null.
    char** pieces = static_cast<char**>(malloc((workLength + 2) * sizeof(char*)));
    int count = 0;
    if (work && pieces) {
        char* p = work;
        BOOL done = FALSE;
        while (!done) {
            while (*p == ' ')
                ++p;
            if (*p == '\0' || *p == '\r')
                break;
            BOOL quoted = *p == '"';
            if (quoted)
                ++p;
            char* start = p;
            for (;;) {
                if (*p == '\0' || *p == '\r') {
                    done = TRUE;
                    *p = '\0';
                    break;
                }
                if (quoted && *p == '"') {
                    *p++ = '\0';
                    break;
                }
                if (!quoted && *p == ' ') {
                    *p++ = '\0';
                    break;
                }
                if (!quoted && *p == '"') {
                    // A quote inside an argument ends it and opens a quoted one behind it.
                    *p++ = '\0';
                    if (*start)
                        pieces[count++] = start;
                    start = p;
                    quoted = TRUE;
                    continue;
                }
                ++p;
            }
            if (*start)
                pieces[count++] = start;
        }
    }

    size_t textBytes = strlen(program) + 1;
    for (int i = 0; i < count; ++i)
        textBytes += strlen(pieces[i]) + 1;
    size_t pointerBytes = (count + 2) * sizeof(char*);
    char** vector = static_cast<char**>(malloc(pointerBytes + textBytes));
    if (!vector) {
        count = -1; // no memory: keep only what can be kept (nothing)
    } else {
        char* text = reinterpret_cast<char*>(vector) + pointerBytes;
        char* end = text + textBytes;
        vector[0] = text;
        lstrcpynA(text, program, (int)(end - text));
        text += strlen(text) + 1;
        for (int i = 0; i < count; ++i) {
            vector[i + 1] = text;
            lstrcpynA(text, pieces[i], (int)(end - text));
            text += strlen(text) + 1;
        }
        vector[count + 1] = nullptr;
    }
    free(pieces);
    free(work);
    SetupState.ArgVector = vector;
    SetupState.ArgCount = vector ? count + 1 : 0;
}

static BOOL IsArgumentEnd(char c) {
    return c == '\0' || IsSpaceChar(c);
}

// Takes the argument after *index as the value of a switch when it is not itself a switch.
static BOOL TakeValueArgument(int* index, char** value, int extra) {
    if (*index + 1 >= SetupState.ArgCount)
        return FALSE;
    const char* next = SetupState.ArgVector[*index + 1];
    if (next[0] == '/')
        return FALSE;
    char* copy = DuplicateString(next, extra);
    if (!copy)
        return FALSE;
    free(*value);
    *value = copy;
    ++*index;
    return TRUE;
}

static void ParseOnOffSwitch(const char* rest, BOOL* option, DWORD givenBit) {
    if (IsArgumentEnd(*rest)) {
        *option = TRUE;
        SetupState.CmdLineGiven |= givenBit;
    } else if (*rest == '-') {
        *option = FALSE;
        SetupState.CmdLineGiven |= givenBit;
    }
}

void ParseCommandLine() {
    for (int i = 1; i < SetupState.ArgCount; ++i) {
        const char* arg = SetupState.ArgVector[i];
        if (arg[0] != '/')
            continue;
        switch (toupper((unsigned char)arg[1])) {
        case 'S':
            if (IsArgumentEnd(arg[2]))
                SetupState.AutoInstall = TRUE;
            else if (_strnicmp(arg, SuppressBoxesSwitch, SUPPRESS_SWITCH_CHARS) == 0 &&
                     IsArgumentEnd(arg[SUPPRESS_SWITCH_CHARS]))
                SetupState.SuppressMessageBoxes = TRUE;
            break;
        case 'Q':
            if (IsArgumentEnd(arg[2]))
                SetupState.Quiet = TRUE;
            break;
        case 'G':
            if (arg[2] == '-')
                SetupState.CreateGroup = FALSE;
            else if (arg[2] == '*')
                SetupState.OpenGroupFolder = FALSE;
            break;
        case 'D':
            if (_strnicmp(arg + 1, "DDE", 3) == 0) {
                ParseOnOffSwitch(arg + 4, &SetupState.OpenViaDde, GIVEN_DDE);
            } else if (IsArgumentEnd(arg[3])) {
                char which = (char)toupper((unsigned char)arg[2]);
                if (which == 'S')
                    TakeValueArgument(&i, &SetupState.SourceDirOverride, 0);
                else if (which == 'T')
                    TakeValueArgument(&i, &SetupState.TargetDirOverride, 0);
            }
            break;
        case 'P':
            if (_strnicmp(arg + 1, "PDF", 3) == 0)
                ParseOnOffSwitch(arg + 4, &SetupState.AssocPdf, GIVEN_PDF);
            break;
        case 'L':
            ParseLogSwitch(&i);
            break;
        case 'E':
            if (_strnicmp(arg + 1, "EXT", 3) == 0) {
                ParseOnOffSwitch(arg + 4, &SetupState.AssocExtensions, GIVEN_EXT);
                if (SetupState.CmdLineGiven & GIVEN_EXT)
                    TakeValueArgument(&i, &SetupState.AssocExtsOverride, EXT_OVERRIDE_EXTRA);
            }
            break;
        default:
            break;
        }
    }
    if (!SetupState.AutoInstall) {
        SetupState.Quiet = FALSE;
        // A user who sees the dialog answers its boxes.
        SetupState.SuppressMessageBoxes = FALSE;
    }
}

// "/LOG" alone logs into the temporary folder; "/LOG=file" names the file. The quotes of
// /LOG="file" end the argument at the equals sign, so the file is then the next argument.
static void ParseLogSwitch(int* index) {
    const char* arg = SetupState.ArgVector[*index];
    if (_strnicmp(arg + 1, "LOG", 3) != 0)
        return;
    const char* rest = arg + 4;
    if (IsArgumentEnd(*rest)) {
        SetupState.LogRequested = TRUE;
    } else if (*rest == '=') {
        SetupState.LogRequested = TRUE;
        if (rest[1]) {
            char* copy = DuplicateString(rest + 1, 0);
            if (copy) {
                free(SetupState.LogFileOverride);
                SetupState.LogFileOverride = copy;
            }
        } else {
            TakeValueArgument(index, &SetupState.LogFileOverride, 0);
        }
    }
}

void InitSourceDrive() {
    char directory[MODULE_PATH_CHARS];
    GetSetupDirectory(directory, ARRAYSIZE(directory));
    CharUpperA(directory);
    lstrcpynA(SetupState.SourceDriveRoot, "?:\\", ARRAYSIZE(SetupState.SourceDriveRoot));
    if (directory[0])
        SetupState.SourceDriveRoot[0] = directory[0];
}
