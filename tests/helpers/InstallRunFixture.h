// Tests of whole installations: SETUP.EXE run as its own process from a medium of the test
// product, built once for the whole test program. Each test starts and ends without any trace
// of an installation, and with Wine's own .pdf association in place.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SetupProcess.h"

class InstallRunFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // SETUP.EXE on the shared medium.
    static std::string SetupProgram();
    // "PLT", "HPG", "HGL" and "KLOVA", whose association keys are removed with the traces.
    static const std::vector<std::string>& Extensions();

    // Constructed before SetUp and destroyed after TearDown: .pdf as Wine had it.
    PdfAssociationKeeper pdf_;
};
