// Reading and writing registry values in tests, key by key, without the setup's own layer.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// The readers take a registry view (KEY_WOW64_32KEY, KEY_WOW64_64KEY) where one is given; 0
// is the test program's own view.
bool RegKeyExists(HKEY root, const std::string& subKey, REGSAM view = 0);
// A REG_SZ value (null name: the default value); false when missing or of another type.
bool ReadRegText(HKEY root, const std::string& subKey, const char* valueName, std::string* text,
                 REGSAM view = 0);
// The REG_SZ value's text, or "(missing)" when there is none.
std::string RegText(HKEY root, const std::string& subKey, const char* valueName = nullptr,
                    REGSAM view = 0);
// Type and size in bytes of a value; false when the key or the value is missing.
bool ReadRegValueType(HKEY root, const std::string& subKey, const char* valueName, DWORD* type,
                      DWORD* size, REGSAM view = 0);
// A REG_DWORD value; false when missing or of another type.
bool ReadRegDword(HKEY root, const std::string& subKey, const char* valueName, DWORD* value,
                  REGSAM view = 0);
// Every value of the key by name, its data read as text (up to its first NUL); empty when the
// key is missing.
std::map<std::string, std::string> ReadRegTexts(HKEY root, const std::string& subKey,
                                                REGSAM view = 0);
// How many values the key holds (the default value included when set); 0 when it is missing.
DWORD RegValueCount(HKEY root, const std::string& subKey, REGSAM view = 0);
// Creates subKey when missing and writes a REG_SZ value (null name: the default value).
bool WriteRegText(HKEY root, const std::string& subKey, const char* valueName,
                  const std::string& text);
// Creates subKey (and the keys above it) when missing.
bool CreateRegKey(HKEY root, const std::string& subKey);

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
bool ReadRegValue(HKEY root, const std::string& subKey, const char* valueName, RegValue* value,
                  REGSAM view = 0);
// Creates subKey when missing and writes the value as it is given.
bool WriteRegValue(HKEY root, const std::string& subKey, const char* valueName,
                   const RegValue& value);

// The stand-in servers (standins/klovas) mark their registration in each registry view under
// HKLM\SOFTWARE\KlovaStandIns\<module>, value "Registered" = the module's path.
extern const char kStandInMarkerRoot[];
// The marker's path for module ("KLOVAS32", "KLOVAS64") in view: "" when the module's key is
// missing, "?" when the key holds no such text.
std::string StandInMarker(const char* module, REGSAM view);
// Whether the module's key (or, for a null module, the root of all markers) exists in view.
bool StandInMarkerExists(const char* module, REGSAM view);
// Removes every marker in both views.
void DeleteStandInMarkers();
