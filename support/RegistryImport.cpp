/*
 * Imports registry values from an INI-style text, in which each section header names a key and
 * each quoted "name" = "value" line below it becomes a REG_SZ value. ImportRegistrySections
 * rewinds the stream once, then alternates between two calls. FindNextSection reads forward to the
 * next header matching the pattern. ReadSectionEntry hands back entries until the next header and
 * then moves back to that header's line, so the following search sees it. A section's key is
 * created only at its first wanted entry. Matching folds only ASCII letters, and a pattern matches
 * any text it is a prefix of.
 */
#include "support/RegistryImport.h"

#include "support/FilePath.h"
#include "support/Registry.h"

#include <cstring>

static const char UserSectionPattern[] = "HKEY_CURRENT_USER\\*";

static char FoldLetter(char c);
static char* UpperAscii(char* text);

BOOL ImportUserRegistryFile(const char* path) {
    TextStream* stream = TextOpen(path, nullptr, OF_READ, 0);
    if (!stream)
        return FALSE;
    // Success means only that the file opened; the number of imported entries is dropped.
    ImportRegistrySections(stream, HKEY_CURRENT_USER, UserSectionPattern, nullptr);
    TextClose(stream);
    return TRUE;
}

int ImportRegistrySections(TextStream* stream, HKEY rootKey, const char* sectionPattern,
                           const char* valuePattern) {
    int count = 0;
    if (!stream)
        return 0;
    TextSeek(stream, 0, FILE_BEGIN);
    char sectionName[SECTION_PATTERN_BYTES];
    char line[IMPORT_LINE_BYTES];
    // There is no rewind here: each search goes on from the header at which the last section's
    // entries stopped.
    while (FindNextSection(stream, sectionPattern, FALSE, sectionName, ARRAYSIZE(sectionName))) {
        HKEY key = nullptr;
        char* name = nullptr;
        char* value = nullptr;
        while (ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value)) {
            // Entries filtered out by valuePattern are not counted.
            if (valuePattern && !MatchWildcard(name, valuePattern))
                continue;
            if (!key) {
                HKEY created = rootKey;
                // The header's first part up to the backslash is dropped, so
                // "HKEY_CURRENT_USER\Software\X" is created as "Software\X" below rootKey.
                if (RegCreateSubKey(SkipRootKeyName(sectionName), &created, 0) != ERROR_SUCCESS)
                    break; // the search for the next header passes over the rest
                key = created;
            }
            // An entry whose name or value is not quoted writes nothing but is still counted.
            char* plainName = UnquoteString(name);
            if (plainName) {
                char* plainValue = UnquoteString(value);
                if (plainValue)
                    RegSetString(key, plainName, plainValue);
            }
            ++count;
        }
        if (key)
            RegCloseSubKey(key);
    }
    return count;
}

BOOL FindNextSection(TextStream* stream, const char* pattern, BOOL rewind, char* nameBuffer,
                     int nameSize) {
    if (!stream)
        return FALSE;
    char prepared[SECTION_PATTERN_BYTES];
    // A null pattern becomes "", which the wildcard branch treats as matching every header.
    lstrcpynA(prepared, pattern ? pattern : "", ARRAYSIZE(prepared));
    UpperAscii(RemoveSpaces(prepared));
    if (rewind)
        TextSeek(stream, 0, FILE_BEGIN);

    char line[IMPORT_LINE_BYTES];
    while (TextReadLine(stream, line, ARRAYSIZE(line), nullptr)) {
        // With a name buffer the header is matched as a wildcard and keeps its inner spaces;
        // without one, all spaces are removed and the header must equal the prepared pattern.
        if (nameBuffer) {
            char* start = SkipSpaces(line);
            if (*start != '[')
                continue;
            start = SkipSpaces(start + 1);
            char* close = strchr(start, ']');
            if (!close)
                continue;
            char* end = close;
            // Blanks before ']' are trimmed: "[ HKEY_USERS\X ]" is matched as "HKEY_USERS\X".
            while (end > start && IsSpaceChar(end[-1]))
                --end;
            *end = '\0';
            if (MatchWildcard(start, prepared)) {
                // A nameSize of 0 or less still reports the match but copies nothing.
                if (nameSize > 0)
                    lstrcpynA(nameBuffer, start, nameSize);
                return TRUE;
            }
        } else {
            RemoveSpaces(line);
            if (line[0] != '[')
                continue;
            char* close = strchr(line + 1, ']');
            if (!close)
                continue;
            *close = '\0';
            if (strcmp(UpperAscii(line + 1), prepared) == 0)
                return TRUE;
        }
    }
    return FALSE;
}

BOOL ReadSectionEntry(TextStream* stream, char* lineBuffer, int size, char** name, char** value) {
    // A stream whose position cannot be read ends the section.
    if (TextSeek(stream, 0, FILE_CURRENT) < 0)
        return FALSE;
    LONG lineStart = 0;
    char* found = TextReadKeyValue(stream, lineBuffer, size, value, &lineStart);
    // With a null name, the entry just read is not consumed: the stream goes back to its line.
    if (!found || !name) {
        // At a header the stream goes back to it for the next FindNextSection; at the end of
        // the file the line start is the end, so the move changes nothing.
        TextSeek(stream, lineStart, FILE_BEGIN);
        return FALSE;
    }
    *name = found;
    return TRUE;
}

char* TextReadKeyValue(TextStream* stream, char* buffer, int size, char** value, LONG* lineStart) {
    if (!stream)
        return nullptr;
    while (TextReadLine(stream, buffer, size, lineStart)) {
        char* text = TrimSpaces(buffer);
        // Comment lines, lines without '=' and lines starting with '=' are skipped; a header ends
        // the section with lineStart at its line.
        if (*text == ';')
            continue;
        if (*text == '[')
            return nullptr;
        char* equals = strchr(text, '=');
        if (!equals || equals == text)
            continue;
        *equals = '\0';
        *FindTrailingSpaces(text) = '\0';
        if (value)
            *value = SkipSpaces(equals + 1);
        return text;
    }
    return nullptr;
}

char* SkipRootKeyName(char* sectionName) {
    char* backslash = strchr(sectionName, '\\');
    return backslash ? backslash + 1 : sectionName;
}

char* UnquoteString(char* text) {
    if (!text || *text != '"')
        return nullptr;
    char* start = text + 1;
    // No escapes are read: "\"a\" b" gives a, and a missing closing quote keeps the rest of the
    // text.
    char* close = strchr(start, '"');
    if (close)
        *close = '\0';
    return start;
}

BOOL MatchWildcard(const char* text, const char* pattern) {
    // '*' or the pattern's end accepts any rest, so "AB" matches "ABC"; '?' needs some character,
    // so "A?" does not match "A".
    for (;; ++text, ++pattern) {
        if (*pattern == '\0' || *pattern == '*')
            return TRUE;
        if (*text == '\0')
            return FALSE;
        if (*pattern != '?' && FoldLetter(*pattern) != FoldLetter(*text))
            return FALSE;
    }
}

static char FoldLetter(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Only ASCII letters, as in MatchWildcard: folding other letters by the code page would make
// a pattern miss the very text it was copied from.
static char* UpperAscii(char* text) {
    for (char* p = text; *p; ++p)
        *p = FoldLetter(*p);
    return text;
}
