// The frame of the in-process rollback tests: a previous installation directory and a new
// target in a scratch folder; each test starts and ends without a product key, without a run
// in progress and without a journal write limit.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "TestState.h"
#include "install/InstallPath.h"
#include "install/Rollback.h"
#include "install/RollbackJournal.h"
#include "install/RollbackReplay.h"
#include "setup/SetupState.h"

class RollbackFixture : public testing::Test {
  protected:
    explicit RollbackFixture(const char* scratchTag) : root_(scratchTag) {}
    void SetUp() override {
        ResetSetupStateForTest();
        SetupState.AutoInstall = TRUE;
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        CreateDirectoryA(old_.c_str(), nullptr);
        CreateDirectoryA(target_.c_str(), nullptr);
        folder_ = target_ + "\\" + RollbackFolderName;
    }
    void TearDown() override {
        RollbackJournalWriteLimit = nullptr;
        FinishRollback(FALSE);
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        ResetSetupStateForTest();
    }

    ScratchDir root_;
    std::string old_ = root_.Join("old");
    std::string target_ = root_.Join("new");
    std::string folder_; // the run's rollback folder in the target
};
