// The stand-ins of the outside PDF viewer: its control registered in the prefix with the
// version texts a test chooses, and its installer placed on a medium.
#pragma once

#include <string>

// Registers bin\PDFXVCtl.dll for the viewer's class id, reporting first and second (null:
// the value is missing, so the control returns a null text) or failing its version call.
bool RegisterViewerControl(const char* first, const char* second, bool versionCallFails = false);
// Removes the class registration (no error when it is missing).
void UnregisterViewerControl();
// True when the viewer's class id is registered.
bool ViewerControlRegistered();

// Copies bin\<variant> (for example "PDFXV-2.0.52.0.exe") to dir\PDFXV.EX_.
bool PlaceViewerInstaller(const std::string& variant, const std::string& dir);
