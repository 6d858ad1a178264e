// Removing the shortcuts that an installation made: any shell link whose target lies in the
// installation directory, in the program group and in the extra places, and the folders that
// are left empty. A link is judged by its target (read through IShellLink), never by its name.
#pragma once

#include <windows.h>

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
