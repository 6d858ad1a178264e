/*
 * Keeps at most one log open in two file-level statics, the handle and its path, which
 * OpenInstallLog sets, CloseInstallLog clears and WriteLog appends to. Each public function saves
 * GetLastError on entry and restores it on exit. A failed write closes the log, so every later
 * WriteLog returns at once. WriteLog builds a whole event, with its time stamp and continuation
 * lines, in one stack buffer and hands it to a single WriteFile call.
 */
#include "support/InstallLog.h"

#include <cstdarg>
#include <cstdio>

#include "support/FilePath.h"

const char InstallLogPrefix[] = "KLOVA Setup Log";

// Twice the text size leaves room for the time stamp and for the 16 characters each line break
// becomes; AppendText cuts whatever still does not fit.
constexpr int LOG_LINE_BYTES = 2 * LOG_TEXT_BYTES; // room for the time and indented breaks
static const char ContinuationIndent[] = "\r\n              ";

static HANDLE logFile = INVALID_HANDLE_VALUE;
static char logPath[PATH_CHARS];

static HANDLE CreateNumberedLog(char* path, int size);
static void AppendText(char* line, int size, int* used, const char* text);

BOOL OpenInstallLog(const char* path) {
    DWORD savedError = GetLastError();
    CloseInstallLog();
    // A path of PATH_CHARS characters or more opens nothing, and logFile stays invalid as
    // CloseInstallLog left it.
    if (path && path[0]) {
        // A cut path would name another file: no log rather than a wrong one.
        if (lstrlenA(path) < (int)ARRAYSIZE(logPath)) {
            lstrcpynA(logPath, path, ARRAYSIZE(logPath));
            logFile = CreateFileA(logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    } else {
        logFile = CreateNumberedLog(logPath, ARRAYSIZE(logPath));
    }
    // Cleared on failure, so GetInstallLogPath gives "" whenever no log is open, also after a
    // numbered name was tried.
    if (logFile == INVALID_HANDLE_VALUE)
        logPath[0] = '\0';
    SetLastError(savedError);
    return logFile != INVALID_HANDLE_VALUE;
}

void CloseInstallLog() {
    DWORD savedError = GetLastError();
    if (logFile != INVALID_HANDLE_VALUE)
        CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
    logPath[0] = '\0';
    SetLastError(savedError);
}

BOOL IsInstallLogOpen() {
    return logFile != INVALID_HANDLE_VALUE;
}

const char* GetInstallLogPath() {
    return logPath;
}

void WriteLog(const char* format, ...) {
    if (logFile == INVALID_HANDLE_VALUE)
        return;
    DWORD savedError = GetLastError();
    char text[LOG_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    vsnprintf(text, ARRAYSIZE(text), format, args);
    va_end(args);
    text[ARRAYSIZE(text) - 1] = '\0';

    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[LOG_LINE_BYTES];
    // The stamp is 14 characters, e.g. "09:05:03.042  ", which the 14 spaces of ContinuationIndent
    // line up with; a failed snprintf leaves the line empty.
    int used = snprintf(line, ARRAYSIZE(line), "%02u:%02u:%02u.%03u  ", now.wHour, now.wMinute,
                        now.wSecond, now.wMilliseconds);
    if (used < 0 || used >= (int)ARRAYSIZE(line))
        used = 0;
    line[used] = '\0';
    char* piece = text;
    // Each piece ends at a \n or at the terminator and loses the \r of a \r\n pair, so "a\r\nb"
    // becomes "a", an indented break, "b" and a closing \r\n.
    for (char* at = text;; ++at) {
        if (*at != '\n' && *at != '\0')
            continue;
        BOOL last = *at == '\0';
        *at = '\0';
        if (at > piece && at[-1] == '\r')
            at[-1] = '\0';
        AppendText(line, ARRAYSIZE(line), &used, piece);
        AppendText(line, ARRAYSIZE(line), &used, last ? "\r\n" : ContinuationIndent);
        if (last)
            break;
        piece = at + 1;
    }

    // A failed or short write closes the log, so the rest of the run writes no more events into
    // it.
    DWORD written = 0;
    if (!WriteFile(logFile, line, static_cast<DWORD>(used), &written, nullptr) ||
        written != static_cast<DWORD>(used))
        CloseInstallLog();
    SetLastError(savedError);
}

char* FormatSystemError(DWORD error, char* buffer, int size) {
    if (size <= 0)
        return buffer;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, static_cast<DWORD>(size), nullptr);
    // No system text, or one that filled the whole buffer and may be cut, gives "error N" instead.
    if (length == 0 || length >= static_cast<DWORD>(size)) {
        snprintf(buffer, size, "error %lu", error);
        return buffer;
    }
    // The closing line break and trailing blanks are cut, so the text fits inside one log line.
    while (length > 0 &&
           (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
        buffer[--length] = '\0';
    return buffer;
}

// "KLOVA Setup Log 2024-05-17 #3.txt": the date tells the runs of a day apart from others,
// the number the runs of one day; CREATE_NEW never takes over an older run's log.
static HANDLE CreateNumberedLog(char* path, int size) {
    char folder[PATH_CHARS];
    // When the buffer is too small, GetTempPathA returns the size it needs rather than a length;
    // that and 0 both give no log.
    DWORD length = GetTempPathA(ARRAYSIZE(folder), folder);
    if (length == 0 || length >= ARRAYSIZE(folder))
        return INVALID_HANDLE_VALUE;
    SYSTEMTIME today;
    GetLocalTime(&today);
    for (int number = 1; number <= LOG_MAX_NUMBER; ++number) {
        // The date is read once, so every number tried carries the same day; a backslash is added
        // only when the temporary path lacks one.
        int written = snprintf(path, size, "%s%s%s %04u-%02u-%02u #%d.txt", folder,
                               folder[length - 1] == '\\' ? "" : "\\", InstallLogPrefix,
                               today.wYear, today.wMonth, today.wDay, number);
        if (written < 0 || written >= size)
            return INVALID_HANDLE_VALUE;
        HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        // Only a name already taken moves on to the next number; any other error ends the search
        // at once.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

static void AppendText(char* line, int size, int* used, const char* text) {
    // lstrcpynA copies at most room - 1 characters plus a terminator, so used stays below size;
    // with no room left the text is dropped.
    int room = size - *used;
    if (room <= 1)
        return;
    lstrcpynA(line + *used, text, room);
    *used += lstrlenA(line + *used);
}
