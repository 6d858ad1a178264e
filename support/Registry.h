// Registry access: thin functions over the ANSI registry calls. Nothing here shows a message;
// every function hands back the Win32 status (ERROR_SUCCESS = 0) unless its comment says
// otherwise.
#pragma once

#include <windows.h>

constexpr REGSAM REG_OPEN_ACCESS = 0x20009;   // READ_CONTROL | query values | enumerate subkeys
constexpr REGSAM REG_CREATE_ACCESS = 0xF000F; // standard rights | query, set, create, enumerate
constexpr LONG REG_STATUS_NOT_TEXT = (LONG)0x80040152; // the value exists but is not REG_SZ
constexpr int REG_BOOL_TEXT_BYTES = 80;   // a flag value longer than this reads as missing
constexpr int REG_BOOL_FORMAT_CHARS = 4;  // "Yes" or "No" with the terminator
constexpr int REG_DELETE_NAME_BYTES = 80; // subkey names RegDeleteKeyTree can descend into
constexpr int REG_DELETE_CLASS_BYTES = 512;

// Open and create take the parent in *key (a root or an open key) and leave the new key there
// on success; the parent is not closed. extraAccess is added to the fixed rights, for example
// KEY_WOW64_64KEY. Create opens the key when it already exists.
LONG RegOpenSubKey(const char* subKeyName, HKEY* key, REGSAM extraAccess);
LONG RegCreateSubKey(const char* subKeyName, HKEY* key, REGSAM extraAccess);
LONG RegCloseSubKey(HKEY key);

// Reads a REG_SZ value into buffer (size in bytes, terminator included). The text is always
// terminated on success; on any failure the buffer holds an empty string (when size > 0).
// REG_STATUS_NOT_TEXT for a value of any other type (REG_EXPAND_SZ included); ERROR_MORE_DATA
// when the text does not fit. A null valueName reads the default value of key.
// With a null buffer: the bytes the value needs (terminator included), or 0 when the value
// cannot be read or is not REG_SZ.
LONG RegQueryString(HKEY key, const char* valueName, char* buffer, DWORD size);
// Reads the default value of subKeyName below key (of key itself for null or ""); size in
// bytes. A key without a default value gives an empty text; a default value that is not
// REG_SZ gives REG_STATUS_NOT_TEXT. Terminated and emptied on failure as RegQueryString.
// With a null buffer: the bytes needed, or 0 when the value cannot be read.
LONG RegQueryDefaultValue(HKEY key, const char* subKeyName, char* buffer, LONG size);
// Writes text as REG_SZ, terminator counted. A null valueName sets the default value of key.
LONG RegSetString(HKEY key, const char* valueName, const char* text);
// Sets the default value of subKeyName below key, creating that subkey when missing.
LONG RegSetDefaultValue(HKEY key, const char* subKeyName, const char* text);

// *result becomes defaultValue when the value is missing, longer than REG_BOOL_TEXT_BYTES or
// not text, else the value's meaning by ParseBoolText. Returns the status of the read.
LONG RegQueryBool(HKEY key, const char* valueName, BOOL* result, BOOL defaultValue);
// Writes "Yes" or "No"; ERROR_INVALID_HANDLE without any call when key is null.
LONG RegSetBool(HKEY key, const char* valueName, BOOL value);
// 1 for a decimal number other than 0, True, Yes or On (any case, leading blanks skipped);
// 0 for 0, False, No or Off; (defaultValue != 0) for anything else.
BOOL ParseBoolText(const char* text, BOOL defaultValue);
// buffer holds at least REG_BOOL_FORMAT_CHARS characters; returns buffer ("Yes" or "No").
char* FormatBoolText(char* buffer, BOOL value);

// Name of the subkey at index; nameSize in characters, terminator included.
LONG RegEnumSubKey(HKEY key, DWORD index, char* nameBuffer, DWORD nameSize);
// Deletes subKeyName below parentKey with everything in it. Returns the status of the last
// delete: a subkey whose name has REG_DELETE_NAME_BYTES characters or more stops the descent,
// and the failure shows in the result. A null or empty name is refused
// (ERROR_INVALID_PARAMETER): it would name parentKey itself.
LONG RegDeleteKeyTree(HKEY parentKey, const char* subKeyName);
