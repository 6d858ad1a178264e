// The run lock of SETUP.EXE and UNINSTKL.EXE, held by the test as another run of either
// program would hold it.
#pragma once

#include <windows.h>

// The documented name: deployment tools may wait for it.
inline const char kRunLockName[] = "Global\\KLOVA Setup Run";

// Holds the lock from construction until Release or the end of the object, on the thread
// that made it.
class RunLockHolder {
  public:
    RunLockHolder() : lock_(CreateMutexA(nullptr, FALSE, kRunLockName)) {
        DWORD waited = lock_ ? WaitForSingleObject(lock_, 0) : WAIT_FAILED;
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~RunLockHolder() { Release(); }
    RunLockHolder(const RunLockHolder&) = delete;
    RunLockHolder& operator=(const RunLockHolder&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (held_)
            ReleaseMutex(lock_);
        held_ = false;
        if (lock_)
            CloseHandle(lock_);
        lock_ = nullptr;
    }

  private:
    HANDLE lock_;
    bool held_ = false;
};
