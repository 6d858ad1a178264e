// The file types an installation claims, in its record: each extension it associates, and the
// ones a reinstall no longer claims given back at once.
#pragma once

#include <windows.h>

// Records each extension of list as claimed by the running installation, with "Yes" when the
// backup under productKeyPath\OldExts (machine-wide or the user's) holds an earlier choice to
// give back, else "No". Call it after BackupAssociations for the same list.
void RecordAssociationClaims(const char* productKeyPath, const char* list);
// Every association that the record of the installation in installDir lists and that the
// running installation has not claimed (an extension dropped from the list, PDF no longer
// chosen) is given back from its backup as the uninstaller would, and leaves the record with
// its backup.
void ReleaseUnclaimedAssociations(const char* productKeyPath, const char* installDir,
                                  const char* mainProgram);
