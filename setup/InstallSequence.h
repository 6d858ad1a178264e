// What the Install button does: every step of an installation, in order.
#pragma once

#include <windows.h>

// Installs from the medium with the choices of the main dialog. Returns nonzero when the
// dialog is to stay open for the user to correct something, 0 when the setup ends; the
// outcome is then in SetupState.ExitCode.
int RunInstall(HWND dialog);
