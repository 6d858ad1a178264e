/*
 * Helpers for tests that run the uninstaller as its own process: they read and restore the Session
 * Manager's PendingFileRenameOperations value, and they watch the uninstaller's files come and go.
 * ReadPendingRenames and WritePendingRenames pass the raw REG_MULTI_SZ bytes through unchanged. A
 * test can therefore save the value, let the uninstaller add to it, check it with
 * IsPendingDeletion, and write the saved bytes back. ListUninstallerCopies takes a snapshot of the
 * KLU*.tmp names in the temporary folder. RemoveNewUninstallerCopies later compares against that
 * snapshot and deletes only the copies that appeared since.
 */
#include "UninstallFixtures.h"

#include "TestFiles.h"

#include <vector>

namespace {

const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";

} // namespace

std::string ReadPendingRenames() {
    HKEY key;
    // A key that cannot be opened gives the same empty result as a missing or zero-length value,
    // so callers cannot tell these cases apart.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    DWORD size = 0;
    DWORD type = 0;
    std::string bytes;
    // The first query passes no buffer and only learns the size; the value is read only when it
    // exists and holds at least one byte.
    if (RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size > 0) {
        bytes.resize(size);
        if (RegQueryValueExA(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]),
                             &size) != ERROR_SUCCESS)
            bytes.clear();
        // The second query sets size to the number of bytes it actually returned, and resizing to
        // it drops any slack left from the first estimate.
        bytes.resize(size);
    }
    RegCloseKey(key);
    return bytes;
}

void WritePendingRenames(const std::string& bytes) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // An empty text removes the value rather than writing a zero-length REG_MULTI_SZ, so restoring
    // what ReadPendingRenames returned for a missing value leaves it missing.
    if (bytes.empty())
        RegDeleteValueA(key, kPendingValue);
    else
        RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(bytes.data()), (DWORD)bytes.size());
    RegCloseKey(key);
}

bool IsPendingDeletion(const std::string& pendingBytes, const std::string& path) {
    // Pairs of source and target; an empty target means deletion.
    std::vector<std::string> names;
    size_t start = 0;
    // Splits the list at each null, keeping the empty strings between adjacent nulls, because an
    // empty target is what marks a deletion. Example: "S\0\0\0" gives S, "" and "", so the pair
    // (S, "") is a deletion. A trailing piece with no null is kept whole.
    while (start < pendingBytes.size()) {
        size_t end = pendingBytes.find('\0', start);
        if (end == std::string::npos)
            end = pendingBytes.size();
        names.push_back(pendingBytes.substr(start, end - start));
        start = end + 1;
    }
    // Stepping by two walks source and target pairs; an odd name left at the end has no target and
    // is never looked at.
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
        std::string source = names[i];
        if (source.compare(0, 4, "\\??\\") == 0)
            source = source.substr(4);
        if (lstrcmpiA(source.c_str(), path.c_str()) == 0 && names[i + 1].empty())
            return true;
    }
    return false;
}

bool WaitForSelfRemoval(const std::string& installDir, DWORD timeoutMs) {
    std::string program = installDir + "\\UNINSTKL.EXE";
    // The result is WaitUntil's result: false when UNINSTKL.EXE is still in installDir after
    // timeoutMs.
    return WaitUntil([&] { return !PathExists(program); }, timeoutMs);
}

std::string ListUninstallerCopies() {
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((TempFolder() + "\\KLU*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Every name is followed by "\n", including the last. An empty result means no copy was
        // found.
        names += std::string(found.cFileName) + "\n";
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string RemoveNewUninstallerCopies(const std::string& before) {
    std::string removed;
    std::string now = ListUninstallerCopies();
    size_t start = 0;
    // The text from ListUninstallerCopies ends each name with "\n", so find always succeeds here
    // and the loop ends when start passes the last newline.
    while (start < now.size()) {
        size_t end = now.find('\n', start);
        std::string name = now.substr(start, end - start);
        start = end + 1;
        // Searching for name plus "\n" makes a match end where a listed name ends, so a name that
        // is only the start of one in before is still treated as new.
        if (before.find(name + "\n") != std::string::npos)
            continue;
        std::string path = TempFolder() + "\\" + name;
        // The copy may still be ending.
        WaitUntil([&] { return DeleteFileA(path.c_str()) || !PathExists(path); }, 20000);
        // The path is recorded even if the 20-second wait ran out without the file going.
        removed += path + "\n";
    }
    return removed;
}
