// Giving file types back the associations that the product's own ones replaced, from the
// backup under OldExts that the association code writes (its layout is documented in
// shell/Associations.h).
#pragma once

#include <windows.h>

// What RestoreAssociation gave back: the machine-wide association, the user's choice.
enum : DWORD {
    RESTORED_MACHINE = 0x1,
    RESTORED_USER = 0x2,
};

// RestoreAssociation for each extension of list, in list order. The list is not changed.
void RestoreAssociations(const char* productKeyPath, const char* list, const char* mainProgram);
// For extension E: where HKEY_CLASSES_ROOT\.E still names the product's own ProgID, puts back
// the backed-up ProgID (HKEY_LOCAL_MACHINE productKeyPath\OldExts\E) with its stored type, or
// removes the product's ProgID when there is no backup (and .E when nothing else is left in
// it). Where the user's Explorer choice for E is still the product's own (its "Progid" is the
// own ProgID and its "Application" is empty or mainProgram), does the same with the per-user
// backup's "Progid" and "Application". A choice the user has since given to another program
// stays as it is. Then deletes the product's ProgID key KLOVA_E, its entry under the
// choice's OpenWithProgids, and the keys that this leaves empty. Returns the RESTORED_ bits of
// the parts that were still the product's own.
DWORD RestoreAssociation(const char* productKeyPath, const char* extension,
                         const char* mainProgram);
// Tells the shell once that associations changed.
void NotifyAssociationsChanged();
