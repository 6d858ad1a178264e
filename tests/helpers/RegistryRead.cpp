#include "RegistryRead.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "TestFiles.h"

const char kStandInMarkerRoot[] = "SOFTWARE\\KlovaStandIns";

// Opening with read access is the existence test, so a key that is present but not readable counts
// as missing.
bool RegKeyExists(HKEY root, const std::string& subKey, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ReadRegValueType(HKEY root, const std::string& subKey, const char* valueName, DWORD* type,
                      DWORD* size, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    // Null data asks only for type and size: a REG_SZ "ab" stored with its terminator reports 3
    // bytes.
    LONG status = RegQueryValueExA(key, valueName, nullptr, type, nullptr, size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ReadRegText(HKEY root, const std::string& subKey, const char* valueName, std::string* text,
                 REGSAM view) {
    DWORD type = 0;
    DWORD size = 0;
    // Checking the type first keeps a REG_EXPAND_SZ or REG_DWORD from being read as text.
    if (!ReadRegValueType(root, subKey, valueName, &type, &size, view) || type != REG_SZ)
        return false;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    // The extra zero byte ends the text even when the stored string has no terminator.
    std::vector<char> buffer(size + 1, '\0');
    LONG status = RegQueryValueExA(key, valueName, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    *text = buffer.data();
    return true;
}

std::string RegText(HKEY root, const std::string& subKey, const char* valueName, REGSAM view) {
    std::string text;
    if (!ReadRegText(root, subKey, valueName, &text, view))
        return "(missing)";
    return text;
}

bool ReadRegDword(HKEY root, const std::string& subKey, const char* valueName, DWORD* value,
                  REGSAM view) {
    RegValue stored;
    // Exactly four bytes are required, so a REG_DWORD stored with another length is rejected.
    if (!ReadRegValue(root, subKey, valueName, &stored, view) || stored.type != REG_DWORD ||
        stored.bytes.size() != sizeof(DWORD))
        return false;
    memcpy(value, stored.bytes.data(), sizeof(DWORD));
    return true;
}

std::map<std::string, std::string> ReadRegTexts(HKEY root, const std::string& subKey, REGSAM view) {
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return values;
    DWORD nameChars = 0;
    DWORD dataBytes = 0;
    // Gives the longest value name in characters, without its terminator, and the longest data in
    // bytes, so one pair of buffers fits every value.
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &nameChars, &dataBytes, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<char> name(nameChars + 1);
        std::vector<char> data(dataBytes + 1);
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = static_cast<DWORD>(name.size());
            // One byte less than the buffer, so the last byte stays zero and the data reads as a
            // terminated string.
            DWORD dataLength = dataBytes;
            // Cleared on each pass so that a shorter value does not keep the tail of a longer one
            // read before it.
            std::fill(data.begin(), data.end(), '\0');
            if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(data.data()), &dataLength) != ERROR_SUCCESS)
                break;
            // Non-text data is cut at its first zero byte, so a REG_DWORD of 0 reads as "". The
            // loop stops at the first failed enumeration, including the end of the list.
            values[std::string(name.data(), nameLength)] = data.data();
        }
    }
    // The key is also closed when RegQueryInfoKeyA failed, which leaves an empty map.
    RegCloseKey(key);
    return values;
}

DWORD RegValueCount(HKEY root, const std::string& subKey, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        count = 0;
    RegCloseKey(key);
    return count;
}

bool CreateRegKey(HKEY root, const std::string& subKey) {
    HKEY key;
    // Opens the key in the same way when it already exists.
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool WriteRegText(HKEY root, const std::string& subKey, const char* valueName,
                  const std::string& text) {
    HKEY key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG status =
        RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       (DWORD)text.size() + 1);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

RegValue TextValue(DWORD type, const std::string& text) {
    RegValue value;
    value.type = type;
    // "ab" gives 3 bytes ending in zero, which matches what ReadRegValue returns for a string
    // written by WriteRegText.
    value.bytes = text + std::string(1, '\0');
    return value;
}

bool ReadRegValue(HKEY root, const std::string& subKey, const char* valueName, RegValue* value,
                  REGSAM view) {
    DWORD size = 0;
    if (!ReadRegValueType(root, subKey, valueName, &value->type, &size, view))
        return false;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    std::vector<char> buffer(size + 1, '\0');
    LONG status = RegQueryValueExA(key, valueName, nullptr, &value->type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    // size now holds the bytes actually read, so the buffer's extra zero byte is not kept.
    value->bytes.assign(buffer.data(), size);
    return true;
}

bool WriteRegValue(HKEY root, const std::string& subKey, const char* valueName,
                   const RegValue& value) {
    HKEY key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // Bytes are written as given; no terminator is added.
    LONG status = RegSetValueExA(key, valueName, 0, value.type,
                                 reinterpret_cast<const BYTE*>(value.bytes.data()),
                                 (DWORD)value.bytes.size());
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

static std::string StandInMarkerKey(const char* module) {
    std::string key = kStandInMarkerRoot;
    // A null module gives the root itself.
    if (module)
        key += std::string("\\") + module;
    return key;
}

std::string StandInMarker(const char* module, REGSAM view) {
    std::string key = StandInMarkerKey(module);
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, key, view))
        return "";
    std::string path;
    return ReadRegText(HKEY_LOCAL_MACHINE, key, "Registered", &path, view) ? path : "?";
}

bool StandInMarkerExists(const char* module, REGSAM view) {
    return RegKeyExists(HKEY_LOCAL_MACHINE, StandInMarkerKey(module), view);
}

void DeleteStandInMarkers() {
    // The 32-bit and 64-bit views can hold separate copies of the root, so each is deleted.
    DeleteRegTree(HKEY_LOCAL_MACHINE, kStandInMarkerRoot, KEY_WOW64_32KEY);
    DeleteRegTree(HKEY_LOCAL_MACHINE, kStandInMarkerRoot, KEY_WOW64_64KEY);
}
