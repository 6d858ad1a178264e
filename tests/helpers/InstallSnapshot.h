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
// Each file that a release build installs is in target as it is in product, content and
// last-write time (the main library, which the medium builder stamps, by its time alone); each
// one that is not fails the running test, named with context. Returns how many were compared.
int ExpectInstalledAsInProduct(const std::string& product, const std::string& target,
                               const std::string& context = "");

// Makes path a link to the Unix device that refuses every write with "disk full", and takes
// it away again (the Win32 calls cannot delete such a link).
bool LinkToFullDevice(const std::string& path);
bool RemoveUnixLink(const std::string& path);
