// Reads a saved shell link back through IShellLinkA and IPersistFile::Load.
#pragma once

#include <string>

struct ShellLinkInfo {
    std::string target;
    std::string arguments;
    std::string workingDir;
    std::string iconPath;
    int iconIndex = -1;
};

// false when the file cannot be loaded as a shell link.
bool ReadShellLink(const std::string& linkPath, ShellLinkInfo* info);
