#include "uninst/UninstSwitches.h"

#include "support/FilePath.h"
#include "support/Messages.h"
#include "uninst/SelfRemoval.h"
#include "uninst/UninstState.h"

#include <cstring>

constexpr int ARGUMENT_CHARS = PATH_CHARS + 8; // "/LOG=" and a path

static const char QuietSwitch[] = "/S";
static const char LogSwitch[] = "/LOG";
static const char SuppressBoxesSwitch[] = "/SUPPRESSMSGBOXES";

static const char* NextArgument(const char* p, char* argument, int size, BOOL* tooLong);
static BOOL IsSwitch(const char* argument, const char* name);
static void TakeLogFile(const char* file, BOOL tooLong);

BOOL ParseUninstSwitches(const char* commandLine, const char** removalArguments) {
    const char* p = commandLine ? commandLine : "";
    int removalLength = lstrlenA(SelfRemovalSwitch);
    char argument[ARGUMENT_CHARS];
    for (;;) {
        while (IsSpaceChar(*p))
            ++p;
        if (!*p)
            break;
        // The copy's arguments are read as written: handles and a quoted path follow.
        if (_strnicmp(p, SelfRemovalSwitch, removalLength) == 0) {
            *removalArguments = p + removalLength;
            return FALSE;
        }
        BOOL tooLong = FALSE;
        p = NextArgument(p, argument, ARRAYSIZE(argument), &tooLong);
        if (IsSwitch(argument, QuietSwitch)) {
            UninstState.Quiet = TRUE;
            UninstState.AutoInstall = TRUE;
        } else if (IsSwitch(argument, SuppressBoxesSwitch)) {
            UninstState.SuppressMessageBoxes = TRUE;
        } else if (IsSwitch(argument, LogSwitch)) {
            UninstState.LogRequested = TRUE;
            UninstState.LogFile[0] = '\0';
        } else if (_strnicmp(argument, LogSwitch, lstrlenA(LogSwitch)) == 0 &&
                   argument[lstrlenA(LogSwitch)] == '=') {
            const char* file = argument + lstrlenA(LogSwitch) + 1;
            // "/LOG= file": the file is the next argument.
            if (!*file && !tooLong) {
                while (IsSpaceChar(*p))
                    ++p;
                p = NextArgument(p, argument, ARRAYSIZE(argument), &tooLong);
                file = argument;
            }
            TakeLogFile(file, tooLong);
        }
    }
    // As in the setup, the switch counts only for a run without the question.
    UninstState.SuppressMessageBoxes = UninstState.SuppressMessageBoxes && UninstState.AutoInstall;
    if (UninstState.SuppressMessageBoxes)
        SuppressSystemErrorBoxes();
    return TRUE;
}

// Copies the argument at p into argument (size in characters): up to white space outside
// double quotes, without the quotes. Returns where the next one starts.
static const char* NextArgument(const char* p, char* argument, int size, BOOL* tooLong) {
    int used = 0;
    BOOL quoted = FALSE;
    for (; *p && (quoted || !IsSpaceChar(*p)); ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (used < size - 1)
            argument[used++] = *p;
        else
            *tooLong = TRUE;
    }
    argument[used] = '\0';
    return p;
}

static BOOL IsSwitch(const char* argument, const char* name) {
    return lstrcmpiA(argument, name) == 0;
}

// A cut name would be another file: no log rather than a wrong one.
static void TakeLogFile(const char* file, BOOL tooLong) {
    UninstState.LogRequested = TRUE;
    UninstState.LogFile[0] = '\0';
    if (tooLong || lstrlenA(file) >= (int)ARRAYSIZE(UninstState.LogFile)) {
        UninstState.LogRequested = FALSE;
        return;
    }
    lstrcpynA(UninstState.LogFile, file, ARRAYSIZE(UninstState.LogFile));
}
