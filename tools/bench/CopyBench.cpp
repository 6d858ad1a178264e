// KLBENCH: timings of the copy engine and the medium builder, for scripts/bench.sh.
//   KLBENCH generate productdir megabytes    product files for every table row
//   KLBENCH build productdir setup mediumdir runs
//   KLBENCH copy mediumdir workdir runs
// Results are printed as "name seconds" lines (median over the runs), plus a few facts.
#include <windows.h>

#include <lzexpand.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediumBuilder.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "install/InstallFile.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "support/FilePath.h"

namespace {

// Every product table, used only to generate files; the copy timings use the three tables in
// COPIED_TABLES.
const InstallFileEntry* const ALL_TABLES[] = {MainFileTable, DriverFileTable, DocumentFileTable,
                                              ViewerLanguageTable};
// The rows of the three copied tables without their follow-up steps (main-library check,
// registration, per-user copy): those load and run the product's own modules, which is not
// the copy engine's work and would need the real modules on the medium.
std::vector<InstallFileEntry> CopyRows(const InstallFileEntry* table) {
    // The follow-up flags cleared from every copied row.
    const DWORD followUps =
        IFF_CHECK_MAIN_LIBRARY | IFF_REGISTER | IFF_REGISTER_OTHER_BITNESS | IFF_USER_COPY;
    std::vector<InstallFileEntry> rows;
    // A table ends at the first row with a null InstalledName; the copies keep that rule by
    // appending such a row.
    for (const InstallFileEntry* row = table; row->InstalledName; ++row)
        rows.push_back({row->SourceName, row->InstalledName, row->Flags & ~followUps});
    rows.push_back({nullptr, nullptr, 0});
    return rows;
}

// Built once at startup; the vectors are never resized afterwards, so the data pointers in
// COPIED_TABLES stay valid for the whole run.
std::vector<InstallFileEntry> MainRows = CopyRows(MainFileTable);
std::vector<InstallFileEntry> DriverRows = CopyRows(DriverFileTable);
std::vector<InstallFileEntry> DocumentRows = CopyRows(DocumentFileTable);
// Not const, because each copy run clears IFF_INSTALLED in these rows.
InstallFileEntry* const COPIED_TABLES[] = {MainRows.data(), DriverRows.data(), DocumentRows.data()};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Performance counter ticks divided by ticks per second give seconds as a double.
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Takes the vector by value so sorting leaves the caller's order alone; with an even count it
// averages the two middle values, for example {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir + "\\" + name;
}

// Deletes files and subfolders depth first and ignores every failure; the final RemoveDirectoryA
// succeeds only if the folder ended up empty.
void RemoveTreeQuietly(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Join(path, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeQuietly(Join(path, name));
            else
                DeleteFileA(Join(path, name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// Empties the folder, or creates it, before a run.
void FreshDirectory(const std::string& path) {
    RemoveTreeQuietly(path);
    CreateDirectoryA(path.c_str(), nullptr);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
    // Succeeds only when WriteFile reports every byte written.
    return ok && done == bytes.size();
}

// Program-like content: runs of code-ish bytes, repeated phrases, tables and some noise.
std::string ProductBytes(std::mt19937* generator, size_t size) {
    // The last word is four zero bytes, which strlen would count as 0, so the append below passes
    // 4 for any word starting with a zero byte.
    static const char* const words[] = {"Plotter",      "pen",          "HP-GL/2",
                                        "KLOVA",        "move",         "draw",
                                        "\x8B\x45\x08", "\x55\x8B\xEC", "\x00\x00\x00\x00"};
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Roughly one quarter 64 random bytes, one quarter a run of 32 to 95 bytes of a value from
        // 0 to 3, and half sixteen words each followed by a space.
        unsigned kind = (*generator)() % 4;
        if (kind == 0) {
            for (int i = 0; i < 64; ++i)
                bytes.push_back(static_cast<char>((*generator)() & 0xFF));
        } else if (kind == 1) {
            bytes.append(32 + (*generator)() % 64, static_cast<char>((*generator)() % 4));
        } else {
            for (int i = 0; i < 16; ++i) {
                const char* word = words[(*generator)() % ARRAYSIZE(words)];
                bytes.append(word, word[0] ? strlen(word) : 4);
                bytes.push_back(' ');
            }
        }
    }
    // The last chunk usually overshoots, so the result is cut to exactly size bytes.
    bytes.resize(size);
    return bytes;
}

int Generate(const std::string& productDir, double megabytes) {
    CreateDirectoryA(productDir.c_str(), nullptr);
    // Counts the rows of all tables first so each row gets a weight.
    size_t rows = 0;
    for (const InstallFileEntry* table : ALL_TABLES)
        for (const InstallFileEntry* row = table; row->InstalledName; ++row)
            ++rows;
    size_t total = static_cast<size_t>(megabytes * 1024 * 1024);
    // A fixed seed makes the same product tree, sizes and bytes on every run.
    std::mt19937 generator(40);
    std::vector<size_t> weights;
    size_t weightSum = 0;
    for (size_t i = 0; i < rows; ++i) {
        weights.push_back(1 + generator() % 20);
        weightSum += weights.back();
    }
    std::string list;
    size_t index = 0;
    for (const InstallFileEntry* table : ALL_TABLES) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row, ++index) {
            // Integer division happens before the weight: with 10 MiB (10485760 bytes) and a
            // weight sum of 500, each unit is 20971 bytes and a weight of 7 gives 146797; no file
            // is smaller than 64 bytes, and the sizes add up to about, not exactly, the total.
            size_t size = std::max<size_t>(64, total / weightSum * weights[index]);
            if (!WriteBytes(Join(productDir, row->InstalledName), ProductBytes(&generator, size))) {
                fprintf(stderr, "cannot write %s\n", row->InstalledName);
                return 2;
            }
            // Only rows whose medium name is a compressed name are listed, with the installed name
            // first.
            if (IsCompressedName(GetRowSourceName(row)))
                list += std::string(row->InstalledName) + " " + GetRowSourceName(row) + "\n";
        }
    }
    // The files the builder compresses (installed and medium name), for the comparison
    // with other compressors.
    WriteBytes(Join(productDir, "compressed.lst"), list);
    return 0;
}

int Build(const std::string& productDir, const std::string& setup, const std::string& medium,
          int runs) {
    MediumOptions options;
    options.inputDir = productDir;
    options.setupProgram = setup;
    options.outputDir = medium;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = Now();
        // BuildMedium runs with the same options each time; the first nonzero code stops the runs
        // and becomes the exit code.
        int code = BuildMedium(options);
        times.push_back(Now() - start);
        if (code != 0)
            return code;
    }
    // Prints the median build time in seconds.
    printf("builder %.4f\n", Median(times));
    return 0;
}

// The rhythm the copy engine had before it pumped by time: 512-byte blocks with a pump each.
constexpr DWORD OLD_BLOCK_BYTES = 512;
// A pause between two test messages to the main dialog, so they arrive at any moment.
constexpr DWORD POSTER_PAUSE_MS = 3;
// A private message in the WM_APP range, used only by the answer probe.
constexpr UINT WM_BENCH_PROBE = WM_APP + 7;

// The work the old copy algorithm did per 512-byte block of a compressed file, nothing else.
bool BareLoop(const std::string& sourceDir, const std::string& targetDir, bool pump) {
    for (InstallFileEntry* table : COPIED_TABLES) {
        for (InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string source = Join(sourceDir, GetRowSourceName(row));
            HANDLE file =
                CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // A missing medium file is skipped, not reported.
            if (file == INVALID_HANDLE_VALUE)
                continue;
            // The result of LZInit is used as it comes; for a file that is not compressed it is
            // the file handle itself, so LZRead copies the bytes as they are.
            INT lz = LZInit(static_cast<INT>(reinterpret_cast<INT_PTR>(file)));
            HANDLE target = CreateFileA(Join(targetDir, row->InstalledName).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            char buffer[OLD_BLOCK_BYTES];
            INT count;
            while ((count = LZRead(lz, buffer, ARRAYSIZE(buffer))) > 0) {
                // With pump set, messages are handled once per 512-byte block, as the old engine
                // did.
                if (pump)
                    PumpMessages();
                DWORD done;
                WriteFile(target, buffer, static_cast<DWORD>(count), &done, nullptr);
            }
            CloseHandle(target);
            LZClose(lz);
        }
    }
    return true;
}

bool LzCopyAll(const std::string& sourceDir, const std::string& targetDir) {
    for (InstallFileEntry* table : COPIED_TABLES) {
        for (InstallFileEntry* row = table; row->InstalledName; ++row) {
            OFSTRUCT sourceInfo = {}, targetInfo = {};
            std::string source = Join(sourceDir, GetRowSourceName(row));
            std::string target = Join(targetDir, row->InstalledName);
            // LZOpenFileA takes a writable string, hence the pointer to the first character.
            INT from = LZOpenFileA(&source[0], &sourceInfo, OF_READ);
            if (from < 0)
                continue;
            INT to = LZOpenFileA(&target[0], &targetInfo, OF_CREATE);
            // LZCopy expands the whole file in one call, with no message handling in between.
            LZCopy(from, to);
            LZClose(to);
            LZClose(from);
        }
    }
    return true;
}

bool PlainCopyAll(const std::string& expandedDir, const std::string& targetDir) {
    for (InstallFileEntry* table : COPIED_TABLES) {
        for (InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string source = Join(expandedDir, row->InstalledName);
            // Copies from the already expanded files: the baseline with no expansion at all.
            CopyFileA(source.c_str(), Join(targetDir, row->InstalledName).c_str(), FALSE);
        }
    }
    return true;
}

bool EngineCopy(const std::string& targetDir) {
    ULONGLONG total = 0;
    // The progress total is the sum of all three tables and is set before any copying.
    for (InstallFileEntry* table : COPIED_TABLES)
        total += SumTableBytes(table);
    SetProgressTotal(total);
    bool ok = true;
    for (InstallFileEntry* table : COPIED_TABLES)
        ok = CopyFileTable(table, targetDir.c_str()) && ok;
    UpdateProgressBar();
    return ok;
}

// How long a message posted to the main dialog waits for an answer while the engine copies:
// a second thread posts one, waits for its answer, pauses briefly and posts the next.
std::atomic<double> probeAnsweredAt{0};

// Records when a probe message arrives; the probe's thread waits for this time stamp.
INT_PTR CALLBACK ProbeDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_BENCH_PROBE) {
        probeAnsweredAt = Now();
        return TRUE;
    }
    return FALSE;
}

// Measures the longest delay between posting a probe message to the dialog and the dialog
// answering it, on its own thread for as long as the object lives.
class AnswerProbe {
  public:
    // thread_ is declared last, so dialog_, stop_ and worst_ are initialised before Run starts.
    explicit AnswerProbe(HWND dialog) : dialog_(dialog), thread_([this] { Run(); }) {}
    // The destructor ends the loop and waits for the thread, so worst_ is final once it returns.
    ~AnswerProbe() {
        stop_ = true;
        thread_.join();
    }
    double WorstMs() const { return worst_ * 1000; }

  private:
    void Run() {
        while (!stop_) {
            // 0 means not yet answered, so the stamp is reset before each post.
            probeAnsweredAt = 0;
            double posted = Now();
            PostMessageA(dialog_, WM_BENCH_PROBE, 0, 0);
            // Waits in 1 ms steps; stopping ends the wait even without an answer.
            while (!stop_ && probeAnsweredAt == 0)
                Sleep(1);
            // A probe cut off by stopping is not counted.
            if (probeAnsweredAt != 0)
                worst_ = std::max(worst_.load(), probeAnsweredAt - posted);
            // The pause makes the next probe arrive at a random point in the copy.
            Sleep(POSTER_PAUSE_MS);
        }
    }
    HWND dialog_;
    std::atomic<bool> stop_{false};
    std::atomic<double> worst_{0};
    std::thread thread_;
};

int Copy(const std::string& medium, const std::string& work, int runs) {
    std::string mediumCopy = medium;
    // SourceDirOverride points into mediumCopy's buffer, which lives until Copy returns.
    SetupState.SourceDirOverride = &mediumCopy[0];
    SetupState.Quiet = TRUE;
    // The main dialog is built from IDD_MAIN with the probe's dialog procedure, so the probe
    // messages are answered by a window on this thread, the one that runs the copy.
    SetupState.hMainDlg = CreateDialogParamA(SetupState.hResources, MAKEINTRESOURCEA(IDD_MAIN),
                                             nullptr, ProbeDialogProc, 0);
    SetupState.hProgressDlg = CreateProgressWindow(SetupState.hMainDlg);

    std::string expanded = Join(work, "expanded");
    std::string target = Join(work, "target");
    // A first engine copy produces the expanded files for plain_copy and for the size count.
    FreshDirectory(expanded);
    if (!EngineCopy(expanded)) {
        fprintf(stderr, "the copy engine failed on %s\n", medium.c_str());
        return 2;
    }
    ULONGLONG expandedBytes = 0;
    for (InstallFileEntry* table : COPIED_TABLES) {
        for (InstallFileEntry* row = table; row->InstalledName; ++row) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExA(Join(expanded, row->InstalledName).c_str(),
                                     GetFileExInfoStandard, &data))
                expandedBytes += data.nFileSizeLow;
        }
    }
    printf("expanded_bytes %llu\n", expandedBytes);

    struct Contender {
        const char* name;
        bool (*run)(const std::string& medium, const std::string& expanded,
                    const std::string& target);
    } contenders[] = {
        {"engine", [](const std::string&, const std::string&,
                      const std::string& t) { return EngineCopy(t); }},
        {"bare_loop", [](const std::string& m, const std::string&,
                         const std::string& t) { return BareLoop(m, t, true); }},
        {"bare_loop_no_pump", [](const std::string& m, const std::string&,
                                 const std::string& t) { return BareLoop(m, t, false); }},
        {"lzcopy", [](const std::string& m, const std::string&,
                      const std::string& t) { return LzCopyAll(m, t); }},
        {"plain_copy", [](const std::string&, const std::string& e,
                          const std::string& t) { return PlainCopyAll(e, t); }},
    };
    std::vector<std::vector<double>> times(ARRAYSIZE(contenders));
    std::vector<double> worstAnswers;
    // Interleaved, so a slow moment of the machine hits every contender alike.
    for (int i = 0; i < runs; ++i) {
        for (size_t c = 0; c < ARRAYSIZE(contenders); ++c) {
            FreshDirectory(target);
            // IFF_INSTALLED is cleared on every row before each run so all contenders start from
            // the same row flags.
            for (InstallFileEntry* table : COPIED_TABLES)
                for (InstallFileEntry* row = table; row->InstalledName; ++row)
                    row->Flags &= ~IFF_INSTALLED;
            // Only the engine is watched: the probe's thread would slow the others alike.
            AnswerProbe* probe = c == 0 ? new AnswerProbe(SetupState.hMainDlg) : nullptr;
            double start = Now();
            contenders[c].run(medium, expanded, target);
            times[c].push_back(Now() - start);
            if (probe) {
                // Handles the probe posted last before its worst delay is read.
                PumpMessages(); // the last probe's answer
                worstAnswers.push_back(probe->WorstMs());
                delete probe;
            }
        }
    }
    // One median per contender, in seconds, in the order of the table.
    for (size_t c = 0; c < ARRAYSIZE(contenders); ++c)
        printf("%s %.4f\n", contenders[c].name, Median(times[c]));
    // The largest of the per-run worst delays, in milliseconds.
    printf("engine_worst_answer_ms %.1f\n",
           *std::max_element(worstAnswers.begin(), worstAnswers.end()));
    // Removes the work folders and both windows, and clears their handles in SetupState.
    RemoveTreeQuietly(target);
    RemoveTreeQuietly(expanded);
    DestroyWindow(SetupState.hProgressDlg);
    SetupState.hProgressDlg = nullptr;
    DestroyWindow(SetupState.hMainDlg);
    SetupState.hMainDlg = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The executable's own module serves as the resource module, so IDD_MAIN is loaded from it.
    SetupState.hInstance = GetModuleHandleA(nullptr);
    SetupState.hResources = SetupState.hInstance;
    std::string command = argc > 1 ? argv[1] : "";
    // Each command needs an exact argument count; anything else prints the usage and exits with 1.
    if (command == "generate" && argc == 4)
        return Generate(argv[2], atof(argv[3]));
    if (command == "build" && argc == 6)
        return Build(argv[2], argv[3], argv[4], atoi(argv[5]));
    if (command == "copy" && argc == 5)
        return Copy(argv[2], argv[3], atoi(argv[4]));
    fprintf(stderr, "usage: KLBENCH generate productdir megabytes\n"
                    "       KLBENCH build productdir setup mediumdir runs\n"
                    "       KLBENCH copy mediumdir workdir runs\n");
    return 1;
}
