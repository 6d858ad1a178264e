// MKMEDIUM: makes the installation medium (optionally a disk set) from the product's files.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MediumBuilder.h"
#include "MediumVerifier.h"

namespace {

const char USAGE[] =
    "usage: MKMEDIUM /IN:productdir /SETUP:setupprogram /OUT:mediumdir\n"
    "                [/VIEWER:viewerinstaller] [/DISK:size[K|M]]\n"
    "       MKMEDIUM /Z [/STAMP] file compressedfile\n"
    "       MKMEDIUM /VERIFY mediumdir\n"
    "\n"
    "  /IN      directory holding the product's files under their installed names\n"
    "  /SETUP   the setup program, copied to the medium (disk 1)\n"
    "  /OUT     medium directory to create (an existing one is replaced when done)\n"
    "  /VIEWER  PDF viewer installer, stored as PDFXV.EX_\n"
    "  /DISK    split into disk directories DISK1, DISK2 ... of at most size bytes\n"
    "  /Z       compress one file into the form lz32 expands\n"
    "  /STAMP   write the component checksum stamp before compressing\n"
    "  /VERIFY  check every disk of a built medium against its manifest (exit code 0: whole,\n"
    "           3: damaged or incomplete, 2: no manifest found)\n";

// Case-insensitive prefix match: "/in:C:\P" against "/IN:" stores "C:\P". A repeated option
// overwrites the earlier value, so the last one wins. An empty value is stored as given and is
// later rejected as missing if the option is required.
bool TakeValue(const char* argument, const char* name, std::string* value) {
    size_t length = strlen(name);
    if (_strnicmp(argument, name, length) != 0)
        return false;
    *value = argument + length;
    return true;
}

// Accepts a decimal count with an optional K (1024) or M (1048576) suffix and nothing after it, so
// "720K" gives 737280. Zero is refused. So is any value whose product with the unit would exceed
// 64 bits; this is tested by dividing the maximum by the unit before multiplying.
bool ParseSize(const std::string& text, uint64_t* size) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long long value = strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    uint64_t unit = 1;
    if (*end == 'k' || *end == 'K')
        unit = 1024, ++end;
    else if (*end == 'm' || *end == 'M')
        unit = 1024 * 1024, ++end;
    if (*end != '\0' || value == 0 || value > (~0ull) / unit)
        return false;
    *size = value * unit;
    return true;
}

// Every usage error ends here: an optional one-line reason, then the full usage text, both on
// stderr, and exit code 1.
int Usage(const char* problem) {
    if (problem)
        fprintf(stderr, "mkmedium: %s\n", problem);
    fputs(USAGE, stderr);
    return MKMEDIUM_EXIT_USAGE;
}

// argv[1] is /Z. An optional /STAMP may come right after it, and then exactly two arguments must
// remain: the source file and the compressed target.
int CompressOne(int argc, char** argv) {
    bool stamp = false;
    int next = 2;
    if (next < argc && _stricmp(argv[next], "/STAMP") == 0) {
        stamp = true;
        ++next;
    }
    if (argc - next != 2)
        return Usage("/Z needs a file and a compressed file");
    std::string error;
    if (!CompressFile(argv[next], argv[next + 1], stamp, &error)) {
        fprintf(stderr, "mkmedium: %s\n", error.c_str());
        return MKMEDIUM_EXIT_FAILED;
    }
    return MKMEDIUM_EXIT_OK;
}

} // namespace

int main(int argc, char** argv) {
    // /Z and /VERIFY are recognized only as the first argument. Anywhere later they fall through
    // and are rejected as unknown arguments.
    if (argc >= 2 && _stricmp(argv[1], "/Z") == 0)
        return CompressOne(argc, argv);
    if (argc >= 2 && _stricmp(argv[1], "/VERIFY") == 0) {
        if (argc != 3)
            return Usage("/VERIFY needs the medium's directory");
        return VerifyMedium(argv[2]);
    }

    MediumOptions options;
    // Any argument that is not a recognized option ends the run at once with a usage error; the
    // rest of the command line is not parsed.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        std::string size;
        if (TakeValue(argument, "/IN:", &options.inputDir) ||
            TakeValue(argument, "/SETUP:", &options.setupProgram) ||
            TakeValue(argument, "/OUT:", &options.outputDir) ||
            TakeValue(argument, "/VIEWER:", &options.viewerInstaller))
            continue;
        if (TakeValue(argument, "/DISK:", &size)) {
            if (!ParseSize(size, &options.diskSize))
                return Usage("/DISK needs a size in bytes, optionally with K or M");
            continue;
        }
        // /? must match exactly; /H is accepted in either case.
        if (strcmp(argument, "/?") == 0 || _stricmp(argument, "/H") == 0)
            return Usage(nullptr);
        std::string problem = std::string("unknown argument ") + argument;
        return Usage(problem.c_str());
    }
    // The required options are checked only after the whole command line is parsed, so the options
    // may appear in any order.
    if (options.inputDir.empty() || options.setupProgram.empty() || options.outputDir.empty())
        return Usage("/IN, /SETUP and /OUT are required");
    return BuildMedium(options);
}
