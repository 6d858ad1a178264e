/*
 * Splits a free-text extension list by treating any run of non-extension characters as a
 * separator. NextExtension finds each extension as a start and an end pointer without changing the
 * list. The lookup, the walk and the copy all step through the list with it, each call starting
 * from the end of the last extension. ForEachExtension terminates an extension in place only for
 * the length of one callback.
 */
#include "shell/ExtensionList.h"

BOOL IsExtensionChar(char c) {
    unsigned char byte = (unsigned char)c;
    if (byte < 0x20 || byte == 0x7F || byte == ' ')
        return FALSE;
    switch (byte) {
    case '*':
    case ',':
    case '.':
    case '/':
    case ';':
    case '?':
    case '\\':
    case '|':
        return FALSE;
    default:
        return TRUE;
    }
}

const char* NextExtension(const char* position, const char** end) {
    while (*position && !IsExtensionChar(*position))
        ++position;
    const char* stop = position;
    while (IsExtensionChar(*stop))
        ++stop;
    *end = stop;
    // Only separators were left, so position stands on the terminator and null is returned; *end
    // points there too. For "PLT, " the second call returns null.
    return *position ? position : nullptr;
}

char* NextExtension(char* position, char** end) {
    const char* constEnd = nullptr;
    const char* start = NextExtension((const char*)position, &constEnd);
    *end = position + (constEnd - position);
    return start ? position + (start - position) : nullptr;
}

const char* ExtensionListContains(const char* list, const char* extension) {
    int wanted = lstrlenA(extension);
    const char* end = nullptr;
    for (const char* start = NextExtension(list, &end); start; start = NextExtension(end, &end)) {
        // The length test comes first, so "PL" never matches the start of "PLT"; CompareStringA
        // then compares exactly wanted characters of both.
        if (end - start == wanted && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, start,
                                                    wanted, extension, wanted) == CSTR_EQUAL)
            return start;
    }
    return nullptr;
}

int ForEachExtension(char* list, ExtensionOperation operation, void* argument) {
    int calls = 0;
    char* end = nullptr;
    for (char* start = NextExtension(list, &end); start; start = NextExtension(end, &end)) {
        // The saved character is put back after every call, so the caller's list comes back
        // unchanged, also when the walk stops early.
        char kept = *end;
        *end = '\0';
        BOOL goOn = operation(start, argument);
        *end = kept;
        ++calls;
        if (!goOn)
            break;
    }
    return calls;
}

char* CopyWholeExtensions(char* buffer, int size, const char* list) {
    if (size <= 0)
        return buffer;
    int keep = lstrlenA(list);
    // For "PLT;HPGL" with size 6, the loop keeps 3 ("PLT"): "HPGL" ends at 8, which is not below
    // 6. A first extension that is too long leaves keep at 0 and an empty copy.
    if (keep >= size) {
        keep = 0;
        const char* end = nullptr;
        for (const char* start = NextExtension(list, &end); start && end - list < size;
             start = NextExtension(end, &end))
            keep = (int)(end - list);
    }
    lstrcpynA(buffer, list, keep + 1);
    return buffer;
}
