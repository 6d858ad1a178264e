/*
 * Prepares the older release of the test product, installs it silently from its medium and changes
 * it as a user would. It then snapshots the installation directory, the per-user folder and the
 * product's registry keys, so a test can compare them before and after a new installation over it.
 */
#include "ProductNames.h"
#include "PreviousInstallation.h"

#include <shlobj.h>

#include "InstallSnapshot.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

const char kRegistrationKey[] = "SOFTWARE\\KlovaStandIns";

// Sets creation, last-access and last-write time to one value; opening with write-attributes
// access is enough for SetFileTime.
bool SetAllTimes(const std::string& path, const FILETIME& time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = SetFileTime(file, &time, &time, &time);
    CloseHandle(file);
    return ok != 0;
}

// Reads the whole file, then rewrites it with text added; false when the file is missing or either
// step fails.
bool AppendText(const std::string& path, const std::string& text) {
    std::string bytes;
    return ReadWholeFile(path, &bytes) && WriteWholeFile(path, bytes + text);
}

} // namespace

bool WriteOldRelease(const std::string& dir) {
    if (!WriteTestProduct(dir))
        return false;
    SYSTEMTIME system = {};
    system.wYear = 2001;
    system.wMonth = 2;
    system.wDay = 3;
    system.wHour = 12;
    FILETIME old = {};
    SystemTimeToFileTime(&system, &old);
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        // Each table ends at a row whose InstalledName is null.
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string path = dir + "\\" + row->InstalledName;
            // A file that also exists in the bin directory keeps the content WriteTestProduct
            // wrote; any other is overwritten with old text. Both kinds get the old time below.
            if (!PathExists(BinDirectory() + row->InstalledName) &&
                !WriteWholeFile(path, std::string("KLOVA old file ") + row->InstalledName + "\r\n"))
                return false;
            if (!SetAllTimes(path, old))
                return false;
        }
    }
    return true;
}

std::string UserCopyFolder() {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE);
    return std::string(path) + "\\Klovaw32";
}

bool InstallPreviousRelease(const ReleaseMedia& media, const std::string& dir, bool keepUserCopy) {
    SetupProcessResult run =
        RunSetupProcess(media.oldMedium + "\\SETUP.EXE", "/S /Q /G- /DT \"" + dir + "\"");
    // Any message box the setup showed counts as failure, even with exit code 0.
    if (run.exitCode != 0 || !run.boxes.empty())
        return false;
    std::string userCopy = UserCopyFolder() + "\\PAPERS.INI";
    if (keepUserCopy) {
        if (!AppendText(userCopy, "[Mine]\r\nPoster=600,900\r\n"))
            return false;
    } else {
        // Removes the whole folder, not only PAPERS.INI.
        RemoveTree(UserCopyFolder());
    }
    return WriteWholeFile(dir + "\\MYPLOT.PLT", "IN;SP1;PA0,0;PD1000,1000;") &&
           AppendText(dir + "\\PAPERS.INI", "[Mine]\r\nBanner=300,3000\r\n");
}

InstallationSnapshot SnapshotInstallation(const std::string& dir,
                                          const std::set<std::string>& skip) {
    InstallationSnapshot snapshot;
    snapshot.files = SnapshotDirectory(dir, skip);
    snapshot.userCopy = SnapshotDirectory(UserCopyFolder());
    // Registrations are read in the program's own view and again in the 64-bit view, and all parts
    // are joined into one list.
    for (const std::vector<std::string>& part :
         {SnapshotRegistry(HKEY_LOCAL_MACHINE, kProductKey),
          SnapshotRegistry(HKEY_LOCAL_MACHINE, kUninstallKey),
          SnapshotRegistry(HKEY_LOCAL_MACHINE, kRegistrationKey),
          SnapshotRegistry(HKEY_LOCAL_MACHINE, kRegistrationKey, KEY_WOW64_64KEY)})
        snapshot.registry.insert(snapshot.registry.end(), part.begin(), part.end());
    return snapshot;
}
