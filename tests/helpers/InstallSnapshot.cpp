/*
 * Turns directory trees and registry keys into sorted text lines, so a test can compare the state
 * before and after a setup run. It also fingerprints single files to compare installed files with
 * the product. Files are described by attributes, last-write time, size and a byte hash, and
 * registry values by type and data. Under Wine it reaches the Unix side through
 * wine_get_unix_file_name and /bin tools, to plant or remove the links a test needs.
 */
#include "InstallSnapshot.h"

#include <gtest/gtest.h>

#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Used to match skip names without regard to case; the cast to unsigned char keeps bytes above
// 0x7F valid input for tolower.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Each byte is xored in and the hash is then multiplied, wrapping at 32 bits; empty input returns
// the start value.
unsigned ChecksumOf(const std::string& bytes) {
    unsigned hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string DescribeFile(const std::string& path, const WIN32_FIND_DATAA& found) {
    std::string bytes;
    // A file that cannot be read still gets a line, with checksum 0.
    bool read = ReadWholeFile(path, &bytes);
    char line[128];
    // The two halves of the FILETIME are joined into one 64-bit count, which is printed in hex.
    ULONGLONG time = (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                     found.ftLastWriteTime.dwLowDateTime;
    snprintf(line, sizeof(line), "%lx %llx %zu %08x", found.dwFileAttributes, time, bytes.size(),
             read ? ChecksumOf(bytes) : 0u);
    return line;
}

void ListDirectory(const std::string& root, const std::string& relative,
                   const std::set<std::string>& skip, std::vector<std::string>* lines) {
    // relative is empty only at the top level, so top-level paths have no leading backslash.
    std::string dir = relative.empty() ? root : root + "\\" + relative;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = relative.empty() ? name : relative + "\\" + name;
        char attributes[16];
        snprintf(attributes, sizeof(attributes), "%lx", found.dwFileAttributes);
        // A skipped entry is neither read nor descended into, so a skipped directory hides
        // everything below it.
        if (skip.count(Lower(path))) {
            lines->push_back(path + " (not read)");
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines->push_back(path + "\\ " + attributes);
            ListDirectory(root, path, skip, lines);
        } else {
            lines->push_back(path + " " + DescribeFile(root + "\\" + path, found));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void ListKey(HKEY key, const std::string& path, std::vector<std::string>* lines) {
    for (DWORD i = 0;; ++i) {
        char name[16384];
        // Both lengths are reset on each pass because RegEnumValueA overwrites them with the sizes
        // it wrote. The loop ends at the first failing index, whatever the error.
        DWORD nameLength = sizeof(name);
        BYTE data[8192];
        DWORD dataLength = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS)
            break;
        std::string text;
        // String values are kept as text. Every other type becomes hex, two digits per byte, so a
        // DWORD of 1 reads 01000000.
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text.assign(reinterpret_cast<const char*>(data), dataLength);
        } else {
            for (DWORD b = 0; b < dataLength; ++b) {
                char hex[4];
                snprintf(hex, sizeof(hex), "%02x", data[b]);
                text += hex;
            }
        }
        lines->push_back(path + "\\" + name + "=" + std::to_string(type) + ":" + text);
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY child;
        // A subkey that cannot be opened is skipped and gets no line.
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        lines->push_back(path + "\\" + name + "\\");
        ListKey(child, path + "\\" + name, lines);
        RegCloseKey(child);
    }
}

bool RunUnixTool(const std::string& commandLine, const std::string& path, bool present) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::string command = commandLine;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    // Waits at most 10 seconds; the result is not checked because the polling below decides
    // success.
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Wine does not wait for a Unix program; the directory entry tells when it is done.
    for (int i = 0; i < 500; ++i) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path.c_str(), &found);
        bool there = search != INVALID_HANDLE_VALUE;
        if (there)
            FindClose(search);
        if (there == present)
            return true;
        Sleep(10);
    }
    return false;
}

std::string UnixPathOf(const std::string& path) {
    // Looked up by name at run time; where kernel32 lacks the function, toUnix is null and the
    // result is empty.
    typedef char*(CDECL * UnixNameFunction)(const WCHAR*);
    UnixNameFunction toUnix = reinterpret_cast<UnixNameFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
        return std::string();
    char* unix = toUnix(wide);
    if (!unix)
        return std::string();
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// The last-write time in a fingerprint ("attributes time size checksum").
std::string FingerprintTime(const std::string& fingerprint) {
    // Returns the second space-separated field: for "0 1d9a 12 abcd" it gives "1d9a". Without a
    // space, the whole string comes back.
    size_t start = fingerprint.find(' ');
    return start == std::string::npos
               ? fingerprint
               : fingerprint.substr(start + 1, fingerprint.find(' ', start + 1) - start - 1);
}

} // namespace

std::vector<std::string> SnapshotDirectory(const std::string& dir,
                                           const std::set<std::string>& skip) {
    // skip is lowered once here, so that ListDirectory compares only against lowercase paths.
    std::set<std::string> lowered;
    for (const std::string& name : skip)
        lowered.insert(Lower(name));
    std::vector<std::string> lines;
    ListDirectory(dir, "", lowered, &lines);
    // Sorting makes the lines independent of the order in which FindNextFileA returns entries.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> SnapshotRegistry(HKEY root, const std::string& subKey, REGSAM view) {
    std::vector<std::string> lines;
    HKEY key;
    // view lets the caller add a registry-view flag such as KEY_WOW64_32KEY. A key that cannot be
    // opened yields no lines.
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return lines;
    ListKey(key, subKey, &lines);
    RegCloseKey(key);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string FileFingerprint(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::string();
    FindClose(search);
    // Zeroing the attributes lets a copy whose attributes differ, for example read-only, still
    // match the original.
    found.dwFileAttributes = 0; // a fingerprint is about content and time
    return DescribeFile(path, found);
}

int ExpectInstalledAsInProduct(const std::string& product, const std::string& target,
                               const std::string& context) {
    int compared = 0;
    // Each release row is compared at its installed name in both trees. A file that is missing
    // from both gives two empty fingerprints, which count as equal.
    for (const InstallFileEntry* row : ReleaseRows()) {
        std::string expected = FileFingerprint(product + "\\" + row->InstalledName);
        std::string found = FileFingerprint(target + "\\" + row->InstalledName);
        // Only the last-write time is compared for the main library, because stamping by the
        // medium builder changes its bytes.
        if (row->Flags & IFF_CHECK_MAIN_LIBRARY) {
            expected = FingerprintTime(expected);
            found = FingerprintTime(found);
        }
        EXPECT_EQ(found, expected) << row->InstalledName << " " << context;
        ++compared;
    }
    return compared;
}

bool LinkToFullDevice(const std::string& path) {
    std::string unixPath = UnixPathOf(path);
    // Fails without running ln when no Unix path can be found. Success means the link has become
    // visible through FindFirstFileA.
    return !unixPath.empty() &&
           RunUnixTool("/bin/ln -s /dev/full \"" + unixPath + "\"", path, true);
}

bool RemoveUnixLink(const std::string& path) {
    std::string unixPath = UnixPathOf(path);
    return !unixPath.empty() && RunUnixTool("/bin/rm -f \"" + unixPath + "\"", path, false);
}
