// The frame of the end-to-end tests: the media come from the program's shelf (MediaShelf.h),
// and every test starts and ends without any trace of an installation, with Wine's own .pdf
// association and without a drive A: of a disk set.
//
//   class MySuite : public MediaSuite {};
//   class MyCases : public MediaSuite, public testing::WithParamInterface<MyCase> {};
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "MediaShelf.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"

class MediaSuite : public testing::Test {
  protected:
    void SetUp() override { RemoveInstallTraces(); }
    void TearDown() override {
        RemoveTestDrive('A');
        RemoveInstallTraces();
    }

    // SETUP.EXE on the shelf's test medium.
    static std::string SetupProgram() { return ShelfMedium() + "\\SETUP.EXE"; }

    // Constructed before SetUp and destroyed after TearDown: .pdf as Wine had it.
    PdfAssociationKeeper pdf_;
};
