// Removing the shortcuts that an installation made. An installation with a record names its
// links and their targets; for one made before the record, any shell link whose target lies in
// the installation directory, in the program group and in the extra places, is taken, with the
// folders they leave empty. A link is judged by its target (read through IShellLink), never by
// its name.
#pragma once

#include <windows.h>

#include "install/InstallRemovalRecord.h"

// Around a series of RemoveRecordedShortcut calls: one shell link object reads them all
// (making one per link costs more than reading it). FALSE when there is none; the calls then
// make their own.
BOOL BeginShortcutRemoval();
void EndShortcutRemoval();
// Deletes the link file linkPath when it is still a shell link whose target is target (any
// case, short or long names). Its folder stays: the record lists the folders the setup made.
// REMOVAL_DONE, REMOVAL_GONE, REMOVAL_CHANGED (kept: not a link, or it points elsewhere now),
// REMOVAL_AT_RESTART or REMOVAL_FAILED.
RemovalOutcome RemoveRecordedShortcut(const char* linkPath, const char* target);

// TRUE when the shell link file linkPath points at dir or at something below it.
BOOL IsLinkIntoDirectory(const char* linkPath, const char* dir);
// Deletes the links (*.lnk) directly in folder whose target lies in dir. Returns how many
// were deleted.
int DeleteLinksIntoDirectory(const char* folder, const char* dir);
// In the program group groupName (a relative folder name that stays below the Programs
// folder) of all users and of the current user: deletes the links into dir in the group and
// its Plotters subfolder, then removes those folders and the group's parents as far as they
// are empty, never the Programs folder itself.
void RemoveProgramGroupLinks(const char* groupName, const char* dir);
// Deletes the links into dir on the Desktop, in the Start Menu, in the Programs menu and in
// Quick Launch, of all users and of the current user, and removes the Quick Launch folders
// that are left empty (never the application-data folder itself).
void RemoveExtraLinks(const char* dir);
