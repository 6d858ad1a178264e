/*
 * File, registry and process helpers shared by the tests, built directly on Win32 calls.
 * ScratchDir and LongPathBelow make directories, while RemoveTree and DeleteRegTree delete whole
 * trees depth first. StartProgram underlies RunProgram, which waits with a time-out, and
 * WaitForExitPumping, which keeps this thread's messages flowing while it waits. The folder
 * queries return "" on failure rather than a partial path.
 */
#include "TestFiles.h"

#include <shlobj.h>

#include <cstdio>

ScratchDir::ScratchDir(const char* tag) {
    char temp[MAX_PATH];
    // GetTempPathA's result ends in a backslash, so the name is appended directly, e.g.
    // ...\Temp\klova-t-1234-1 for tag "t", process 1234 and the first object.
    GetTempPathA(ARRAYSIZE(temp), temp);
    // Shared by every ScratchDir of the process; InterlockedIncrement gives each object its own
    // number even across threads.
    static LONG counter;
    char name[MAX_PATH];
    snprintf(name, sizeof(name), "%sklova-%s-%lu-%ld", temp, tag, GetCurrentProcessId(),
             InterlockedIncrement(&counter));
    path_ = name;
    // A directory left by an earlier process with the same id is cleared first.
    RemoveTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchDir::~ScratchDir() {
    RemoveTree(path_);
}

std::string ScratchDir::Join(const std::string& name) const {
    return path_ + "\\" + name;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an existing file; no sharing is granted while writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    // Write sharing lets it read a file another process still holds open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buffer[65536];
    DWORD got = 0;
    // The loop ends at end of file, when ReadFile reports 0 bytes, or when a read fails.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes->append(buffer, got);
    CloseHandle(file);
    return true;
}

bool WaitUntil(const std::function<bool()>& predicate, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    // The predicate is tested before the time, so it runs at least once even with timeoutMs 0.
    while (!predicate()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LongPathBelow(const std::string& dir, std::string* cut) {
    std::string path = dir;
    // Segments of 24 characters are added until the path reaches 300, e.g. a 40-character dir gets
    // 11 of them, 304 characters in all.
    while (path.size() < 300)
        path += "\\Klova Plotter Simulator";
    *cut = path.substr(0, MAX_PATH - 1);
    while (!cut->empty() && (cut->back() == ' ' || cut->back() == '\\'))
        cut->pop_back();
    // dir itself must exist; each parent below it is made in turn at the backslashes after it,
    // then the cut itself.
    for (size_t at = cut->find('\\', dir.size() + 1); at != std::string::npos;
         at = cut->find('\\', at + 1))
        CreateDirectoryA(cut->substr(0, at).c_str(), nullptr);
    CreateDirectoryA(cut->c_str(), nullptr);
    return path;
}

void RemoveTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // The read-only bit is cleared first, since DeleteFileA and RemoveDirectoryA refuse read-only
    // entries.
    SetFileAttributesA(path.c_str(),
                       FILE_ATTRIBUTE_NORMAL | (attributes & FILE_ATTRIBUTE_DIRECTORY));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..")
                RemoveTree(path + "\\" + name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Children go first because RemoveDirectoryA only removes an empty directory.
    RemoveDirectoryA(path.c_str());
}

void DeleteRegTree(HKEY root, const std::string& subKey, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    char name[1024];
    DWORD index = 0; // subkeys that could not be deleted are passed over
    for (;;) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // The index advances only past a subkey that still exists; a deleted one lets the next
        // take its place, e.g. with A, B, C and A gone, B is now index 0.
        DeleteRegTree(key, name, view);
        HKEY still;
        if (RegOpenKeyExA(key, name, 0, KEY_READ | view, &still) == ERROR_SUCCESS) {
            RegCloseKey(still);
            ++index;
        }
    }
    RegCloseKey(key);
    // RegDeleteKeyExA is looked up at run time and used only when a view is asked for; otherwise
    // RegDeleteKeyA deletes in the default view.
    typedef LONG(WINAPI * RegDeleteKeyExAFn)(HKEY, LPCSTR, REGSAM, DWORD);
    RegDeleteKeyExAFn deleteEx = reinterpret_cast<RegDeleteKeyExAFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
    if (view && deleteEx)
        deleteEx(root, subKey.c_str(), view, 0);
    else
        RegDeleteKeyA(root, subKey.c_str());
}

std::string BinDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, ARRAYSIZE(path));
    std::string directory(path, length);
    // Keeps everything up to and including the last backslash; with none, npos + 1 wraps to 0 and
    // the result is "".
    return directory.substr(0, directory.find_last_of('\\') + 1);
}

bool StartProgram(const std::string& commandLine, PROCESS_INFORMATION* info) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
    std::string line = commandLine;
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          info) != 0;
}

static void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

DWORD WaitForExitPumping(PROCESS_INFORMATION* info, DWORD timeoutMs) {
    WaitUntil(
        [&] {
            PumpMessages();
            // Each poll, every 10 ms from WaitUntil, first dispatches every queued message of this
            // thread.
            return WaitForSingleObject(info->hProcess, 0) == WAIT_OBJECT_0;
        },
        timeoutMs);
    // What the program posted just before it ended is handled too.
    PumpMessages();
    DWORD exitCode = STILL_ACTIVE;
    // The code is read before any kill, so a process still running after the time-out reports
    // STILL_ACTIVE, not the 255 it is killed with.
    GetExitCodeProcess(info->hProcess, &exitCode);
    if (exitCode == STILL_ACTIVE)
        TerminateProcess(info->hProcess, 255);
    WaitForSingleObject(info->hProcess, 5000);
    CloseHandle(info->hThread);
    CloseHandle(info->hProcess);
    return exitCode;
}

ProcessResult RunProgram(const std::string& commandLine, DWORD timeoutMs,
                         void (*onStarted)(DWORD processId, void* context), void* context) {
    ProcessResult result;
    PROCESS_INFORMATION info = {};
    if (!StartProgram(commandLine, &info))
        return result;
    result.started = true;
    if (onStarted)
        onStarted(info.dwProcessId, context);
    // On a time-out finished stays false and exitCode keeps its 0.
    if (WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        result.finished = true;
        GetExitCodeProcess(info.hProcess, &result.exitCode);
    } else {
        TerminateProcess(info.hProcess, 255);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return result;
}

std::string Quote(const std::string& text) {
    // The text is wrapped as it is.
    return "\"" + text + "\"";
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    // FALSE: a missing folder is not created.
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE))
        return std::string();
    return path;
}

bool SetWriteTime(const std::string& path, const FILETIME& time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Null creation and access times leave those two times unchanged.
    BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok != 0;
}

static std::string FolderFrom(UINT(WINAPI* query)(LPSTR, UINT)) {
    char path[MAX_PATH] = "";
    UINT length = query(path, ARRAYSIZE(path));
    // A result of 0 is a failure, and one of the buffer size or more is the size needed with
    // nothing copied; both give "".
    return length > 0 && length < ARRAYSIZE(path) ? path : "";
}

std::string WindowsFolder() {
    return FolderFrom(GetWindowsDirectoryA);
}

std::string SystemFolder() {
    return FolderFrom(GetSystemDirectoryA);
}

std::string TempFolder() {
    char path[MAX_PATH] = "";
    DWORD length = GetTempPathA(ARRAYSIZE(path), path);
    std::string temp = length > 0 && length < ARRAYSIZE(path) ? path : "";
    if (temp.size() > 3 && temp.back() == '\\')
        temp.pop_back();
    return temp;
}

std::string ShortPathOf(const std::string& path) {
    char shortPath[MAX_PATH] = "";
    DWORD length = GetShortPathNameA(path.c_str(), shortPath, ARRAYSIZE(shortPath));
    return length > 0 && length < ARRAYSIZE(shortPath) ? shortPath : "";
}
