#include "support/FilePath.h"

#include "support/PlatformState.h"

#include <cctype>
#include <cstring>

static HCURSOR savedCursor;

HANDLE OpenFileHandle(const char* path, FileOpenInfo* info, UINT mode, DWORD attributes) {
    char fullPath[PATH_CHARS] = "";
    DWORD length = GetFullPathNameA(path, ARRAYSIZE(fullPath), fullPath, nullptr);
    if (length >= ARRAYSIZE(fullPath))
        fullPath[0] = '\0'; // too long: refuse rather than open a cut path

    DWORD access = GENERIC_READ;
    if (mode & 0x0003) {
        access |= GENERIC_WRITE;
        if (!(mode & OF_READWRITE))
            access = GENERIC_WRITE;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (!(mode & OF_SHARE_DENY_NONE)) {
        if ((mode & OF_SHARE_DENY_READ) == OF_SHARE_DENY_READ)
            share &= ~FILE_SHARE_READ;
        else if (mode & OF_SHARE_DENY_WRITE)
            share &= ~FILE_SHARE_WRITE;
        else if (mode & OF_SHARE_EXCLUSIVE)
            share = 0;
    }
    DWORD disposition = (mode & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;

    HANDLE result = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (fullPath[0]) {
        if (mode & OF_EXIST) {
            WIN32_FIND_DATAA found;
            result = FindFirstFileA(fullPath, &found);
            error = GetLastError();
            if (result != INVALID_HANDLE_VALUE) {
                FindClose(result);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    result = INVALID_HANDLE_VALUE;
            }
        } else {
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

DWORD SeekFile(HANDLE file, LONG offset, DWORD origin) {
    return SetFilePointer(file, offset, nullptr, origin);
}

int CloseFileHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    return CloseHandle(file) ? 0 : -1;
}

BOOL FileExists(const char* path) {
    return OpenFileHandle(path, nullptr, OF_EXIST, 0) != INVALID_HANDLE_VALUE;
}

BOOL IsDirectory(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL DirectoryExists(const char* path) {
    if (path[0] && path[1] == ':' && path[2] == '\0')
        return TRUE;
    return IsDirectory(path);
}

BOOL CreateDirectoryTree(const char* path) {
    char work[DIR_TREE_WORK_CHARS];
    if (lstrlenA(path) >= (int)ARRAYSIZE(work))
        return FALSE; // a cut path would create a different directory
    lstrcpynA(work, path, ARRAYSIZE(work));
    char* text = TrimSpaces(work);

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
        if (end == p)
            return FALSE;
        if (end)
            *end = '\0';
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

BOOL RemoveEmptyDirectories(char* path) {
    return ForEachParentPath(path, RemoveDirectoryOperation, nullptr);
}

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
    if (length == 0 || (int)length >= size)
        buffer[size - 1] = '\0';
    *FindFileName(buffer) = '\0';
    return buffer;
}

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

const char* FindExtension(const char* path) {
    const char* dot = strrchr(FindFileName(path), '.');
    return dot ? dot + 1 : nullptr;
}

char* FindExtension(char* path) {
    return const_cast<char*>(FindExtension(static_cast<const char*>(path)));
}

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
    if (length + 1 >= size) {
        if (size < 2)
            return path;
        length = size - 2; // cut the last character to make room
    }
    path[length] = '\\';
    path[length + 1] = '\0';
    return path;
}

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
    if (end == text + 1 && IsSpaceChar(*text))
        return text + 1; // whitespace only: one past the first character
    return end;
}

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
