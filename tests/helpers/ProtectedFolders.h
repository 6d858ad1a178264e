// The folders of a Windows machine that no installation directory may be: each exists in the
// test prefix, so a test can place decoys in it.
#pragma once

#include <string>
#include <vector>

struct ProtectedFolder {
    const char* what;
    std::string dir; // no trailing backslash except at a drive root; "" when the shell has none
};

std::vector<ProtectedFolder> ProtectedFolders();
