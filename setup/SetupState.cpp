/*
 * Defines the single SetupStateRecord and binds the lower layers' PlatformState and InstallState
 * references to its base parts, so all three names reach the same object. ResetSetupState sets the
 * defaults, and a static object runs it once before WinMain.
 */
#include "setup/SetupState.h"

#include "support/Platform.h"

const char DefaultGroupName[] = "Klova32";
const char DefaultAssocExts[] = "PLT, HPG, HGL, KLOVA";

SetupStateRecord SetupState;
PlatformStateRecord& PlatformState = SetupState;
InstallStateRecord& InstallState = SetupState;

void ResetSetupState() {
    SetupStateRecord fresh = {};
    fresh.OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    fresh.OnWow64 = SetupState.OnWow64; // asked once, before WinMain
    fresh.ArgCount = 1;
    fresh.AssocExtensions = TRUE;
    fresh.AssocPdf = FALSE;
    fresh.OpenViaDde = TRUE;
    fresh.CreateGroup = TRUE;
    fresh.OpenGroupFolder = TRUE;
    fresh.DefaultAssocExts = DefaultAssocExts;
    // The "?" stays in place of the drive letter until InitSourceDrive fills it in.
    lstrcpynA(fresh.SourceDriveRoot, "?:\\", ARRAYSIZE(fresh.SourceDriveRoot));
    SetupState = fresh;
}

namespace {
// Runs before WinMain: the WOW64 answer is needed by later 32/64-bit decisions.
struct SetupStateInit {
    SetupStateInit() {
        ResetSetupState();
        SetupState.OnWow64 = IsWow64();
    }
} setupStateInit;
} // namespace
