// A picture of the Wine prefix to compare before and after: every key and value under
// HKEY_LOCAL_MACHINE\Software (both registry views), HKEY_CURRENT_USER\Software and
// HKEY_CLASSES_ROOT, and every file and folder of drive C with its size and write time.
#pragma once

#include <map>
#include <string>
#include <vector>

// Entry name ("REG <view> <key>", "VAL <view> <key> | <value>", "DIR <path>", "FILE <path>")
// to its content (type and bytes of a value; size and write time of a file).
typedef std::map<std::string, std::string> PrefixSnapshot;

PrefixSnapshot TakePrefixSnapshot();
// "+ name" for an entry that appeared, "- name" for one that went, "~ name" for one that
// changed, in name order.
std::vector<std::string> DiffSnapshots(const PrefixSnapshot& before, const PrefixSnapshot& after);
