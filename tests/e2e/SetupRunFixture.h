// The suite of SETUP.EXE's own runs from the shelf's test medium, shared by the files that
// test its dialog and its unattended runs.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "ProductNames.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "resources/resource.h"

#include <shlobj.h>

inline std::string CommonProgramsFolder() {
    return SpecialFolder(CSIDL_COMMON_PROGRAMS);
}

class SetupRunTest : public MediaSuite {};
