// Stand-in for the product's main library: only what the setup relies on, the version
// export and a version resource (see KlovaW32.rc).
#include <windows.h>

#ifndef KLOVA_LIBRARY_VERSION
#define KLOVA_LIBRARY_VERSION 0x06040010
#endif

// Tests derive older, newer and broken variants by patching the word after the tag, so the
// value is read from the file image at run time, never folded into the code.
struct VersionRecord {
    char tag[8];
    DWORD version;
};
extern "C" volatile const VersionRecord KlovaVersionRecord = {
    {'K', 'L', 'O', 'V', 'A', '-', 'V', 'N'}, KLOVA_LIBRARY_VERSION};

extern "C" DWORD WINAPI GetVN6(DWORD which) {
    return which == 0 ? KlovaVersionRecord.version : 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
