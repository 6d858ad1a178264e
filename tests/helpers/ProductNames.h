// The product's own names as the tests check them: registry keys and a message's text, written
// once for every test.
#pragma once

inline const char kProductKey[] = "SOFTWARE\\KLOVA"; // under HKEY_LOCAL_MACHINE
inline const char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Klovaw32";
inline const char kAbortQuestion[] = "Do you want to abort the KLOVA setup?";
