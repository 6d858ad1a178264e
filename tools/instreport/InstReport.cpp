// INSTREPORT: prints, readably, what a KLOVA installation left on this machine: the installed
// files, the values under the product key, the uninstall entry, the file associations and
// every shortcut that points into the installation directory. Run it in the prefix (or on the
// machine) where SETUP.EXE ran; it only reads.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The product key under HKEY_LOCAL_MACHINE: its IPath2/IPath, UseAssoc, AssocExts and UseAssocPDF
// values and its Groups subkey drive every section of the report.
const char ProductKey[] = "SOFTWARE\\KLOVA";
const char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Klovaw32";
// Buffer size for string values and link arguments. A longer string value makes the registry query
// fail, and that value is then treated as absent.
constexpr int TEXT_CHARS = 1024;

// Returns empty for a missing key or value, a non-string type or a failed query, so callers cannot
// tell an empty value from an absent one. A null name reads the key's default value.
std::string ReadString(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::string();
    char text[TEXT_CHARS] = "";
    // One byte is held back so a terminator can always be written, even when the stored data has
    // none.
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::string();
    // Terminates just after the bytes returned, clamped to the buffer.
    text[size < sizeof(text) ? size : sizeof(text) - 1] = '\0';
    return text;
}

// Prints the values of a key, then each subkey recursively. The indent is 2 + 2 × depth spaces: 2
// at the top level and 4 one level down.
void PrintKey(HKEY root, const std::string& path, int depth) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        // Only a missing top-level key is reported; a subkey that cannot be opened is skipped
        // silently.
        if (depth == 0)
            printf("  (missing)\n");
        return;
    }
    std::string indent(2 + depth * 2, ' ');
    // Enumeration stops at the first failure, either the end of the list or a value too large for
    // these buffers.
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = ARRAYSIZE(name);
        BYTE data[TEXT_CHARS];
        DWORD dataSize = sizeof(data) - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        data[dataSize < sizeof(data) ? dataSize : sizeof(data) - 1] = '\0';
        const char* shown = name[0] ? name : "(default)";
        // A value is shown as a dword only when it is exactly four bytes; every other type shows
        // its type number and size.
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            printf("%s%s = \"%s\"\n", indent.c_str(), shown, reinterpret_cast<char*>(data));
        else if (type == REG_DWORD && dataSize == sizeof(DWORD))
            printf("%s%s = dword %lu\n", indent.c_str(), shown,
                   static_cast<unsigned long>(*reinterpret_cast<DWORD*>(data)));
        else
            printf("%s%s = (type %lu, %lu bytes)\n", indent.c_str(), shown,
                   static_cast<unsigned long>(type), static_cast<unsigned long>(dataSize));
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = ARRAYSIZE(name);
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        printf("%s%s\\\n", indent.c_str(), name);
        // Each subkey is reopened from the root by its full path, while this key's handle stays
        // open until its subkeys are done.
        PrintKey(root, path + "\\" + name, depth + 1);
    }
    RegCloseKey(key);
}

// Recurses into directories. The prefix builds each file's path relative to the installation
// directory, and the count includes files only.
void PrintFiles(const std::string& directory, const std::string& prefix, int* count) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            PrintFiles(directory + "\\" + name, prefix + name + "\\", count);
            continue;
        }
        printf("  %-28s %10lu bytes\n", (prefix + name).c_str(),
               static_cast<unsigned long>(found.nFileSizeLow));
        ++*count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// For example, "doc; .txt,,rtf" gives doc, txt and rtf: any run of separators yields no empty
// entries.
std::vector<std::string> SplitExtensions(const std::string& list) {
    std::vector<std::string> result;
    std::string current;
    // The appended comma flushes the last token.
    for (char c : list + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '.') {
            if (!current.empty())
                result.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return result;
}

void PrintAssociation(const std::string& extension) {
    std::string dotted = "." + extension;
    // The default value of ".ext" under HKEY_CLASSES_ROOT names the ProgID; the open command and
    // its DDE string are default values under that ProgID.
    std::string progId = ReadString(HKEY_CLASSES_ROOT, dotted.c_str(), nullptr);
    printf("  %-8s -> %s\n", dotted.c_str(), progId.empty() ? "(not associated)" : progId.c_str());
    if (progId.empty())
        return;
    std::string open = progId + "\\shell\\open";
    std::string command = ReadString(HKEY_CLASSES_ROOT, (open + "\\command").c_str(), nullptr);
    printf("             open: %s\n", command.c_str());
    std::string dde = ReadString(HKEY_CLASSES_ROOT, (open + "\\ddeexec").c_str(), nullptr);
    if (!dde.empty())
        printf("             DDE:  %s\n", dde.c_str());
}

// An empty start never matches, so links are never shown for an empty target.
bool StartsWithNoCase(const std::string& text, const std::string& start) {
    return !start.empty() && text.size() >= start.size() &&
           _strnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// One shell link object is reused for every file: each Load replaces its content. With all set, it
// recurses and prints every link; otherwise it lists only this folder and only links whose path
// starts with the target.
void PrintLinks(IShellLinkA* link, IPersistFile* file, const std::string& folder,
                const std::string& target, bool all, int* count) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        std::string path = folder + "\\" + name;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (all)
                PrintLinks(link, file, path, target, all, count);
            continue;
        }
        // Links are recognized by a case-insensitive ".lnk" suffix; names shorter than four
        // characters are skipped.
        if (name.size() < 4 || _stricmp(name.c_str() + name.size() - 4, ".lnk") != 0)
            continue;
        wchar_t widePath[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, ARRAYSIZE(widePath));
        // Keeps the wide path terminated even when the conversion did not fit the buffer.
        widePath[MAX_PATH - 1] = L'\0';
        if (FAILED(file->Load(widePath, STGM_READ)))
            continue;
        char linkTarget[MAX_PATH] = "";
        char arguments[TEXT_CHARS] = "";
        // SLGP_RAWPATH returns the path as stored, without expanding environment variables, and
        // that raw form is what the prefix test compares.
        link->GetPath(linkTarget, ARRAYSIZE(linkTarget), nullptr, SLGP_RAWPATH);
        link->GetArguments(arguments, ARRAYSIZE(arguments));
        if (!all && !StartsWithNoCase(linkTarget, target))
            continue;
        printf("  %s\n      -> %s%s%s\n", path.c_str(), linkTarget, arguments[0] ? " " : "",
               arguments);
        ++*count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    // FALSE means the folder is not created when it does not exist; a failure yields an empty
    // path, and callers skip it.
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE))
        return std::string();
    return path;
}

} // namespace

int main() {
    // IPath2 is preferred, with IPath as the fallback.
    std::string target = ReadString(HKEY_LOCAL_MACHINE, ProductKey, "IPath2");
    if (target.empty())
        target = ReadString(HKEY_LOCAL_MACHINE, ProductKey, "IPath");
    if (target.empty()) {
        printf("No KLOVA installation recorded (HKEY_LOCAL_MACHINE\\%s has no IPath).\n",
               ProductKey);
        return 1;
    }
    // Trailing backslashes are removed but a drive root is kept: "C:\APP\" becomes "C:\APP", while
    // "C:\" stays as it is.
    while (target.size() > 3 && target.back() == '\\')
        target.pop_back();

    printf("Installed files in %s:\n", target.c_str());
    int files = 0;
    PrintFiles(target, "", &files);
    printf("  (%d files)\n\n", files);

    printf("HKEY_LOCAL_MACHINE\\%s:\n", ProductKey);
    PrintKey(HKEY_LOCAL_MACHINE, ProductKey, 0);
    printf("\nUninstall entry HKEY_LOCAL_MACHINE\\%s:\n", UninstallKey);
    PrintKey(HKEY_LOCAL_MACHINE, UninstallKey, 0);

    printf("\nFile associations:\n");
    std::vector<std::string> extensions;
    // Only a case-insensitive "Yes" counts; an absent value reads as empty and adds no extensions.
    if (_stricmp(ReadString(HKEY_LOCAL_MACHINE, ProductKey, "UseAssoc").c_str(), "Yes") == 0)
        extensions = SplitExtensions(ReadString(HKEY_LOCAL_MACHINE, ProductKey, "AssocExts"));
    // PDF is added on its own, so it appears twice if AssocExts also lists it.
    if (_stricmp(ReadString(HKEY_LOCAL_MACHINE, ProductKey, "UseAssocPDF").c_str(), "Yes") == 0)
        extensions.push_back("PDF");
    if (extensions.empty())
        printf("  (none chosen)\n");
    for (const std::string& extension : extensions)
        PrintAssociation(extension);

    printf("\nShortcuts:\n");
    int links = 0;
    // COM must be initialized before the shell link object is created; its IPersistFile interface
    // is what loads the .lnk files.
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // The default value of the Groups subkey names a program group folder. It is looked for in
        // both the common and the per-user Programs folders, and every link in it is listed,
        // recursively.
        std::string group = ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KLOVA\\Groups", nullptr);
        for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
            std::string folder = SpecialFolder(csidl);
            if (!group.empty() && !folder.empty())
                PrintLinks(link, file, folder + "\\" + group, target, true, &links);
        }
        std::string quickLaunch = SpecialFolder(CSIDL_APPDATA);
        // Stays empty when AppData is unknown, so this place is skipped below.
        if (!quickLaunch.empty())
            quickLaunch += "\\Microsoft\\Internet Explorer\\Quick Launch";
        // These places are scanned only at their top level, and only links pointing into the
        // installation directory are listed.
        std::string places[] = {SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
                                SpecialFolder(CSIDL_DESKTOPDIRECTORY),
                                SpecialFolder(CSIDL_COMMON_STARTMENU),
                                SpecialFolder(CSIDL_STARTMENU),
                                SpecialFolder(CSIDL_COMMON_PROGRAMS),
                                SpecialFolder(CSIDL_PROGRAMS),
                                quickLaunch};
        for (const std::string& place : places) {
            if (!place.empty())
                PrintLinks(link, file, place, target, false, &links);
        }
    }
    // Released in reverse order of acquisition, and before COM is uninitialized.
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    printf("  (%d shortcuts)\n", links);
    return 0;
}
