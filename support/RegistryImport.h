// Registry values from a sectioned text file in the manner of a registry export:
//   [HKEY_CURRENT_USER\Software\Key]
//   "Name"="Value"
// Only entries whose name and value are both quoted are written, always as REG_SZ.
#pragma once

#include <windows.h>

#include "support/TextStream.h"

constexpr int IMPORT_LINE_BYTES = 256; // lines longer than 255 characters are cut
constexpr int SECTION_PATTERN_BYTES = 256;

// 1 when the file was opened, imported and closed; 0 when it cannot be opened. Imports every
// section below HKEY_CURRENT_USER.
BOOL ImportUserRegistryFile(const char* path);
// Imports the sections whose names match sectionPattern below rootKey; valuePattern (may be
// null) selects entries by their name as written, quotes included. Returns the number of
// entries handled, written or not.
int ImportRegistrySections(TextStream* stream, HKEY rootKey, const char* sectionPattern,
                           const char* valuePattern);
// 1 when a matching section header was found (the stream is then at the line after it), 0 at
// end of file. With nameBuffer the pattern is a wildcard pattern and the name is copied into
// it (nameSize in characters, terminator included); without it the pattern is a section name
// compared exactly, ignoring whitespace and letter case.
BOOL FindNextSection(TextStream* stream, const char* pattern, BOOL rewind, char* nameBuffer,
                     int nameSize);
// 1 with name and value pointing into lineBuffer (size in bytes); 0 at the end of the section
// (the stream is left at the next header) or of the file.
BOOL ReadSectionEntry(TextStream* stream, char* lineBuffer, int size, char** name, char** value);
// The name of the next name=value line of a section, with value set; null at end of file or at
// a section header, whose position is then in lineStart (may be null). size in bytes.
char* TextReadKeyValue(TextStream* stream, char* buffer, int size, char** value, LONG* lineStart);
// The text after the first backslash, or the whole name.
char* SkipRootKeyName(char* sectionName);
// The text after the leading double quote, cut in place at the next one; null when text does
// not begin with a double quote.
char* UnquoteString(char* text);
// '*' matches the rest, '?' any one character, letters match regardless of case; a pattern
// that ends before the text still matches.
BOOL MatchWildcard(const char* text, const char* pattern);
