/*
 * Maps a drive letter of the Wine prefix onto a directory, so setup sees it as a drive of the
 * given type, with a label taken from the directory's .windows-label file. It also removes such a
 * mapping. Requests go to Wine's mount manager with the directory's Unix path. IsDiskPrompt and
 * InsertPromptedDisk answer the setup's disk prompt by mapping drive A to the disk of a set that
 * was asked for.
 */
#include "RemovableDrive.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "MediumFixtures.h"
#include "TestFiles.h"

namespace {

const char kDiskPrompt[] = "Insert disk number ";

// Wine's own extension of the mount manager's interface.
constexpr DWORD MOUNTMGR_DEFINE_UNIX_DRIVE =
    CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// The fixed header of the request; the Unix path follows it, and mountPointOffset gives its byte
// offset from the start of the request.
struct UnixDriveRequest {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

bool SendDriveRequest(char letter, UINT driveType, const char* unixPath) {
    // The header plus the path with its terminator. The vector starts zero-filled, so fields not
    // set below stay zero.
    std::vector<BYTE> request(sizeof(UnixDriveRequest) + (unixPath ? strlen(unixPath) + 1 : 0));
    UnixDriveRequest* drive = reinterpret_cast<UnixDriveRequest*>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    drive->type = driveType;
    // Folds an upper-case letter to lower case, so 'A' becomes 'a'.
    drive->letter = static_cast<WCHAR>(letter | 0x20);
    if (unixPath) {
        // The path is placed right after the header.
        drive->mountPointOffset = sizeof(UnixDriveRequest);
        memcpy(request.data() + sizeof(UnixDriveRequest), unixPath, strlen(unixPath) + 1);
    }
    HANDLE manager =
        CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(manager, MOUNTMGR_DEFINE_UNIX_DRIVE, request.data(),
                              static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return ok != FALSE;
}

std::string UnixPathOf(const std::string& windowsPath) {
    typedef char*(CDECL * UnixNameFn)(LPCWSTR);
    // Looked up at run time, so the program still loads where kernel32 has no such export; any
    // failure gives "".
    UnixNameFn unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return "";
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH))
        return "";
    char* name = unixName(wide);
    if (!name)
        return "";
    std::string result = name;
    // The returned name was allocated on the process heap and is freed here after copying.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

} // namespace

bool DefineTestDrive(char letter, UINT driveType, const std::string& directory, const char* label) {
    std::string labelFile = directory + "\\.windows-label";
    if (label) {
        // Writes the label with a line end; a null label deletes the file instead.
        if (!WriteWholeFile(labelFile, std::string(label) + "\n"))
            return false;
    } else {
        DeleteFileA(labelFile.c_str());
    }
    std::string unixPath = UnixPathOf(directory);
    if (unixPath.empty())
        return false;
    // A drive already there is replaced only after it was taken away.
    SendDriveRequest(letter, DRIVE_NO_ROOT_DIR, nullptr);
    // Only this request decides the result, so a letter that had no drive before does not make the
    // call fail.
    return SendDriveRequest(letter, driveType, unixPath.c_str());
}

bool RemoveTestDrive(char letter) {
    return SendDriveRequest(letter, DRIVE_NO_ROOT_DIR, nullptr);
}

bool IsDiskPrompt(const std::string& text) {
    // ARRAYSIZE counts the terminator, so subtracting one compares only the prompt's characters;
    // shorter text compares unequal.
    return text.compare(0, ARRAYSIZE(kDiskPrompt) - 1, kDiskPrompt) == 0;
}

int InsertPromptedDisk(const std::string& text, const std::string& diskSet) {
    // The rest of the prompt after the prefix names the folder, so "Insert disk number 2" maps
    // DISK2 of diskSet. The result is IDOK or IDCANCEL, as a message box would answer.
    std::string disk = diskSet + "\\DISK" + text.substr(ARRAYSIZE(kDiskPrompt) - 1);
    return DefineTestDrive('A', DRIVE_REMOVABLE, disk, ReadLabel(disk).c_str()) ? IDOK : IDCANCEL;
}
