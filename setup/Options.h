// Option defaults that are computed, and the choices kept in the registry between runs.
#pragma once

#include <windows.h>

#include "install/InstallPath.h"
#include "setup/SetupState.h"
#include "shell/Shortcuts.h"

constexpr int KLOVA_EXTENSION_EXTRA = 7; // room AddKlovaExtension needs for ", KLOVA"

// TargetDirOverride, else the registry's ProgramFilesDir (or, without one, the shell's Program
// Files folder) with "Klova32" appended, else DefaultTargetDir. size in characters; returns
// buffer.
char* GetDefaultTargetDir(HWND owner, char* buffer, int size);
// LINK_DESKTOP, LINK_STARTMENU, LINK_PROGRAMS, LINK_QUICKLAUNCH and LINK_PER_USER as saved
// by the last run; 0 when the product key cannot be opened.
LinkFlags LoadLinkFlags();
// Writes the five Link values under key (the open product key); with a null key nothing is
// written.
void SaveLinkFlags(HKEY key, LinkFlags flags);
// Appends ", KLOVA" to list unless it already names that extension. size is the buffer's
// capacity in characters; a list without room for the addition is left as it is. Returns
// list.
char* AddKlovaExtension(char* list, int size);
