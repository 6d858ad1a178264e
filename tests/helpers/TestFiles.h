// Small fixtures for tests: a scratch directory, whole-file reads and writes, registry
// clean-up, and running a program of bin/ as its own process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A fresh directory below the prefix's temporary folder, removed with its content when the
// object goes. Path() has no trailing backslash.
class ScratchDir {
  public:
    explicit ScratchDir(const char* tag = "t");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    // Path() + "\\" + name
    std::string Join(const std::string& name) const;

  private:
    std::string path_;
};

bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string* bytes);
// Removes a file or a directory with everything in it (read-only attributes cleared).
void RemoveTree(const std::string& path);
bool PathExists(const std::string& path);
// True when path is a file, not a directory.
bool IsFile(const std::string& path);
// Gives the file at path the last-write time; false when it cannot be opened or set.
bool SetWriteTime(const std::string& path, const FILETIME& time);
// Waits until predicate holds (polling), up to timeoutMs.
bool WaitUntil(const std::function<bool()>& predicate, DWORD timeoutMs = 20000);

// Deletes a registry key with all its subkeys (no error when missing).
void DeleteRegTree(HKEY root, const std::string& subKey, REGSAM view = 0);

// The Windows, system and temporary folders as Windows reports them, without a trailing
// backslash; "" when the query fails.
std::string WindowsFolder();
std::string SystemFolder();
std::string TempFolder();
// The short (8.3) form of an existing path, or "" when there is none.
std::string ShortPathOf(const std::string& path);
// A path of about 300 characters below dir; *cut is the directory that its first MAX_PATH - 1
// characters name (without a trailing blank or backslash), made with its parents.
std::string LongPathBelow(const std::string& dir, std::string* cut);

// Directory of the running test program (bin/), with a trailing backslash.
std::string BinDirectory();

// text in double quotes, as one argument of a command line.
std::string Quote(const std::string& text);
// The shell folder csidl (CSIDL_DESKTOPDIRECTORY, ...) as the shell reports it, or "".
std::string SpecialFolder(int csidl);

struct ProcessResult {
    bool started = false;
    bool finished = false; // false: killed after the time-out
    DWORD exitCode = 0;
};

// Starts commandLine (a full command line; the program is looked up as CreateProcess does) and
// waits up to timeoutMs. onStarted, if given, runs while the process runs (for example a
// BoxAnswerer on its id). The environment and working directory are this process's.
ProcessResult RunProgram(const std::string& commandLine, DWORD timeoutMs = 60000,
                         void (*onStarted)(DWORD processId, void* context) = nullptr,
                         void* context = nullptr);

// Starts commandLine without waiting; returns the process information (close both handles).
bool StartProgram(const std::string& commandLine, PROCESS_INFORMATION* info);
// Waits up to timeoutMs for the process of info to end, handling this thread's messages
// meanwhile and once more after the end (a program that brings its window to the front sends
// messages to the window that loses it), and kills it after the time-out; closes both handles.
// Returns its exit code, or STILL_ACTIVE when it was killed.
DWORD WaitForExitPumping(PROCESS_INFORMATION* info, DWORD timeoutMs);
