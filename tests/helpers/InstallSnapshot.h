// What an installation looks like from outside, as sorted lines to compare before and after a
// run: the files below a directory (bytes, last-write time, attributes) and the values of a
// registry key with all its subkeys.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

// One line per entry below dir: "relative\\path attributes time size checksum" for a file,
// "relative\\path\\ attributes" for a directory. Names in skip (relative paths, any case) are
// listed without being read. Empty when dir does not exist.
std::vector<std::string> SnapshotDirectory(const std::string& dir,
                                           const std::set<std::string>& skip = {});
// One line per value below subKey: "subkey\\name=type:data". Empty when the key is missing.
std::vector<std::string> SnapshotRegistry(HKEY root, const std::string& subKey, REGSAM view = 0);

// A checksum and last-write time of a file, to find it again under another name.
std::string FileFingerprint(const std::string& path);

// Makes path a link to the Unix device that refuses every write with "disk full", and takes
// it away again (the Win32 calls cannot delete such a link).
bool LinkToFullDevice(const std::string& path);
bool RemoveUnixLink(const std::string& path);
