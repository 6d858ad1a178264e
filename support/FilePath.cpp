/*
 * Path text handling and file-system helpers: opening files with OpenFile-style OF_ flags, testing
 * existence and directory kind, creating and removing chains of directories, finding the setup's
 * own directory, checking for full directory paths free of device names, and trimming and joining
 * text. Most functions fill caller buffers of PATH_CHARS and cut text with lstrcpynA rather than
 * overflow. ForEachParentPath drives RemoveEmptyDirectories by cutting the path one component at a
 * time. BeginWaitCursor and EndWaitCursor share savedCursor, so nested calls restore only the
 * cursor saved by the latest Begin.
 */
#include "support/FilePath.h"

#include "support/PlatformState.h"

#include <cctype>
#include <cstring>

static HCURSOR savedCursor;

// Matched only as whole three-letter name parts; COM and LPT match with one digit from 1 to 9
// appended.
static const char* const ReservedDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
static const char* const NumberedDeviceNames[] = {"COM", "LPT"};
constexpr int DEVICE_NAME_CHARS = 3;

static BOOL IsSeparator(char c);
static BOOL IsReservedDeviceName(const char* component, const char* end);
static BOOL RemoveEmptyDirectoryStep(char* path, void* argument);

// Maps OF_ flags onto CreateFileA, or for OF_EXIST onto a search that only tests presence. The
// full path and the error go into info when it is given, and the error is set again as the last
// error before returning.
HANDLE OpenFileHandle(const char* path, FileOpenInfo* info, UINT mode, DWORD attributes) {
    char fullPath[PATH_CHARS] = "";
    DWORD length = GetFullPathNameA(path, ARRAYSIZE(fullPath), fullPath, nullptr);
    if (length >= ARRAYSIZE(fullPath))
        fullPath[0] = '\0'; // too long: refuse rather than open a cut path

    DWORD access = GENERIC_READ;
    // The low two bits are OF_WRITE (1) and OF_READWRITE (2): mode 1 gives GENERIC_WRITE alone,
    // and mode 2 keeps read and write.
    if (mode & 0x0003) {
        access |= GENERIC_WRITE;
        if (!(mode & OF_READWRITE))
            access = GENERIC_WRITE;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // OF_SHARE_DENY_READ (0x30) contains the bits of OF_SHARE_DENY_WRITE (0x20) and
    // OF_SHARE_EXCLUSIVE (0x10), so it is tested with its full mask first.
    if (!(mode & OF_SHARE_DENY_NONE)) {
        if ((mode & OF_SHARE_DENY_READ) == OF_SHARE_DENY_READ)
            share &= ~FILE_SHARE_READ;
        else if (mode & OF_SHARE_DENY_WRITE)
            share &= ~FILE_SHARE_WRITE;
        else if (mode & OF_SHARE_EXCLUSIVE)
            share = 0;
    }
    // OF_CREATE creates or truncates; otherwise the file must already exist.
    DWORD disposition = (mode & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;

    HANDLE result = INVALID_HANDLE_VALUE;
    // Stays at ERROR_FILENAME_EXCED_RANGE when the full path was too long and nothing was tried.
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (fullPath[0] && (mode & OF_EXIST) && HasWildcardChars(fullPath)) {
        // The search would report some other entry that matches the pattern.
        error = ERROR_INVALID_NAME;
    } else if (fullPath[0]) {
        if (mode & OF_EXIST) {
            WIN32_FIND_DATAA found;
            result = FindFirstFileA(fullPath, &found);
            error = GetLastError();
            if (result != INVALID_HANDLE_VALUE) {
                FindClose(result);
                // A directory with that name counts as absent. On a file match, the value returned
                // is the closed search handle, fit only for comparison with INVALID_HANDLE_VALUE.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    result = INVALID_HANDLE_VALUE;
            }
        } else {
            // attributes 0 means FILE_ATTRIBUTE_NORMAL.
            result = CreateFileA(fullPath, access, share, nullptr, disposition,
                                 attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
        }
    }
    if (info) {
        info->lastError = error;
        lstrcpynA(info->fullPath, fullPath, ARRAYSIZE(info->fullPath));
    }
    SetLastError(error);
    return result;
}

// Returns the number of bytes read, or 0 on failure.
DWORD ReadFileBytes(HANDLE file, void* buffer, DWORD count) {
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, nullptr))
        return 0;
    return done;
}

DWORD WriteFileBytes(HANDLE file, const void* buffer, DWORD count) {
    DWORD done = 0;
    if (!WriteFile(file, buffer, count, &done, nullptr))
        return 0;
    return done;
}

// Only the low 32 bits of the position are used.
DWORD SeekFile(HANDLE file, LONG offset, DWORD origin) {
    return SetFilePointer(file, offset, nullptr, origin);
}

// 0 on success; -1 on failure or for INVALID_HANDLE_VALUE.
int CloseFileHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    return CloseHandle(file) ? 0 : -1;
}

BOOL FileExists(const char* path) {
    // Only a file counts; a directory of that name gives FALSE.
    return OpenFileHandle(path, nullptr, OF_EXIST, 0) != INVALID_HANDLE_VALUE;
}

BOOL IsDirectory(const char* path) {
    if (HasWildcardChars(path))
        return FALSE; // the search would report some other entry that matches the pattern
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL DirectoryExists(const char* path) {
    // "X:" alone counts as an existing directory without touching the disk.
    if (path[0] && path[1] == ':' && path[2] == '\0')
        return TRUE;
    return IsDirectory(path);
}

// Creates each missing directory below the root in turn, so "C:\a\b" tries "C:\a" and then
// "C:\a\b". Existing directories are reused, and a failure returns FALSE, keeping those created so
// far.
BOOL CreateDirectoryTree(const char* path) {
    char work[DIR_TREE_WORK_CHARS];
    if (lstrlenA(path) >= (int)ARRAYSIZE(work))
        return FALSE; // a cut path would create a different directory
    lstrcpynA(work, path, ARRAYSIZE(work));
    char* text = TrimSpaces(work);
    if (!*text)
        return FALSE; // names no directory; the caller would work in the current one

    // Skips a drive prefix; the first colon found is taken as its end.
    char* p = strchr(text, ':');
    p = p ? p + 1 : text;
    if (*p == '\\') {
        ++p;
        if (*p == '\\') {
            // \\server\share\...: the server and the share are not created.
            char* server = strchr(p + 1, '\\');
            if (!server)
                return FALSE;
            char* share = strchr(server + 1, '\\');
            if (!share)
                return FALSE;
            p = share + 1;
        }
    }
    while (*p) {
        char* end = strchr(p, '\\');
        // An empty component, as from a doubled backslash, fails.
        if (end == p)
            return FALSE;
        if (end)
            *end = '\0';
        // The text is cut at each separator in place and restored afterwards, so it names only the
        // prefix being made.
        BOOL ok = DirectoryExists(text) || CreateDirectoryA(text, nullptr);
        if (end)
            *end = '\\';
        if (!ok)
            return FALSE;
        if (!end)
            break;
        p = end + 1;
    }
    return TRUE;
}

// Runs operation on the path and then on each parent made by cutting at the last backslash, until
// one returns FALSE or no backslash remains; "C:\a\b" gives "C:\a\b", "C:\a", "C:". The path is
// restored, and the last result is returned.
BOOL ForEachParentPath(char* path, PathOperation operation, void* argument) {
    char* cut = nullptr;
    BOOL result = operation(path, argument);
    while (result) {
        char* last = strrchr(path, '\\'); // the path is still cut at the previous backslash
        if (!last)
            break;
        if (cut)
            *cut = '\\';
        cut = last;
        *cut = '\0';
        result = operation(path, argument);
    }
    if (cut)
        *cut = '\\';
    return result;
}

BOOL RemoveDirectoryOperation(char* path, void*) {
    return RemoveDirectoryA(path);
}

BOOL CreateDirectoryOperation(char* path, void*) {
    return CreateDirectoryA(path, nullptr);
}

// "C:" would remove the drive's current directory when that is empty.
static BOOL RemoveEmptyDirectoryStep(char* path, void*) {
    if (path[0] && path[1] == ':' && path[2] == '\0')
        return FALSE;
    return RemoveDirectoryA(path);
}

// Example: with "C:\a\b" and both directories empty, b and a are removed, then the "C:" step
// returns FALSE, so the result is FALSE even though everything was removed.
BOOL RemoveEmptyDirectories(char* path) {
    return ForEachParentPath(path, RemoveEmptyDirectoryStep, nullptr);
}

// With an override, returns it with a trailing backslash; otherwise the directory of the program's
// file, which keeps its backslash because only the name is cut off.
char* GetSetupDirectory(char* buffer, int size) {
    if (size <= 0)
        return buffer;
    if (PlatformState.SourceDirOverride) {
        // Keep room for the backslash that is added.
        lstrcpynA(buffer, PlatformState.SourceDirOverride, size > 1 ? size - 1 : 1);
        AddTrailingBackslash(buffer, size);
        return buffer;
    }
    DWORD length = GetModuleFileNameA(PlatformState.hInstance, buffer, size);
    // A cut or failed name is terminated before the file name is removed.
    if (length == 0 || (int)length >= size)
        buffer[size - 1] = '\0';
    *FindFileName(buffer) = '\0';
    return buffer;
}

BOOL IsSetupDirectory(const char* path) {
    char setupDir[PATH_CHARS];
    GetSetupDirectory(setupDir, ARRAYSIZE(setupDir));
    // Compares file identity, not text, so different spellings of the same directory match.
    return setupDir[0] && IsSameFileObject(path, setupDir);
}

BOOL HasWildcardChars(const char* path) {
    return strpbrk(path, "*?") != nullptr;
}

static BOOL IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The name part before the first dot, without trailing blanks: "con", "NUL.txt", "COM1 ".
static BOOL IsReservedDeviceName(const char* component, const char* end) {
    const char* stop = component;
    while (stop < end && *stop != '.')
        ++stop;
    // Trailing blanks are dropped, so "COM1 " still counts.
    while (stop > component && stop[-1] == ' ')
        --stop;
    int length = (int)(stop - component);
    for (const char* name : ReservedDeviceNames) {
        if (length == DEVICE_NAME_CHARS && _strnicmp(component, name, DEVICE_NAME_CHARS) == 0)
            return TRUE;
    }
    for (const char* name : NumberedDeviceNames) {
        // Example: "lpt3.txt" stops at length 4 with LPT and '3', giving TRUE; "COM0" and "COM10"
        // do not match.
        if (length == DEVICE_NAME_CHARS + 1 && _strnicmp(component, name, DEVICE_NAME_CHARS) == 0 &&
            component[DEVICE_NAME_CHARS] >= '1' && component[DEVICE_NAME_CHARS] <= '9')
            return TRUE;
    }
    return FALSE;
}

// Needs a drive letter with a separator after the colon, or a UNC path naming a server and a
// share; it must have no wildcards and no component that is a device name. "C:" and "C:dir" fail.
BOOL IsFullDirectoryPath(const char* path) {
    if (HasWildcardChars(path))
        return FALSE;
    const char* rest;
    if (isalpha((unsigned char)path[0]) && path[1] == ':' && IsSeparator(path[2])) {
        rest = path + 3;
    } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share: both named; "\\.\" is the device namespace, not a server.
        const char* server = path + 2;
        const char* serverEnd = server;
        while (*serverEnd && !IsSeparator(*serverEnd))
            ++serverEnd;
        // Rejects an empty server, the "." device prefix, and a server with nothing after it.
        if (serverEnd == server || (serverEnd - server == 1 && *server == '.') || !*serverEnd)
            return FALSE;
        const char* share = serverEnd + 1;
        rest = share;
        while (*rest && !IsSeparator(*rest))
            ++rest;
        if (rest == share)
            return FALSE;
    } else {
        return FALSE;
    }
    while (*rest) {
        // Runs of separators are skipped, so "C:\\a" passes.
        while (IsSeparator(*rest))
            ++rest;
        const char* end = rest;
        while (*end && !IsSeparator(*end))
            ++end;
        if (end > rest && IsReservedDeviceName(rest, end))
            return FALSE;
        rest = end;
    }
    return TRUE;
}

BOOL IsRootDirectory(const char* path) {
    // A bare drive expands to the drive's current directory, yet the text names the drive.
    char text[PATH_CHARS];
    lstrcpynA(text, path, ARRAYSIZE(text));
    char* trimmed = TrimSpaces(text);
    if (isalpha((unsigned char)trimmed[0]) && trimmed[1] == ':' && trimmed[2] == '\0')
        return TRUE;

    char full[PATH_CHARS];
    DWORD length = GetFullPathNameA(path, ARRAYSIZE(full), full, nullptr);
    if (length == 0 || length >= ARRAYSIZE(full))
        return FALSE;
    // Trailing separators are dropped, so "C:\" becomes "C:" and counts as a root.
    while (length > 0 && IsSeparator(full[length - 1]))
        full[--length] = '\0';
    if (length == 2 && full[1] == ':')
        return TRUE;
    // A UNC path is a root when it names at most a server and a share: "\\srv\share" gives TRUE,
    // "\\srv\share\dir" does not.
    if (IsSeparator(full[0]) && IsSeparator(full[1])) {
        const char* separator = strpbrk(full + 2, "\\/");
        return !separator || !strpbrk(separator + 1, "\\/");
    }
    return FALSE;
}

// Opens both paths with no access rights; backup semantics let directories open too. Volume serial
// and file index are compared, and a failure to open either gives FALSE.
BOOL IsSameFileObject(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* paths[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        HANDLE object =
            CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (object == INVALID_HANDLE_VALUE)
            return FALSE;
        BOOL ok = GetFileInformationByHandle(object, &info[i]);
        CloseHandle(object);
        if (!ok)
            return FALSE;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The part after the last backslash or drive colon, so "C:name" gives "name"; forward slashes are
// not separators here.
const char* FindFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == ':')
            name = p + 1;
    }
    return name;
}

char* FindFileName(char* path) {
    return const_cast<char*>(FindFileName(static_cast<const char*>(path)));
}

// Text after the last dot of the name, so "a.tar.gz" gives "gz"; null when there is no dot.
const char* FindExtension(const char* path) {
    const char* dot = strrchr(FindFileName(path), '.');
    return dot ? dot + 1 : nullptr;
}

char* FindExtension(char* path) {
    return const_cast<char*>(FindExtension(static_cast<const char*>(path)));
}

// Cuts at the first dot of the name, so "a.tar.gz" with "txt" becomes "a.txt"; the new extension
// is cut to fit size.
char* ReplaceExtension(char* path, int size, const char* extension) {
    char* dot = strchr(FindFileName(path), '.');
    if (dot)
        *dot = '\0';
    int length = lstrlenA(path);
    if (length + 1 < size) {
        path[length] = '.';
        lstrcpynA(path + length + 1, extension, size - length - 1);
    }
    return path;
}

char* RemoveTrailingBackslash(char* path) {
    int length = lstrlenA(path);
    if (length > 0 && path[length - 1] == '\\')
        path[length - 1] = '\0';
    return path;
}

char* AddTrailingBackslash(char* path, int size) {
    int length = lstrlenA(path);
    if (length > 0 && path[length - 1] == '\\')
        return path;
    // With a full buffer, the last character is overwritten: size 5 holding "abcd" becomes "abc\".
    if (length + 1 >= size) {
        if (size < 2)
            return path;
        length = size - 2; // cut the last character to make room
    }
    path[length] = '\\';
    path[length + 1] = '\0';
    return path;
}

// buffer may be directory itself. A separator is added only when it fits, and name is cut to fit.
char* JoinPath(char* buffer, int size, const char* directory, const char* name) {
    if (size <= 0)
        return buffer;
    if (buffer != directory)
        lstrcpynA(buffer, directory, size);
    int length = lstrlenA(buffer);
    if (length > 0 && buffer[length - 1] != '\\' && length + 1 < size) {
        buffer[length++] = '\\';
        buffer[length] = '\0';
    }
    if (length < size)
        lstrcpynA(buffer + length, name, size - length);
    return buffer;
}

BOOL JoinPathChecked(char* buffer, int size, const char* directory, const char* name) {
    size_t directoryLength = strlen(directory);
    // Counts the terminator and a separator when one is needed: "C:\a" with "b.txt" needs 4 + 5 +
    // 1 + 1 = 11. Too small a buffer is emptied and the call returns FALSE.
    size_t needed = directoryLength + strlen(name) + 1;
    if (directoryLength > 0 && directory[directoryLength - 1] != '\\')
        ++needed;
    if (size <= 0 || needed > static_cast<size_t>(size)) {
        if (size > 0)
            buffer[0] = '\0';
        return FALSE;
    }
    JoinPath(buffer, size, directory, name);
    return TRUE;
}

BOOL IsSpaceChar(char c) {
    // Space, tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char* SkipSpaces(char* text) {
    if (!text)
        return nullptr;
    while (IsSpaceChar(*text))
        ++text;
    return text;
}

char* FindTrailingSpaces(char* text) {
    if (!*text)
        return text;
    char* end = text + lstrlenA(text);
    while (end > text + 1 && IsSpaceChar(end[-1]))
        --end;
    // Trimming "   " cuts after the first blank, and SkipSpaces then passes that blank, which
    // gives "".
    if (end == text + 1 && IsSpaceChar(*text))
        return text + 1; // whitespace only: one past the first character
    return end;
}

// Ends the text in place and returns a pointer past the leading whitespace, within the same
// buffer.
char* TrimSpaces(char* text) {
    *FindTrailingSpaces(text) = '\0';
    return SkipSpaces(text);
}

char* RemoveSpaces(char* text) {
    char* out = text;
    for (char* in = text; *in; ++in) {
        if (!IsSpaceChar(*in))
            *out++ = *in;
    }
    *out = '\0';
    return text;
}

void BeginWaitCursor() {
    savedCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void EndWaitCursor() {
    SetCursor(savedCursor);
}

void BeepWarning() {
    MessageBeep(MB_ICONEXCLAMATION);
}

void BeepError() {
    MessageBeep(MB_ICONHAND);
}

void BeepDefault() {
    MessageBeep(0);
}

// Case-insensitive text comparison that ignores one trailing backslash; "." parts and relative
// forms are not resolved.
BOOL IsSamePathText(const char* first, const char* second) {
    char a[PATH_CHARS];
    char b[PATH_CHARS];
    lstrcpynA(a, first, ARRAYSIZE(a));
    lstrcpynA(b, second, ARRAYSIZE(b));
    RemoveTrailingBackslash(a);
    RemoveTrailingBackslash(b);
    return lstrcmpiA(a, b) == 0;
}
