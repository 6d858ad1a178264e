// What the rollback trusts, through real runs of SETUP.EXE: a journal planted in the target of
// an earlier installation is never replayed, whatever the registry says of its folder; and a
// journal that cannot be written (a full disk at the record, injected by SETUPJF.EXE) ends
// the installation undone, never reported as done.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "install/RollbackJournal.h"

namespace {

const char kFolderName[] = "~KLOVA";
const char kPlantedBytes[] = "planted in place of the decoy";

using RollbackTrustTest = MediaSuite;

// What an older setup wrote for a run, and what a run of another setup writes: values that
// name the planted folder without the planted journal's identifier.
enum class Claim { None, OlderSetupValue, AnotherRunsValue };

bool AppendRecord(RollbackJournal* journal, DWORD kind, const std::string& path, DWORD flags) {
    RollbackRecord record = {};
    record.Kind = kind;
    record.Flags = flags;
    lstrcpynA(record.Path, path.c_str(), ARRAYSIZE(record.Path));
    return AppendRollbackRecord(journal, &record) != FALSE;
}

// A journal as the setup writes one, checksums and all, whose undo would delete
// deletedDecoy, put the planted bytes in place of replacedDecoy and unregister (load) dll.
bool PlantJournal(const std::string& target, const std::string& deletedDecoy,
                  const std::string& replacedDecoy, const std::string& dll) {
    std::string folder = target + "\\" + kFolderName;
    const BYTE id[ROLLBACK_RUN_ID_BYTES] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                                            0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
    RollbackJournal journal;
    if (!CreateDirectoryA(folder.c_str(), nullptr) ||
        !CreateRollbackJournal(&journal, (folder + "\\J").c_str(), id))
        return false;
    bool planted = AppendRecord(&journal, ROLLBACK_BEGIN, target, 0) &&
                   AppendRecord(&journal, ROLLBACK_REPLACED, replacedDecoy, 0) &&
                   WriteWholeFile(folder + "\\2", kPlantedBytes) &&
                   AppendRecord(&journal, ROLLBACK_CREATED, deletedDecoy, 0) &&
                   AppendRecord(&journal, ROLLBACK_REGISTERED, dll, IFF_OPTIONAL | IFF_REGISTER);
    CloseRollbackJournal(&journal);
    return planted;
}

std::string FileText(const std::string& path) {
    std::string bytes;
    return ReadWholeFile(path, &bytes) ? bytes : "(missing)";
}

TEST_F(RollbackTrustTest, PlantedJournalIsNeverReplayed) {
    struct {
        const char* name;
        Claim claim;
    } cases[] = {
        {"found in the target", Claim::None},
        {"named by an older setup's value", Claim::OlderSetupValue},
        {"named by the value of another run", Claim::AnotherRunsValue},
    };
    for (const auto& c : cases) {
        RemoveInstallTraces();
        ScratchDir work("rbt");
        std::string target = work.Join("Klova");
        ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), target, true)) << c.name;
        std::string deleted = work.Join("decoy-deleted.txt");
        std::string replaced = work.Join("decoy-replaced.txt");
        ASSERT_TRUE(WriteWholeFile(deleted, "the first decoy"));
        ASSERT_TRUE(WriteWholeFile(replaced, "the second decoy"));
        std::string dll = work.Join("KLOVAS32.DLL");
        ASSERT_TRUE(CopyFileA((BinDirectory() + "LOADMARK.DLL").c_str(), dll.c_str(), FALSE));
        ASSERT_TRUE(PlantJournal(target, deleted, replaced, dll)) << c.name;
        std::string folder = target + "\\" + kFolderName;
        std::string journal = FileText(folder + "\\J");
        if (c.claim != Claim::None) {
            ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "Rollback", folder));
        }
        if (c.claim == Claim::AnotherRunsValue) {
            std::string lines = "Folder=" + folder + '\0' + "Previous=" + work.Path() + '\0';
            ASSERT_TRUE(WriteRegValue(HKEY_LOCAL_MACHINE, kProductKey,
                                      "Rollback 0123456789ABCDEF0123456789ABCDEF",
                                      RegValue{REG_MULTI_SZ, lines + '\0'}));
        }

        SetupProcessResult run = RunSetupProcess(ShelfReleases().newMedium + "\\SETUP.EXE",
                                                 "/S /Q /G- /DT " + Quote(target));
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        EXPECT_TRUE(run.boxes.empty()) << c.name << ": " << run.boxes[0].text;
        EXPECT_EQ(FileText(deleted), "the first decoy") << c.name;
        EXPECT_EQ(FileText(replaced), "the second decoy") << c.name;
        EXPECT_FALSE(PathExists(dll + ".LOADED")) << c.name;
        // Installed all the same; the planted folder is kept, out of the way, as it was.
        EXPECT_EQ(FileText(target + "\\README.TXT"),
                  FileText(ShelfReleases().newProduct + "\\README.TXT"))
            << c.name;
        EXPECT_EQ(FileText(target + "\\" + kFolderName + ".1\\J"), journal) << c.name;
        EXPECT_FALSE(PathExists(folder)) << c.name;
        std::vector<std::string> left = SnapshotRegistry(HKEY_LOCAL_MACHINE, kProductKey);
        for (const std::string& line : left)
            EXPECT_EQ(line.find("Rollback"), std::string::npos) << c.name << ": " << line;
    }
}

// SETUPJF.EXE fails the journal's write of one kind of record, half of it on the disk.
class JournalFault {
  public:
    explicit JournalFault(DWORD kind) {
        SetEnvironmentVariableA("KLOVA_JOURNAL_FAULT", std::to_string(kind).c_str());
    }
    ~JournalFault() { SetEnvironmentVariableA("KLOVA_JOURNAL_FAULT", nullptr); }
};

TEST_F(RollbackTrustTest, JournalThatCannotBeWrittenEndsTheInstallationUndone) {
    struct {
        const char* name;
        DWORD kind;
    } cases[] = {
        {"a previous file's replacement", ROLLBACK_REPLACED},
        {"a registration", ROLLBACK_REGISTERED},
        {"the per-user copy", ROLLBACK_USER_COPY},
        {"the commit", ROLLBACK_COMMIT},
    };
    for (const auto& c : cases) {
        RemoveInstallTraces();
        ScratchDir work("rbj");
        std::string target = work.Join("Klova");
        std::string medium = work.Join("medium");
        ASSERT_TRUE(CopyMedium(ShelfReleases().newMedium, medium));
        ASSERT_TRUE(CopyFileA((BinDirectory() + "SETUPJF.EXE").c_str(),
                              (medium + "\\SETUP.EXE").c_str(), FALSE));
        // Without a per-user copy before, the new installation makes one.
        ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), target, false)) << c.name;
        InstallationSnapshot before = SnapshotInstallation(target);

        SetupProcessResult run;
        {
            JournalFault fault(c.kind);
            run =
                RunSetupProcess(medium + "\\SETUP.EXE", "/S /Q /G- /DT " + Quote(target), {}, IDOK);
        }
        EXPECT_EQ(run.exitCode, 2u) << c.name;
        std::vector<std::string> texts = BoxTexts(run);
        EXPECT_EQ(texts, std::vector<std::string>{"Cannot write to file\n\"" + target + "\\" +
                                                  kFolderName + "\\J\".\nProbably disk is full."})
            << c.name;
        InstallationSnapshot after = SnapshotInstallation(target);
        EXPECT_EQ(after.files, before.files) << c.name;
        EXPECT_EQ(after.userCopy, before.userCopy) << c.name;
        EXPECT_EQ(after.registry, before.registry) << c.name;
        EXPECT_FALSE(PathExists(target + "\\" + kFolderName)) << c.name;
    }
}

} // namespace
