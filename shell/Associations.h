// File associations of the main program, and the backup of the ones they replace.
//
// The backup is what the uninstaller restores. Per extension E, as written in the list,
// below the product key path ("SOFTWARE\KLOVA"):
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\KLOVA\OldExts\E, value "Progid": the default value of
//     HKEY_CLASSES_ROOT\.E, the machine-wide ProgID that an installation replaced.
//     Written whenever .E holds something other than the product's own ProgID
//     ("KLOVA_" and E, any case); a later foreign ProgID replaces it. Missing: .E held
//     nothing foreign when the product took it (restore: remove the product's ProgID from
//     .E), or the product key could not be opened.
//   HKEY_CURRENT_USER\SOFTWARE\KLOVA\OldExts\E, values "Progid" and "Application": the
//     values of the same names in the user's Explorer choice
//     (HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.E),
//     kept together as one state of that choice. A state is foreign when its "Progid" is
//     not the product's own or its "Application" is not the product's main program
//     (compared by file name); the own parts of it are left out. Each foreign state found
//     replaces both values as a whole; a choice that is empty or only the product's own
//     leaves the backup as it is. In a present key a missing value means that the state
//     had none of its own (restore: delete that value from the choice); a missing key means
//     the user never had a foreign choice.
//
// Every saved value keeps the type and the bytes it had: normally REG_SZ, but a
// REG_EXPAND_SZ, any other type or a text longer than PROGID_CHARS is copied as it is, so a
// restore writes back exactly what it reads. A value counts as empty (nothing to save) when
// it is missing, has no bytes, or is REG_SZ or REG_EXPAND_SZ text that is empty.
#pragma once

#include <windows.h>

constexpr int PROGID_CHARS = 260;        // ProgID and application name buffers
constexpr int EXTENSION_MAX_CHARS = 253; // "KLOVA_" and the extension fit PROGID_CHARS

typedef void (*ExtensionCall)(const char* extension, void* context);
// Calls call for each extension of list, copied out so that a constant list can be walked.
// An extension longer than EXTENSION_MAX_CHARS is skipped rather than cut into another one.
void WalkExtensionList(const char* list, ExtensionCall call, void* context);

// 1 when progId is "KLOVA_" followed by extension, without regard to case.
BOOL IsOwnProgId(const char* extension, const char* progId);

// Saves the associations of each extension of list in the layout above (productKey may be
// null: then nothing is saved machine-wide; productKeyPath null: nothing per user). The list
// is not changed.
void BackupAssociations(HKEY productKey, const char* productKeyPath, const char* list);
void BackupAssociation(HKEY productKey, const char* productKeyPath, const char* extension);

// Reads the ProgID (default value under HKEY_CLASSES_ROOT, else "Progid") and, outside
// HKEY_CLASSES_ROOT, "Application". Either buffer may be null; sizes in characters. A value
// that is not REG_SZ, or does not fit, reads as empty.
void ReadAssociation(HKEY root, const char* keyPath, char* progId, int progIdSize,
                     char* application, int applicationSize);

// Associates each extension of list with targetDir\mainProgram. The list is not changed.
void RegisterAssociations(const char* list, const char* mainProgram, const char* targetDir,
                          BOOL useDde);

// Registry error when the user choice key cannot be made, else the result of closing it.
LONG RegisterAssociation(const char* extension, const char* mainProgram, const char* targetDir,
                         BOOL useDde);
