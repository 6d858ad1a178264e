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

// A value of any type as it is stored: its type and its bytes.
struct RegValue {
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RegValue& other) const {
        return type == other.type && bytes == other.bytes;
    }
};
// Text with its terminator, as the registry stores a string value.
RegValue TextValue(DWORD type, const std::string& text);
// false when the key or the value is missing.
bool ReadRegValue(HKEY root, const std::string& subKey, const char* valueName, RegValue* value);
// Creates subKey when missing and writes the value as it is given.
bool WriteRegValue(HKEY root, const std::string& subKey, const char* valueName,
                   const RegValue& value);
