// Identity of the outside PDF viewer control, as its stand-ins and their tests use it.
#pragma once

#define VIEWER_CONTROL_CLSID_TEXT "{FE36F0F3-F082-41B7-9EED-772505A7C054}"
#define VIEWER_CONTROL_KEY "Software\\Classes\\CLSID\\" VIEWER_CONTROL_CLSID_TEXT

// Values under VIEWER_CONTROL_KEY (HKEY_LOCAL_MACHINE) that the stand-in control reports:
// its two version texts (a missing value gives a null text), and a value whose presence
// makes the version call fail.
#define VIEWER_VERSION_VALUE_1 "StandInVersion1"
#define VIEWER_VERSION_VALUE_2 "StandInVersion2"
#define VIEWER_VERSION_FAILS_VALUE "StandInVersionFails"

// What the stand-in control saw of its container, written under VIEWER_CONTROL_KEY as it
// happens: the windows the in-place site named (as decimal handle values), "Yes" once it was
// activated in place, closed, and destroyed (every reference released).
#define VIEWER_SEEN_WINDOW_VALUE "StandInSeenWindow"
#define VIEWER_SEEN_FRAME_VALUE "StandInSeenFrameWindow"
#define VIEWER_SEEN_ACTIVATED_VALUE "StandInActivated"
#define VIEWER_SEEN_CLOSED_VALUE "StandInClosed"
#define VIEWER_SEEN_DESTROYED_VALUE "StandInDestroyed"

// Environment of the stand-in installer: a file that receives what it saw, the exit code it
// returns, and the control library it registers.
#define VIEWER_SETUP_LOG_VAR "PDFXV_STANDIN_LOG"
#define VIEWER_SETUP_EXIT_VAR "PDFXV_STANDIN_EXIT"
#define VIEWER_SETUP_CONTROL_VAR "PDFXV_STANDIN_CONTROL"
