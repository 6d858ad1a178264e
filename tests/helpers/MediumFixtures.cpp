#include "MediumFixtures.h"

#include "TestFiles.h"

int RunMediumBuilder(const std::string& arguments) {
    ProcessResult result = RunProgram("\"" + BinDirectory() + "MKMEDIUM.EXE\" " + arguments);
    if (!result.started || !result.finished)
        return -1;
    return static_cast<int>(result.exitCode);
}

bool CompressFixture(const std::string& source, const std::string& target, bool stamp) {
    std::string arguments = stamp ? "/Z /STAMP " : "/Z ";
    return RunMediumBuilder(arguments + "\"" + source + "\" \"" + target + "\"") == 0;
}
