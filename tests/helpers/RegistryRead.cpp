#include "RegistryRead.h"

#include <vector>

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
    LONG status = RegQueryValueExA(key, valueName, nullptr, type, nullptr, size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ReadRegText(HKEY root, const std::string& subKey, const char* valueName, std::string* text,
                 REGSAM view) {
    DWORD type = 0;
    DWORD size = 0;
    if (!ReadRegValueType(root, subKey, valueName, &type, &size, view) || type != REG_SZ)
        return false;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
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
    value->bytes.assign(buffer.data(), size);
    return true;
}

bool WriteRegValue(HKEY root, const std::string& subKey, const char* valueName,
                   const RegValue& value) {
    HKEY key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, valueName, 0, value.type,
                                 reinterpret_cast<const BYTE*>(value.bytes.data()),
                                 (DWORD)value.bytes.size());
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
