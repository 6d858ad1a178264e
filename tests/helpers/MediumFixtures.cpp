/*
 * Runs the medium builder from bin/, with or without capturing its output, and helps tests prepare
 * its inputs: compressed fixtures, filler text and disk labels.
 */
#include "MediumFixtures.h"

#include "TestFiles.h"

int RunMediumBuilder(const std::string& arguments) {
    ProcessResult result = RunProgram("\"" + BinDirectory() + "MKMEDIUM.EXE\" " + arguments);
    // -1 marks a builder that could not start or did not finish, kept apart from the builder's own
    // exit codes.
    if (!result.started || !result.finished)
        return -1;
    return static_cast<int>(result.exitCode);
}

int RunMediumBuilder(const std::string& arguments, std::string* output) {
    output->clear();
    char tempDir[MAX_PATH] = "";
    char outputPath[MAX_PATH] = "";
    if (!GetTempPathA(ARRAYSIZE(tempDir), tempDir) ||
        !GetTempFileNameA(tempDir, "MKO", 0, outputPath))
        return -1;
    // The handle is made inheritable so that the child can write its standard output into the
    // temporary file.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE file = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    int exitCode = -1;
    if (file != INVALID_HANDLE_VALUE) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = file;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::string line = "\"" + BinDirectory() + "MKMEDIUM.EXE\" " + arguments;
        PROCESS_INFORMATION info = {};
        // Passing TRUE hands the inheritable file handle to the child as its standard output.
        if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &info)) {
            DWORD code = 0;
            if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(info.hProcess, &code))
                exitCode = static_cast<int>(code);
            else
                TerminateProcess(info.hProcess, 255);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
        CloseHandle(file);
        // The output is read only after the child has ended and this handle is closed, so
        // everything written to the file is there.
        ReadWholeFile(outputPath, output);
    }
    DeleteFileA(outputPath);
    return exitCode;
}

bool RemoveManifest(const std::string& dir) {
    return DeleteFileA((dir + "\\MANIFEST.SHA").c_str()) != 0;
}

bool CompressFixture(const std::string& source, const std::string& target, bool stamp) {
    std::string arguments = stamp ? "/Z /STAMP " : "/Z ";
    return RunMediumBuilder(arguments + "\"" + source + "\" \"" + target + "\"") == 0;
}

std::string FillerText(size_t bytes, unsigned seed) {
    std::string text(bytes, ' ');
    for (size_t i = 0; i < bytes; ++i) {
        // A linear congruential step in which bits 16 and up pick a letter, so the same seed
        // always gives the same text.
        seed = seed * 1103515245u + 12345u;
        text[i] = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

std::string ReadLabel(const std::string& diskDir) {
    std::string label;
    ReadWholeFile(diskDir + "\\.windows-label", &label);
    // Trailing line ends are stripped so that a label file written with a newline still compares
    // equal to "KLOVA3E".
    while (!label.empty() && (label.back() == '\n' || label.back() == '\r'))
        label.pop_back();
    return label;
}
