// An older release of the test product, and a previous installation of it as a user leaves it (a
// file of the user's, an edited PAPERS.INI), with the snapshot of everything a new installation
// over it may change.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

struct ReleaseMedia {
    std::string oldProduct;
    std::string oldMedium;
    std::string newProduct;
    std::string newMedium;
};

// Writes the older release of the test product into dir: its text files say "old" and every
// file of it is dated 2001 (the newer release is the test product as WriteTestProduct writes
// it). The media of both are on the shelf (ShelfReleases in MediaShelf.h).
bool WriteOldRelease(const std::string& dir);

// The per-user folder of the installed PAPERS.INI (application data\Klovaw32).
std::string UserCopyFolder();

// Installs the older release into dir with /S /Q, then adds MYPLOT.PLT and edits PAPERS.INI
// there. keepUserCopy: the per-user copy is edited too; otherwise it is removed, as for a
// user who never had one. False when the installation did not succeed.
bool InstallPreviousRelease(const ReleaseMedia& media, const std::string& dir, bool keepUserCopy);

struct InstallationSnapshot {
    std::vector<std::string> files;    // the installation directory
    std::vector<std::string> userCopy; // the per-user folder
    std::vector<std::string> registry; // product key, uninstall entry, component registrations
};

// skip: names in dir that are listed but not read.
InstallationSnapshot SnapshotInstallation(const std::string& dir,
                                          const std::set<std::string>& skip = {});
