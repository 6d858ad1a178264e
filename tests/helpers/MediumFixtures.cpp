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

std::string FillerText(size_t bytes, unsigned seed) {
    std::string text(bytes, ' ');
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

std::string ReadLabel(const std::string& diskDir) {
    std::string label;
    ReadWholeFile(diskDir + "\\.windows-label", &label);
    while (!label.empty() && (label.back() == '\n' || label.back() == '\r'))
        label.pop_back();
    return label;
}
