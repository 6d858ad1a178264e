// File associations of the main program, and the backup of the ones they replace.
#pragma once

#include <windows.h>

constexpr int PROGID_CHARS = 260;        // ProgID and application name buffers
constexpr int EXTENSION_MAX_CHARS = 253; // "KLOVA_" and the extension fit PROGID_CHARS

// 1 when progId is "KLOVA_" followed by extension, without regard to case.
BOOL IsOwnProgId(const char* extension, const char* progId);

// Saves the associations of each extension of list (productKey may be null: then nothing is
// saved machine-wide; productKeyPath null: nothing per user). The list is not changed.
void BackupAssociations(HKEY productKey, const char* productKeyPath, const char* list);
void BackupAssociation(HKEY productKey, const char* productKeyPath, const char* extension);

// Reads the ProgID (default value under HKEY_CLASSES_ROOT, else "Progid") and, outside
// HKEY_CLASSES_ROOT, "Application". Either buffer may be null; sizes in characters.
void ReadAssociation(HKEY root, const char* keyPath, char* progId, int progIdSize,
                     char* application, int applicationSize);

// Associates each extension of list with targetDir\mainProgram. The list is not changed.
void RegisterAssociations(const char* list, const char* mainProgram, const char* targetDir,
                          BOOL useDde);

// Registry error when the user choice key cannot be made, else the result of closing it.
LONG RegisterAssociation(const char* extension, const char* mainProgram, const char* targetDir,
                         BOOL useDde);
