// Images of the stand-in main library (KLOVAW32.DLL in bin/) as a medium would carry them:
// another version word, the pre-release flag, and the component checksum stamp.
#pragma once

#include <windows.h>

#include <string>

// The stand-in's own version word (6.4.0.16).
const DWORD kStandInLibraryVersion = 0x06040010;

// The stand-in main library with version as its version word, the pre-release flag set when
// beta, and a fresh stamp unless stamp is false. A failed test expectation when the stand-in
// cannot be read or lacks its markers.
std::string MainLibraryImage(DWORD version, bool beta = false, bool stamp = true);
// A module of bin/ as it is, with a fresh stamp.
std::string StampedCopyOf(const char* binName);
