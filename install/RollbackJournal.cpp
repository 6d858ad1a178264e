/*
 * Writes and reads the journal as fixed-size records. An append stamps the next number, the run's
 * identifier and a checksum, writes and flushes, and on failure cuts the file back to the records
 * already counted in LastNumber. Reading stops at the first record that fails a check, so a tail
 * torn by a kill leaves the whole records before it. Writing goes through CreateRollbackJournal,
 * AppendRollbackRecord and CloseRollbackJournal; reading opens the file again with
 * OpenRollbackJournal.
 */
#include "install/RollbackJournal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

constexpr DWORD ROLLBACK_RECORD_MAGIC = 0x32524C4B; // "KLR2"
constexpr DWORD ROLLBACK_RECORD_BYTES = sizeof(RollbackRecord);
// The fields add up to the struct's size: it has no padding bytes that would be written and
// checksummed with unset contents.
static_assert(ROLLBACK_RECORD_BYTES ==
                  4 * 2 + ROLLBACK_RUN_ID_BYTES + 4 * 3 + 8 * 3 + PATH_CHARS + 4,
              "record layout");

DWORD (*RollbackJournalWriteLimit)(const RollbackRecord* record) = nullptr;

static BOOL WriteRecordBytes(HANDLE file, const RollbackRecord* record);
static void CutJournalBack(HANDLE file, DWORD records);
static DWORD ComputeRecordChecksum(const RollbackRecord* record);

BOOL CreateRollbackJournal(RollbackJournal* journal, const char* path, const BYTE* runId) {
    journal->LastNumber = 0;
    memcpy(journal->RunId, runId, ROLLBACK_RUN_ID_BYTES);
    // CREATE_NEW fails when a journal exists, so an earlier run's journal is never overwritten.
    journal->File = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return journal->File != INVALID_HANDLE_VALUE;
}

BOOL AppendRollbackRecord(RollbackJournal* journal, RollbackRecord* record) {
    if (journal->File == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    record->Magic = ROLLBACK_RECORD_MAGIC;
    // LastNumber only advances after a flushed write, so a failed append leaves its number for the
    // next one.
    record->Number = journal->LastNumber + 1;
    memcpy(record->RunId, journal->RunId, ROLLBACK_RUN_ID_BYTES);
    record->Path[PATH_CHARS - 1] = '\0';
    // Computed last: it covers every field set above.
    record->Checksum = ComputeRecordChecksum(record);
    if (!WriteRecordBytes(journal->File, record) || !FlushFileBuffers(journal->File)) {
        DWORD error = GetLastError();
        // A part of a record would end the journal for every record written after it.
        CutJournalBack(journal->File, journal->LastNumber);
        // CutJournalBack may change the last error, so the write's own error is kept.
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
        return FALSE;
    }
    journal->LastNumber = record->Number;
    return TRUE;
}

void CloseRollbackJournal(RollbackJournal* journal) {
    if (journal->File != INVALID_HANDLE_VALUE)
        CloseHandle(journal->File);
    journal->File = INVALID_HANDLE_VALUE;
}

HANDLE OpenRollbackJournal(const char* path) {
    return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

RollbackRecord* ReadRollbackJournal(HANDLE file, int* count) {
    *count = 0;
    DWORD size = GetFileSize(file, nullptr);
    // A trailing partial record is not counted: a file of 2.5 records' bytes gives capacity 2.
    DWORD capacity = size == INVALID_FILE_SIZE ? 0 : size / ROLLBACK_RECORD_BYTES;
    if (capacity == 0 || SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0)
        return nullptr;
    RollbackRecord* records =
        static_cast<RollbackRecord*>(malloc(capacity * ROLLBACK_RECORD_BYTES));
    DWORD whole = 0;
    // A failed malloc leaves whole at 0, so the result is null with count 0.
    while (records && whole < capacity) {
        RollbackRecord* record = &records[whole];
        DWORD read = 0;
        if (!ReadFile(file, record, ROLLBACK_RECORD_BYTES, &read, nullptr) ||
            read != ROLLBACK_RECORD_BYTES)
            break;
        // Number must equal the position + 1, so a gap or a repeat ends the list like a bad
        // checksum.
        if (record->Magic != ROLLBACK_RECORD_MAGIC || record->Number != whole + 1 ||
            record->Checksum != ComputeRecordChecksum(record) ||
            record->Path[PATH_CHARS - 1] != '\0' ||
            (whole > 0 && memcmp(record->RunId, records[0].RunId, ROLLBACK_RUN_ID_BYTES) != 0))
            break;
        ++whole;
    }
    if (whole == 0) {
        free(records);
        return nullptr;
    }
    *count = static_cast<int>(whole);
    return records;
}

static BOOL WriteRecordBytes(HANDLE file, const RollbackRecord* record) {
    DWORD limit =
        RollbackJournalWriteLimit ? RollbackJournalWriteLimit(record) : ROLLBACK_RECORD_BYTES;
    DWORD count = limit < ROLLBACK_RECORD_BYTES ? limit : ROLLBACK_RECORD_BYTES;
    DWORD written = 0;
    if (!WriteFile(file, record, count, &written, nullptr))
        return FALSE;
    // A write that succeeds but writes fewer bytes is still a failure.
    if (written == ROLLBACK_RECORD_BYTES)
        return TRUE;
    SetLastError(count < ROLLBACK_RECORD_BYTES ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return FALSE;
}

static void CutJournalBack(HANDLE file, DWORD records) {
    ULONGLONG end = static_cast<ULONGLONG>(records) * ROLLBACK_RECORD_BYTES;
    LONG high = static_cast<LONG>(end >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low part, so only GetLastError tells a failure.
    if (SetFilePointer(file, static_cast<LONG>(end & 0xFFFFFFFF), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return;
    // Failures here are ignored: AppendRollbackRecord already returns FALSE.
    SetEndOfFile(file);
    FlushFileBuffers(file);
}

// FNV-1a over the record up to its checksum field.
static DWORD ComputeRecordChecksum(const RollbackRecord* record) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
    DWORD hash = 2166136261u;
    // The Path bytes after its terminator are covered too.
    for (DWORD i = 0; i < offsetof(RollbackRecord, Checksum); ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}
