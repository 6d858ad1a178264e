// Splitting a free-text list of file extensions ("PLT, HPG", "*.plt;*.hpg").
#pragma once

#include <windows.h>

// Nonzero for a character that belongs to an extension: anything but control characters,
// white space and * , . / ; ? \ |. Bytes from 0x80 up belong to extensions.
BOOL IsExtensionChar(char c);
// Start of the next extension at or after position, or null when only separators are left;
// *end is set to the character after the extension. The list is not changed.
const char* NextExtension(const char* position, const char** end);
char* NextExtension(char* position, char** end);
// The first extension of list equal to extension (case-insensitive, whole extensions only),
// or null.
const char* ExtensionListContains(const char* list, const char* extension);

// Called with one extension, terminated in place; return nonzero to go on with the list.
typedef BOOL (*ExtensionOperation)(char* extension, void* argument);
// Calls operation for each extension of list in order. The character after each extension is
// replaced by a terminator for the call and put back afterwards, so list is unchanged when
// this returns. Returns the number of calls made.
int ForEachExtension(char* list, ExtensionOperation operation, void* argument);

// Copies list into buffer (size in characters). A list that does not fit is cut after the last
// extension that fits whole: a fragment of an extension would be associated as one. Returns
// buffer.
char* CopyWholeExtensions(char* buffer, int size, const char* list);
