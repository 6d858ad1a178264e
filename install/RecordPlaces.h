// Where the entries of an installation record may point: the installation directory, the
// product's per-user folder, and the shell folders that hold its links.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

constexpr int LINK_FOLDERS_MAX = 8;

// Each folder in one spelling (GetFullLongPath), so that a path in that spelling is placed by
// its text alone.
struct RecordPlaces {
    char InstallDir[PATH_CHARS]; // the recorded installation directory
    BOOL ShellLoaded;            // the folders below are looked up (once, when first needed)
    char UserFolder[PATH_CHARS]; // application data\Klovaw32; "" when the shell has none
    char LinkFolders[LINK_FOLDERS_MAX][PATH_CHARS];
    BOOL GroupHolders[LINK_FOLDERS_MAX]; // the Programs folders, where program groups are made
    BOOL QuickLaunch[LINK_FOLDERS_MAX];  // a Quick Launch folder, which the setup may make
    int LinkFolderCount;
};

// Starts the places of an installation in installDir; an empty one when installDir is null,
// empty or too long.
void InitRecordPlaces(RecordPlaces* places, const char* installDir);

// TRUE for a full path ("X:\..." or "\\server\share\...") of fewer than PATH_CHARS characters
// without wildcards, device names, control characters, a colon after the drive, or an empty,
// "." or ".." component (nor one of dots and blanks only, which Windows reads the same way).
BOOL IsCleanRecordPath(const char* path);
// TRUE when path lies below folder by its text (without regard to case).
BOOL IsBelowRecordFolder(const char* path, const char* folder);

// The checks below compare texts: give them path in the places' spelling (GetFullLongPath).
// TRUE when path lies in the installation directory (or, withItself, is that directory).
BOOL IsInInstallDirectory(const RecordPlaces* places, const char* path, BOOL withItself);
// The same for the per-user folder.
BOOL IsInUserFolder(RecordPlaces* places, const char* path, BOOL withItself);
// TRUE when path lies below a folder of links. groupsOnly: where the setup makes folders for
// its links instead: below a Programs folder, or a Quick Launch folder and the folders above it
// up to (not with) the application-data folder.
BOOL IsInLinkFolder(RecordPlaces* places, const char* path, BOOL groupsOnly);
// TRUE for an extension as a file type's key takes it: 1 to 253 characters, none of them a
// dot, a separator, a blank, a control character or one that a file name cannot hold.
BOOL IsExtensionName(const char* name);
