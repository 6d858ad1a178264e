// A plotter driver module of the product, reduced to the device-type query the setup makes.
// SUPPORTED_DEVICE is the one device type this driver answers yes to (0: none); without
// WITH_GETTYPE the module has no query at all.
#include <windows.h>

#ifdef WITH_GETTYPE
// The C name _GetType gives the stdcall symbol __GetType@4, exported as "_GetType@4".
extern "C" __declspec(dllexport) DWORD __stdcall _GetType(DWORD deviceType) {
    return (SUPPORTED_DEVICE != 0 && deviceType == SUPPORTED_DEVICE) ? deviceType : 0;
}
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
