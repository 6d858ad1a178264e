// Files, directories and path strings. Nothing here shows a message: failures are reported by
// the result, and GetLastError stays available to the caller.
#pragma once

#include <windows.h>

constexpr int PATH_CHARS = MAX_PATH; // path buffers: 260 characters, terminator included
constexpr int DIR_TREE_WORK_CHARS = 264;

// Open modes are the OpenFile constants of windows.h: OF_READ, OF_WRITE, OF_READWRITE,
// OF_SHARE_*, OF_CREATE and OF_EXIST (0x2000 from the copy engine has no effect).

struct FileOpenInfo {
    DWORD lastError;           // GetLastError right after the open or probe, also on success
    char fullPath[PATH_CHARS]; // the expanded path that was opened or probed
};

// Opens path by mode bits. attributes 0 means FILE_ATTRIBUTE_NORMAL. With OF_EXIST no file
// is opened: the result is only a found-mark to compare with INVALID_HANDLE_VALUE (never
// close or use it). info may be null.
HANDLE OpenFileHandle(const char* path, FileOpenInfo* info, UINT mode, DWORD attributes);
// Bytes read (count is in bytes); 0 at end of file and when ReadFile fails.
DWORD ReadFileBytes(HANDLE file, void* buffer, DWORD count);
// Bytes written; 0 when WriteFile fails.
DWORD WriteFileBytes(HANDLE file, const void* buffer, DWORD count);
// New position as SetFilePointer returns it; SeekFile(h, 0, FILE_CURRENT) tells.
DWORD SeekFile(HANDLE file, LONG offset, DWORD origin);
// 0 when closed; -1 for INVALID_HANDLE_VALUE or when CloseHandle fails.
int CloseFileHandle(HANDLE file);
// 1 when a file (not a directory) exists at path. A name with wildcard characters names none.
BOOL FileExists(const char* path);

// 1 when a directory exists at path. A name with wildcard characters names none.
BOOL IsDirectory(const char* path);
// Like IsDirectory, but a bare drive such as "C:" exists without touching the disk.
BOOL DirectoryExists(const char* path);
// 1 when every directory of path exists afterwards; 0 at the first failure (directories
// made before it stay) and for an empty or blank path. Whitespace around path is ignored.
BOOL CreateDirectoryTree(const char* path);
typedef BOOL (*PathOperation)(char* pathPrefix, void* argument);
// Calls operation on path and then on each shorter prefix ending before a backslash, while
// it returns nonzero. The caller's string is restored; returns the last result.
BOOL ForEachParentPath(char* path, PathOperation operation, void* argument);
// Removes path and its emptied parents; nonzero only when the whole chain went. The walk stops
// before a bare drive ("C:"), which names that drive's current directory, not its root.
BOOL RemoveEmptyDirectories(char* path);
BOOL RemoveDirectoryOperation(char* path, void* argument);
BOOL CreateDirectoryOperation(char* path, void* argument);

// The setup's source directory with a trailing backslash (size in characters).
char* GetSetupDirectory(char* buffer, int size);
// TRUE when path names the setup's source directory (the same directory, by any spelling).
BOOL IsSetupDirectory(const char* path);

// TRUE when path holds a wildcard character (* or ?).
BOOL HasWildcardChars(const char* path);
// TRUE for a full directory path: a drive letter, a colon and a separator ("C:\Klova"), or a
// UNC name with a server and a share ("\\server\share\Klova"); without wildcard characters,
// and without a reserved device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an
// extension) as a component. Relative ("Klova") and drive-relative ("C:", "C:Klova") paths
// are not full paths.
BOOL IsFullDirectoryPath(const char* path);
// TRUE when path is the root of a drive or of a share in any spelling ("C:", "C:\",
// "C:\Windows\..", "\\server\share\"). FALSE when it cannot be expanded to a full path.
BOOL IsRootDirectory(const char* path);
// TRUE when both paths name the same file or directory (same volume serial number and file
// index); FALSE when either cannot be opened.
BOOL IsSameFileObject(const char* first, const char* second);
// TRUE when both paths are the same text, case and a trailing backslash aside (each cut to
// PATH_CHARS - 1 characters first). Touches no file.
BOOL IsSamePathText(const char* first, const char* second);
char* FindFileName(char* path);
const char* FindFileName(const char* path);
// After the last dot of the file-name part, or null.
char* FindExtension(char* path);
const char* FindExtension(const char* path);
// Cuts the file-name part at its first dot and appends "." and extension. size in characters.
char* ReplaceExtension(char* path, int size, const char* extension);
char* RemoveTrailingBackslash(char* path);
// The buffer must have room for one more character; size in characters.
char* AddTrailingBackslash(char* path, int size);
// Joins directory and name with one backslash into buffer (size in characters); the result
// is cut to fit. Returns buffer.
char* JoinPath(char* buffer, int size, const char* directory, const char* name);
// Like JoinPath, but refuses (FALSE, empty buffer) a result that would not fit: a cut path
// could name another file.
BOOL JoinPathChecked(char* buffer, int size, const char* directory, const char* name);
char* SkipSpaces(char* text);
char* FindTrailingSpaces(char* text);
char* TrimSpaces(char* text);
char* RemoveSpaces(char* text);
BOOL IsSpaceChar(char c);

void BeginWaitCursor();
void EndWaitCursor();
void BeepWarning();
void BeepError();
void BeepDefault();
