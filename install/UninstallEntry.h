// The entry in the system's list of installed programs.
#pragma once

// Writes DisplayName and UninstallString (targetDir\uninstallerName, unquoted) under the
// Uninstall key keyName. Does nothing when uninstallerName is null or empty; every failure
// is silent.
void WriteUninstallEntry(const char* keyName, const char* displayName, const char* targetDir,
                         const char* uninstallerName);
