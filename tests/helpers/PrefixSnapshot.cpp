/*
 * Records the Wine prefix as a sorted map of named entries and compares two such maps. AddKey
 * walks registry keys depth first, storing each key as an empty "REG" entry and each value as its
 * type and hex bytes. AddTree does the same for the folders and files of drive C.
 * TakePrefixSnapshot runs both over fixed roots, and DiffSnapshots walks two snapshots in step to
 * list what appeared, went or changed.
 */
#include "PrefixSnapshot.h"

#include <windows.h>

#include <cstdio>

namespace {

// Wine's user32 keeps the system parameters it read during this session in a volatile key of
// its own, made at the first message box any program shows: Wine's state, no program's.
const char kWineSessionParameters[] = "Software\\Wine\\Temporary System Parameters";

void AddKey(PrefixSnapshot* snapshot, HKEY root, const std::string& label, const std::string& path,
            REGSAM view) {
    // Skipping this key keeps a message box shown during a test from turning up as an added key in
    // the diff.
    if (root == HKEY_CURRENT_USER && lstrcmpiA(path.c_str(), kWineSessionParameters) == 0)
        return;
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return;
    (*snapshot)["REG " + label + "\\" + path] = "";
    // Holds any value or subkey name, and is reused by the subkey loop below.
    char name[16384];
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof(name);
        DWORD type = 0;
        DWORD dataSize = (DWORD)data.size();
        LONG status =
            RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &dataSize);
        // A value larger than the buffer is read again at its reported size, and the buffer keeps
        // that larger size for later values.
        if (status == ERROR_MORE_DATA) {
            data.resize(dataSize + 1);
            nameSize = sizeof(name);
            dataSize = (DWORD)data.size();
            status =
                RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &dataSize);
        }
        if (status != ERROR_SUCCESS)
            break;
        // Content is the type number, a colon and the bytes in hex: a REG_DWORD (type 4) holding 5
        // gives "4:05000000".
        std::string content = std::to_string(type) + ":";
        char hex[3];
        for (DWORD i = 0; i < dataSize; ++i) {
            snprintf(hex, sizeof(hex), "%02x", data[i]);
            content += hex;
        }
        (*snapshot)["VAL " + label + "\\" + path + " | " + name] = content;
    }
    // Subkey names are gathered and the key is closed before recursing, so open handles do not
    // pile up along a deep tree.
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& child : children)
        AddKey(snapshot, root, label, path.empty() ? child : path + "\\" + child, view);
}

void AddTree(PrefixSnapshot* snapshot, const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> folders;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*snapshot)["DIR " + path] = "";
            // A link to another place of the file system is not followed.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                folders.push_back(path);
        } else {
            // The write time is the raw FILETIME count, so a rewrite that moves it shows as a
            // change even when the size stays the same.
            ULONGLONG size = ((ULONGLONG)found.nFileSizeHigh << 32) | found.nFileSizeLow;
            ULONGLONG time = ((ULONGLONG)found.ftLastWriteTime.dwHighDateTime << 32) |
                             found.ftLastWriteTime.dwLowDateTime;
            (*snapshot)["FILE " + path] = std::to_string(size) + " " + std::to_string(time);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Folders are walked only after the search handle is closed, as for registry subkeys.
    for (const std::string& folder : folders)
        AddTree(snapshot, folder);
}

} // namespace

PrefixSnapshot TakePrefixSnapshot() {
    PrefixSnapshot snapshot;
    AddKey(&snapshot, HKEY_LOCAL_MACHINE, "HKLM32", "Software", KEY_WOW64_32KEY);
    AddKey(&snapshot, HKEY_LOCAL_MACHINE, "HKLM64", "Software", KEY_WOW64_64KEY);
    AddKey(&snapshot, HKEY_CURRENT_USER, "HKCU", "Software", 0);
    // The empty path takes the whole root.
    AddKey(&snapshot, HKEY_CLASSES_ROOT, "HKCR", "", 0);
    // AddTree searches "C:\\*", so entries are named as "C:\\" followed by their path.
    AddTree(&snapshot, "C:");
    return snapshot;
}

std::vector<std::string> DiffSnapshots(const PrefixSnapshot& before, const PrefixSnapshot& after) {
    std::vector<std::string> changes;
    auto a = before.begin();
    auto b = after.begin();
    while (a != before.end() || b != after.end()) {
        // Both maps are sorted by name, so a name smaller than the other side's current one exists
        // only on its own side: before {A, B} and after {B, C} give "- A", then "~ B" if B's
        // content differs, then "+ C".
        if (b == after.end() || (a != before.end() && a->first < b->first)) {
            changes.push_back("- " + a->first);
            ++a;
        } else if (a == before.end() || b->first < a->first) {
            changes.push_back("+ " + b->first);
            ++b;
        } else {
            if (a->second != b->second)
                changes.push_back("~ " + a->first);
            ++a;
            ++b;
        }
    }
    return changes;
}
