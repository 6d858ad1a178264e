// The associations that the product took are given back from the backup that the
// association code wrote, and only where they are still the product's own.
#include <gtest/gtest.h>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "shell/AssociationRestore.h"
#include "shell/Associations.h"

#include <string>

namespace {

// A product key of this test's own; Clean deletes it in both HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, where the backups under OldExts live.
const char TestProductKey[] = "SOFTWARE\\KlovaRestoreTest";
const char TargetDir[] = "C:\\Program Files\\Klova32";
const char MainProgram[] = "KLOVAW32.EXE";
// The per-user Explorer choice key; it ends in the dot, so ChoiceKey takes the extension without
// one.
const char ChoiceBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
// KRTA serves most tests; KRTB only the test of backup value types.
const char* const Extensions[] = {"KRTA", "KRTB"};

std::string ChoiceKey(const std::string& extension) {
    return ChoiceBase + extension;
}

// The REG_SZ value; a restore that leaves an empty key behind differs from one that removes it.
std::string Text(HKEY root, const std::string& key, const char* value = nullptr) {
    std::string text;
    // A failed read may mean a missing value or a missing key; RegKeyExists tells the two apart.
    if (!ReadRegText(root, key, value, &text))
        return RegKeyExists(root, key) ? "(no value)" : "(no key)";
    return text;
}

// What a user and another program set up before the installation.
struct Before {
    // The default value of the extension key in HKEY_CLASSES_ROOT.
    const char* machineProgId; // null: .E is not there
    // The Progid and Application values of the user's choice key; a null userApplication means no
    // Application value.
    const char* userProgId;    // null: no per-user choice
    const char* userApplication;
};

class AssociationRestoreTest : public testing::Test {
  protected:
    void SetUp() override { Clean(); }
    void TearDown() override {
        Clean();
        if (productKey_)
            RegCloseKey(productKey_);
    }
    // For each test extension it removes the extension key, the KLOVA_ ProgID and the user's
    // choice, then the product key in both hives.
    static void Clean() {
        for (const char* extension : Extensions) {
            DeleteRegTree(HKEY_CLASSES_ROOT, std::string(".") + extension);
            DeleteRegTree(HKEY_CLASSES_ROOT, std::string("KLOVA_") + extension);
            DeleteRegTree(HKEY_CURRENT_USER, ChoiceKey(extension));
        }
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey);
        DeleteRegTree(HKEY_CURRENT_USER, TestProductKey);
    }

    // The setup's own steps: backup, then the product's association.
    void Install(const char* extension, const Before& before) {
        std::string dotted = std::string(".") + extension;
        if (before.machineProgId)
            WriteRegText(HKEY_CLASSES_ROOT, dotted, nullptr, before.machineProgId);
        if (before.userProgId)
            WriteRegText(HKEY_CURRENT_USER, ChoiceKey(extension), "Progid", before.userProgId);
        if (before.userApplication)
            WriteRegText(HKEY_CURRENT_USER, ChoiceKey(extension), "Application",
                         before.userApplication);
        // Opened once and reused; EachStateBeforeTheInstallationComesBack closes and clears it
        // itself after Clean has deleted the key.
        if (!productKey_)
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, TestProductKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &productKey_, nullptr);
        // Backup runs before registration so it sees the earlier state rather than the product's
        // own; the registration asks for DDE.
        BackupAssociation(productKey_, TestProductKey, extension);
        RegisterAssociation(extension, MainProgram, TargetDir, TRUE);
        ASSERT_EQ(Text(HKEY_CLASSES_ROOT, dotted), std::string("KLOVA_") + extension);
    }

    HKEY productKey_ = nullptr;
};

TEST_F(AssociationRestoreTest, EachStateBeforeTheInstallationComesBack) {
    const Before cases[] = {
        {nullptr, nullptr, nullptr},
        {"Foreign.Plot", nullptr, nullptr},
        {"Foreign.Plot", "Foreign.UserPlot", "FOREIGN.EXE"},
        {nullptr, nullptr, "VIEWER.EXE"},
        {nullptr, "Foreign.UserPlot", nullptr},
    };
    for (const Before& before : cases) {
        // A fresh product key each time: the open one would point at a deleted key.
        if (productKey_)
            RegCloseKey(productKey_);
        productKey_ = nullptr;
        Clean();
        const char* extension = Extensions[0];
        std::string dotted = std::string(".") + extension;
        Install(extension, before);
        // Restore takes the product key path, not a handle, and finds the backups under it.
        RestoreAssociation(TestProductKey, extension, MainProgram);

        std::string label = std::string(before.machineProgId ? before.machineProgId : "-") + "/" +
                            (before.userProgId ? before.userProgId : "-") + "/" +
                            (before.userApplication ? before.userApplication : "-");
        // An extension key that did not exist before is removed whole, and the product's KLOVA_
        // ProgID is gone in every case.
        if (before.machineProgId)
            EXPECT_EQ(Text(HKEY_CLASSES_ROOT, dotted), before.machineProgId) << label;
        else
            EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, dotted)) << label;
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, std::string("KLOVA_") + extension)) << label;
        // With no earlier user choice the whole choice key must be gone, not merely emptied.
        if (!before.userProgId && !before.userApplication) {
            EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, ChoiceKey(extension))) << label;
            continue;
        }
        EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension), "Progid"),
                  before.userProgId ? before.userProgId : "(no value)")
            << label;
        EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension), "Application"),
                  before.userApplication ? before.userApplication : "(no value)")
            << label;
        // Registration adds an OpenWithProgids subkey under the choice; restore removes it.
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, ChoiceKey(extension) + "\\OpenWithProgids"))
            << label;
    }
}

TEST_F(AssociationRestoreTest, WhatOthersKeepInTheExtensionKeyStays) {
    const char* extension = Extensions[0];
    std::string dotted = std::string(".") + extension;
    // Values and subkeys written by others before the installation.
    WriteRegText(HKEY_CLASSES_ROOT, dotted, "Content Type", "application/vnd.hp-hpgl");
    WriteRegText(HKEY_CLASSES_ROOT, dotted + "\\ShellNew", "NullFile", "");
    WriteRegText(HKEY_CURRENT_USER, ChoiceKey(extension) + "\\OpenWithList", "a", "OTHER.EXE");
    Install(extension, Before{nullptr, nullptr, nullptr});

    RestoreAssociation(TestProductKey, extension, MainProgram);

    // Only the default value goes: the key stays for Content Type and ShellNew, and the user's
    // choice key stays for OpenWithList, with its Progid removed.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, dotted), "(no value)");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, dotted, "Content Type"), "application/vnd.hp-hpgl");
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, dotted + "\\ShellNew"));
    EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension), "Progid"), "(no value)");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension) + "\\OpenWithList", "a"), "OTHER.EXE");
}

// The user gave the file type to another program after the installation.
TEST_F(AssociationRestoreTest, AChoiceMadeAfterTheInstallationIsLeftAlone) {
    const char* extension = Extensions[0];
    std::string dotted = std::string(".") + extension;
    Install(extension, Before{"Foreign.Plot", "Foreign.UserPlot", nullptr});
    // After the installation someone else changes the machine ProgID and adds an Application to
    // the user's choice.
    WriteRegText(HKEY_CLASSES_ROOT, dotted, nullptr, "Later.Plot");
    WriteRegText(HKEY_CURRENT_USER, ChoiceKey(extension), "Application", "LATER.EXE");

    RestoreAssociation(TestProductKey, extension, MainProgram);

    // Both changes survive; the user's Progid stays the product's own because the choice as a
    // whole is no longer the product's, while the KLOVA_ ProgID key is still removed.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, dotted), "Later.Plot");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension), "Application"), "LATER.EXE");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, ChoiceKey(extension), "Progid"), "KLOVA_KRTA");
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_KRTA"));
}

// A backup value of another type than REG_SZ is put back with its type and bytes.
TEST_F(AssociationRestoreTest, BackupValuesComeBackWithTheirStoredType) {
    const char* extension = Extensions[1];
    std::string dotted = std::string(".") + extension;
    Install(extension, Before{nullptr, nullptr, nullptr});
    const char expanded[] = "%ProgramFiles%\\Other\\PLOT.EXE";
    // The user backup gets a REG_EXPAND_SZ Application and the machine backup a 300-character
    // Progid, written directly over what Install saved.
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER,
                              std::string(TestProductKey) + "\\OldExts\\" + extension,
                              "Application", TextValue(REG_EXPAND_SZ, expanded)));
    WriteRegText(HKEY_LOCAL_MACHINE, std::string(TestProductKey) + "\\OldExts\\" + extension,
                 "Progid", std::string(300, 'p')); // longer than a ProgID buffer

    // The list form restores through the same backups, here with a one-entry list.
    RestoreAssociations(TestProductKey, "KRTB", MainProgram);

    // The long ProgID comes back whole, not cut to a buffer.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, dotted), std::string(300, 'p'));
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_TRUE(
        ReadRegValueType(HKEY_CURRENT_USER, ChoiceKey(extension), "Application", &type, &size));
    EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
    // sizeof(expanded) counts the terminator, so the restored value has the same bytes as the
    // backup.
    EXPECT_EQ(size, sizeof(expanded));
}

} // namespace
