// Linked only into SETUPJF.EXE, the setup that the tests build with a write fault in its
// rollback journal: the environment variable KLOVA_JOURNAL_FAULT names a record kind (its
// number), and every record of that kind reaches the disk only half before its write fails,
// as on a full disk. SETUP.EXE itself never sets the journal's seam.
#include <cstdlib>

#include "install/RollbackJournal.h"

namespace {

constexpr int FAULT_TEXT_CHARS = 16;
DWORD FailingKind = 0;

DWORD LimitFaultyRecord(const RollbackRecord* record) {
    return record->Kind == FailingKind ? sizeof(RollbackRecord) / 2 : sizeof(RollbackRecord);
}

struct JournalFaultSeam {
    JournalFaultSeam() {
        char text[FAULT_TEXT_CHARS];
        DWORD length = GetEnvironmentVariableA("KLOVA_JOURNAL_FAULT", text, ARRAYSIZE(text));
        if (length == 0 || length >= ARRAYSIZE(text))
            return;
        FailingKind = strtoul(text, nullptr, 10);
        if (FailingKind)
            RollbackJournalWriteLimit = LimitFaultyRecord;
    }
} Seam;

} // namespace
