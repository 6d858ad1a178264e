#include "support/HashWorker.h"

#include <cstdlib>
#include <cstring>

#include "support/Sha256.h"

// One block in flight: while the worker hashes it, the caller prepares the next one.
static struct {
    HANDLE Thread;     // null: hashing runs on the caller's thread
    HANDLE BlockReady; // auto-reset: a block waits in Block
    HANDLE BlockDone;  // auto-reset, signalled while the worker is idle
    BYTE* Block;
    DWORD BlockCapacity;
    DWORD BlockCount;
    Sha256Hash Hash;
    BOOL Open;   // a stream is being hashed
    BOOL Failed; // the provider refused a block of it
    BOOL TriedThread;
} Worker;

static DWORD WINAPI HashWorkerThread(void*);
static void StartWorkerThread();
static void WaitForWorker();
static BOOL MakeBlockRoom(DWORD count);

BOOL BeginBackgroundSha256() {
    if (Worker.Open)
        CancelBackgroundSha256();
    if (!Worker.TriedThread)
        StartWorkerThread();
    Worker.Failed = FALSE;
    Worker.Open = BeginSha256(&Worker.Hash);
    return Worker.Open;
}

BOOL AddBackgroundSha256(const void* bytes, DWORD count) {
    if (!Worker.Open)
        return FALSE;
    if (!Worker.Thread) {
        if (!Worker.Failed)
            Worker.Failed = !AddSha256(&Worker.Hash, bytes, count);
        return !Worker.Failed;
    }
    WaitForWorker();
    if (Worker.Failed || !MakeBlockRoom(count)) {
        // No room for a copy: this block is hashed here, the next ones by the worker again.
        if (!Worker.Failed)
            Worker.Failed = !AddSha256(&Worker.Hash, bytes, count);
        SetEvent(Worker.BlockDone);
        return !Worker.Failed;
    }
    memcpy(Worker.Block, bytes, count);
    Worker.BlockCount = count;
    SetEvent(Worker.BlockReady);
    return TRUE;
}

BOOL EndBackgroundSha256(BYTE* digest) {
    if (!Worker.Open)
        return FALSE;
    WaitForWorker();
    BOOL done = !Worker.Failed && EndSha256(&Worker.Hash, digest);
    if (!done)
        CancelSha256(&Worker.Hash);
    Worker.Open = FALSE;
    if (Worker.Thread)
        SetEvent(Worker.BlockDone);
    return done;
}

void CancelBackgroundSha256() {
    if (!Worker.Open)
        return;
    WaitForWorker();
    CancelSha256(&Worker.Hash);
    Worker.Open = FALSE;
    if (Worker.Thread)
        SetEvent(Worker.BlockDone);
}

// Without a thread (no handles, no memory) everything is hashed on the caller's thread.
static void StartWorkerThread() {
    Worker.TriedThread = TRUE;
    Worker.BlockReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Worker.BlockDone = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (Worker.BlockReady && Worker.BlockDone)
        Worker.Thread = CreateThread(nullptr, 0, HashWorkerThread, nullptr, 0, nullptr);
    if (!Worker.Thread) {
        if (Worker.BlockReady)
            CloseHandle(Worker.BlockReady);
        if (Worker.BlockDone)
            CloseHandle(Worker.BlockDone);
        Worker.BlockReady = Worker.BlockDone = nullptr;
    }
}

// Returns once the worker has finished the block handed over last (BlockDone is then taken:
// the caller hands over the next block or sets it again).
static void WaitForWorker() {
    if (Worker.Thread)
        WaitForSingleObject(Worker.BlockDone, INFINITE);
}

static BOOL MakeBlockRoom(DWORD count) {
    if (count <= Worker.BlockCapacity)
        return TRUE;
    BYTE* grown = static_cast<BYTE*>(realloc(Worker.Block, count));
    if (!grown)
        return FALSE;
    Worker.Block = grown;
    Worker.BlockCapacity = count;
    return TRUE;
}

// Lives for the rest of the process; it touches nothing but the block and the hash.
static DWORD WINAPI HashWorkerThread(void*) {
    for (;;) {
        WaitForSingleObject(Worker.BlockReady, INFINITE);
        if (!AddSha256(&Worker.Hash, Worker.Block, Worker.BlockCount))
            Worker.Failed = TRUE;
        SetEvent(Worker.BlockDone);
    }
}
