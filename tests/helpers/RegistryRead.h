// Reading and writing registry values in tests, key by key, without the setup's own layer.
#pragma once

#include <windows.h>

#include <string>

bool RegKeyExists(HKEY root, const std::string& subKey);
// A REG_SZ value (null name: the default value); false when missing or of another type.
bool ReadRegText(HKEY root, const std::string& subKey, const char* valueName, std::string* text);
// Type and size in bytes of a value; false when the key or the value is missing.
bool ReadRegValueType(HKEY root, const std::string& subKey, const char* valueName, DWORD* type,
                      DWORD* size);
// Creates subKey when missing and writes a REG_SZ value (null name: the default value).
bool WriteRegText(HKEY root, const std::string& subKey, const char* valueName,
                  const std::string& text);
