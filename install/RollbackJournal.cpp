#include "install/RollbackJournal.h"

#include <cstddef>
#include <cstdlib>

constexpr DWORD ROLLBACK_RECORD_MAGIC = 0x42524C4B; // "KLRB"
constexpr DWORD ROLLBACK_RECORD_BYTES = sizeof(RollbackRecord);
static_assert(ROLLBACK_RECORD_BYTES == 4 * 5 + 8 * 3 + PATH_CHARS + 4, "record layout");

static DWORD ComputeRecordChecksum(const RollbackRecord* record);

BOOL CreateRollbackJournal(RollbackJournal* journal, const char* path) {
    journal->LastNumber = 0;
    journal->File = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return journal->File != INVALID_HANDLE_VALUE;
}

BOOL AppendRollbackRecord(RollbackJournal* journal, RollbackRecord* record) {
    if (journal->File == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    record->Magic = ROLLBACK_RECORD_MAGIC;
    record->Number = journal->LastNumber + 1;
    record->Path[PATH_CHARS - 1] = '\0';
    record->Checksum = ComputeRecordChecksum(record);
    DWORD written = 0;
    if (!WriteFile(journal->File, record, ROLLBACK_RECORD_BYTES, &written, nullptr) ||
        written != ROLLBACK_RECORD_BYTES) {
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    if (!FlushFileBuffers(journal->File))
        return FALSE;
    journal->LastNumber = record->Number;
    return TRUE;
}

void CloseRollbackJournal(RollbackJournal* journal) {
    if (journal->File != INVALID_HANDLE_VALUE)
        CloseHandle(journal->File);
    journal->File = INVALID_HANDLE_VALUE;
}

RollbackRecord* ReadRollbackJournal(const char* path, int* count) {
    *count = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    RollbackRecord* records = nullptr;
    DWORD size = GetFileSize(file, nullptr);
    DWORD capacity = size == INVALID_FILE_SIZE ? 0 : size / ROLLBACK_RECORD_BYTES;
    if (capacity > 0)
        records = static_cast<RollbackRecord*>(malloc(capacity * ROLLBACK_RECORD_BYTES));
    DWORD whole = 0;
    while (records && whole < capacity) {
        RollbackRecord* record = &records[whole];
        DWORD read = 0;
        if (!ReadFile(file, record, ROLLBACK_RECORD_BYTES, &read, nullptr) ||
            read != ROLLBACK_RECORD_BYTES)
            break;
        if (record->Magic != ROLLBACK_RECORD_MAGIC || record->Number != whole + 1 ||
            record->Checksum != ComputeRecordChecksum(record) ||
            record->Path[PATH_CHARS - 1] != '\0')
            break;
        ++whole;
    }
    CloseHandle(file);
    if (whole == 0) {
        free(records);
        return nullptr;
    }
    *count = static_cast<int>(whole);
    return records;
}

// FNV-1a over the record up to its checksum field.
static DWORD ComputeRecordChecksum(const RollbackRecord* record) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
    DWORD hash = 2166136261u;
    for (DWORD i = 0; i < offsetof(RollbackRecord, Checksum); ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}
