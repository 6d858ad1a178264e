/*
 * Tests registering file associations for a list of extensions: each entry gets a KLOVA_ ProgID
 * with description, icon and open command, and the user's Explorer choice is pointed at it.
 * BackupAssociations, called first as in the install order, saves any foreign machine or per-user
 * association under OldExts of the product key. Several tests repeat the backup and registration
 * pair to check what a reinstall keeps or replaces. The fixture clears the test extensions, their
 * ProgIDs and choices and the product key in both hives before and after each test, but spares
 * .pdf and puts back its default value.
 */
#include <gtest/gtest.h>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "shell/Associations.h"

#include <string>
#include <vector>

namespace {

const char TestProductKey[] = "SOFTWARE\\KlovaShellTest";
const char TargetDir[] = "C:\\Program Files\\Klova32";
// The expected icon and command paths join TargetDir, a backslash and this name.
const char MainProgram[] = "KLOVAW32.EXE";
const char ChoiceBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

std::string ChoiceKey(const std::string& extension) {
    return ChoiceBase + extension;
}

// Every test works on these extensions and on the test product key; PDF has an association
// of Wine's own, which is put back.
class AssociationsTest : public testing::Test {
  protected:
    void SetUp() override {
        // Read before Clean; Clean spares the .pdf key itself and removes only its KLOVA_ ProgID
        // and user choice.
        hadPdf_ = ReadRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, &pdfProgId_);
        Clean();
    }
    void TearDown() override {
        Clean();
        // Only the default value is put back, and only if .pdf had one before the test.
        if (hadPdf_)
            WriteRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, pdfProgId_);
        if (productKey_)
            RegCloseKey(productKey_);
    }

    void Clean() {
        for (const char* extension : {"PLT", "HPG", "HGL", "KLOVA", "PDF", "EXTRA"}) {
            // lstrcmpiA ignores case, so the "PDF" entry spares the ".pdf" key.
            if (lstrcmpiA(extension, "PDF") != 0)
                DeleteRegTree(HKEY_CLASSES_ROOT, std::string(".") + extension);
            DeleteRegTree(HKEY_CLASSES_ROOT, std::string("KLOVA_") + extension);
            DeleteRegTree(HKEY_CURRENT_USER, ChoiceKey(extension));
        }
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey);
        DeleteRegTree(HKEY_CURRENT_USER, TestProductKey);
    }

    // Creates or opens the test key with full access and keeps the handle in productKey_ for
    // TearDown to close.
    HKEY OpenProductKey() {
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, TestProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &productKey_, nullptr);
        return productKey_;
    }

    bool hadPdf_ = false;
    std::string pdfProgId_;
    HKEY productKey_ = nullptr;
};

TEST_F(AssociationsTest, OwnProgIdIsPrefixAndWholeExtensionInAnyCase) {
    // Own means the "KLOVA_" prefix followed by exactly the extension, both compared ignoring
    // case: "klova_PLT" is own for "plt"; a longer or shorter rest, a missing underscore, an empty
    // ID or the bare prefix are not.
    struct Case {
        const char* extension;
        const char* progId;
        BOOL own;
    } cases[] = {
        {"PLT", "KLOVA_PLT", TRUE}, {"plt", "klova_PLT", TRUE}, {"PLT", "KLOVA_PLTX", FALSE},
        {"PLT", "KLOVA_PL", FALSE}, {"PLT", "KLOVAPLT", FALSE}, {"PLT", "pltfile", FALSE},
        {"PLT", "", FALSE},         {"PLT", "KLOVA_", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnProgId(c.extension, c.progId), c.own) << c.extension << " " << c.progId;
}

TEST_F(AssociationsTest, DefaultListRegistersFourExtensionsByKind) {
    // Entries separated by comma and space, DDE off.
    RegisterAssociations("PLT, HPG, HGL, KLOVA", MainProgram, TargetDir, FALSE);

    // Plotter formats share a description and icon index 0; the archive type uses index 1, and
    // PDF, in a later test, index 2.
    struct Case {
        const char* extension;
        const char* description;
        const char* icon;
    } cases[] = {
        {"PLT", "Plotter File", "C:\\Program Files\\Klova32\\KLOVAW32.EXE,0"},
        {"HPG", "Plotter File", "C:\\Program Files\\Klova32\\KLOVAW32.EXE,0"},
        {"HGL", "Plotter File", "C:\\Program Files\\Klova32\\KLOVAW32.EXE,0"},
        {"KLOVA", "KLOVA Archive", "C:\\Program Files\\Klova32\\KLOVAW32.EXE,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        std::string progId = std::string("KLOVA_") + c.extension;
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string(".") + c.extension), progId);
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, progId), c.description);
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, progId + "\\DefaultIcon"), c.icon);
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, progId + "\\Shell"), "Open");
        // The program path is quoted and "%1" passed as one quoted argument; without DDE there is
        // no DDEExec key.
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, progId + "\\Shell\\Open\\Command"),
                  "\"C:\\Program Files\\Klova32\\KLOVAW32.EXE\" \"%1\"");
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, progId + "\\Shell\\Open\\DDEExec"));

        // The user's choice names the ProgID, which is also listed under OpenWithProgids.
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, ChoiceKey(c.extension), "Progid"), progId);
        DWORD type = 0;
        // Set to 99 so a zero read back shows the entry has no data; it must also be REG_NONE.
        DWORD size = 99;
        ASSERT_TRUE(ReadRegValueType(HKEY_CURRENT_USER,
                                     ChoiceKey(c.extension) + "\\OpenWithProgids", progId.c_str(),
                                     &type, &size));
        EXPECT_EQ(type, (DWORD)REG_NONE);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(AssociationsTest, WildcardListKeepsTheCaseOfEachExtension) {
    // A writable array, so the check that follows shows the list is left as it was.
    char list[] = "*.plt;*.hpg";
    RegisterAssociations(list, MainProgram, TargetDir, FALSE);

    EXPECT_STREQ(list, "*.plt;*.hpg");
    // In the "*.ext;" form each extension keeps its lower case in both key name and ProgID.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".plt"), "KLOVA_plt");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".hpg"), "KLOVA_hpg");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, ChoiceKey("plt"), "Progid"), "KLOVA_plt");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_hpg"), "Plotter File");
}

TEST_F(AssociationsTest, PdfInTheOrdinaryListIsAPdfFile) {
    // A space alone separates entries; a pdf entry gets the PDF description and icon index 2.
    RegisterAssociations("PLT pdf", MainProgram, TargetDir, FALSE);

    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), "KLOVA_pdf");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_pdf"), "PDF File");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_pdf\\DefaultIcon"),
              "C:\\Program Files\\Klova32\\KLOVAW32.EXE,2");
}

TEST_F(AssociationsTest, ListOfSeparatorsOnlyDoesNothing) {
    // Only blanks, commas, semicolons, stars and dots: no entry results, so no OldExts key is
    // written and no bare "KLOVA_" ProgID is created.
    RegisterAssociations(" ,;*. ", MainProgram, TargetDir, FALSE);
    BackupAssociations(OpenProductKey(), TestProductKey, "");

    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::string(TestProductKey) + "\\OldExts"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_"));
}

TEST_F(AssociationsTest, ForeignProgIdIsBackedUpOnceAndNotAfterOwnInstall) {
    ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, ".PLT", nullptr, "Foreign.Plot"));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Progid", "Foreign.User"));
    HKEY product = OpenProductKey();
    // The same OldExts path serves both hives: the machine ProgID goes to HKEY_LOCAL_MACHINE, the
    // user's choice to HKEY_CURRENT_USER.
    std::string machineBackup = std::string(TestProductKey) + "\\OldExts\\PLT";

    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, machineBackup, "Progid"), "Foreign.Plot");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, machineBackup, "Progid"), "Foreign.User");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".PLT"), "KLOVA_PLT");

    // A second install finds its own association and keeps the first backup.
    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    // The second backup finds KLOVA_PLT, the product's own, and leaves the first backup untouched.
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, machineBackup, "Progid"), "Foreign.Plot");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, machineBackup, "Progid"), "Foreign.User");

    // A different foreign association found later replaces the backup.
    ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, ".PLT", nullptr, "Other.Plot"));
    // The single-extension BackupAssociation replaces the backup once the extension names a
    // foreign ProgID again.
    BackupAssociation(product, TestProductKey, "PLT");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, machineBackup, "Progid"), "Other.Plot");
}

TEST_F(AssociationsTest, UserChoiceWithOnlyAnApplicationIsSavedThenRemoved) {
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application", "PLOTVIEW.EXE"));
    std::string userBackup = std::string(TestProductKey) + "\\OldExts\\PLT";

    // Only the Application is saved; the machine backup key is not created.
    BackupAssociations(OpenProductKey(), TestProductKey, "PLT");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "PLOTVIEW.EXE");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "(missing)");
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, userBackup)); // .PLT had no association

    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    DWORD type, size;
    // Registration deletes the Application value and sets Progid to the product's ProgID.
    EXPECT_FALSE(
        ReadRegValueType(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application", &type, &size));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Progid"), "KLOVA_PLT");
}

// Values that the text reads cannot hold are kept with their type and bytes, before the
// registration overwrites them.
TEST_F(AssociationsTest, ValuesThatAreNotShortTextAreSavedAsTheyAre) {
    // Machine cases hold the extension's default value and are backed up as Progid in
    // HKEY_LOCAL_MACHINE; user cases keep their value name in HKEY_CURRENT_USER.
    struct Case {
        const char* extension;
        bool perUser;
        const char* valueName; // in the user's choice; the machine-wide one is the default
        RegValue stored;
    } cases[] = {
        {"PLT", false, nullptr, TextValue(REG_EXPAND_SZ, "%KLOVA_TEST%.Plot")},
        {"HPG", false, nullptr, TextValue(REG_SZ, std::string(300, 'p'))},
        {"HGL", true, "Progid", RegValue{REG_DWORD, std::string("\x05\0\0\0", 4)}},
        {"KLOVA", true, "Application", TextValue(REG_EXPAND_SZ, "%ProgramFiles%\\View\\V.EXE")},
        {"EXTRA", true, "Application", TextValue(REG_SZ, std::string(400, 'a') + ".EXE")},
    };
    const char list[] = "PLT, HPG, HGL, KLOVA, EXTRA";
    for (const Case& c : cases) {
        if (c.perUser)
            ASSERT_TRUE(
                WriteRegValue(HKEY_CURRENT_USER, ChoiceKey(c.extension), c.valueName, c.stored));
        else
            ASSERT_TRUE(WriteRegValue(HKEY_CLASSES_ROOT, std::string(".") + c.extension, nullptr,
                                      c.stored));
    }
    // A choice whose ProgID is a number reads as no choice at all.
    char progId[PROGID_CHARS] = "x";
    // Both buffers start as "x" so the read can be seen to clear them; a REG_DWORD Progid leaves
    // the Application empty too.
    char application[PROGID_CHARS] = "x";
    ReadAssociation(HKEY_CURRENT_USER, ChoiceKey("HGL").c_str(), progId, ARRAYSIZE(progId),
                    application, ARRAYSIZE(application));
    EXPECT_STREQ(progId, "");
    EXPECT_STREQ(application, "");

    // All five extensions go through backup and registration in one list.
    BackupAssociations(OpenProductKey(), TestProductKey, list);
    RegisterAssociations(list, MainProgram, TargetDir, FALSE);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        std::string backup = std::string(TestProductKey) + "\\OldExts\\" + c.extension;
        RegValue saved;
        ASSERT_TRUE(ReadRegValue(c.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, backup,
                                 c.valueName ? c.valueName : "Progid", &saved));
        // Type and bytes must match exactly: expandable text unexpanded, long texts uncut, the
        // four DWORD bytes unchanged.
        EXPECT_EQ(saved.type, c.stored.type);
        EXPECT_EQ(saved.bytes, c.stored.bytes);
        // Each extension ends up with the product's ProgID whatever odd value it held before.
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string(".") + c.extension),
                  std::string("KLOVA_") + c.extension);
    }
}

// "Open with... always" after an installation names another program beside the product's
// own ProgID; the registration deletes that choice, so a reinstall saves it first.
TEST_F(AssociationsTest, ProgramChosenAfterAnInstallIsSavedOnReinstall) {
    std::string userBackup = std::string(TestProductKey) + "\\OldExts\\PLT";
    HKEY product = OpenProductKey();
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Progid", "Foreign.User"));
    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);

    // The product's own program is nothing to restore: the first backup stays.
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application", "klovaw32.exe"));
    // "klovaw32.exe" is MainProgram in other letter case and still counts as the product's own, so
    // the backup stays Foreign.User with no Application.
    BackupAssociations(product, TestProductKey, "PLT");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "Foreign.User");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "(missing)");

    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application", "PLOTVIEW.EXE"));
    // A foreign Application replaces the whole user backup: the Application is saved and no
    // Progid, because the choice's Progid was KLOVA_PLT.
    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "PLOTVIEW.EXE");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "(missing)"); // it was our own
    // Registration then deletes the Application from the live choice.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application"), "(missing)");
}

// The per-user backup is one state of the user's choice, never a mix of two.
TEST_F(AssociationsTest, NewForeignUserChoiceReplacesTheWholeBackup) {
    std::string userBackup = std::string(TestProductKey) + "\\OldExts\\PLT";
    HKEY product = OpenProductKey();
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Progid", "Old.Prog"));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Application", "OLD.EXE"));
    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "Old.Prog");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "OLD.EXE");

    // Only Progid changes: the previous registration had already deleted the Application, so the
    // new backup has none either.
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PLT"), "Progid", "New.Prog"));
    BackupAssociations(product, TestProductKey, "PLT");
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "New.Prog");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "(missing)");

    // Only the product's own choice now: the backup is kept as it is.
    BackupAssociations(product, TestProductKey, "PLT");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Progid"), "New.Prog");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userBackup, "Application"), "(missing)");
}

TEST_F(AssociationsTest, DdeOnThenOffRemovesTheExecuteKey) {
    // With DDE the command gets /dde instead of "%1", the file name moves into the DDEExec string,
    // and no Application subkey is written.
    RegisterAssociations("PLT", MainProgram, TargetDir, TRUE);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\Command"),
              "\"C:\\Program Files\\Klova32\\KLOVAW32.EXE\" /dde");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\DDEExec"), "[open(\"%1\")]");
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\DDEExec\\Application"));

    // A Topic subkey is added so that registering without DDE has to remove DDEExec together with
    // its subkeys.
    ASSERT_TRUE(
        WriteRegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\DDEExec\\Topic", nullptr, "x"));
    RegisterAssociations("PLT", MainProgram, TargetDir, FALSE);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\Command"),
              "\"C:\\Program Files\\Klova32\\KLOVAW32.EXE\" \"%1\"");
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\DDEExec"));
}

TEST_F(AssociationsTest, WithoutProductKeyOnlyThePdfUserChoiceIsSaved) {
    // The install sequence backs up the ordinary list only through an open product key, and
    // PDF always, with the key or without it.
    ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, "Foreign.Pdf"));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PDF"), "Progid", "Foreign.UserPdf"));

    // With a null key no machine backup is made, but the user's choice is still saved under the
    // product key path in HKEY_CURRENT_USER.
    BackupAssociations(nullptr, TestProductKey, "PDF");
    RegisterAssociations("PDF", MainProgram, TargetDir, FALSE);

    std::string backup = std::string(TestProductKey) + "\\OldExts\\PDF";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, backup));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, backup, "Progid"), "Foreign.UserPdf");
    // The ProgID follows the list spelling "PDF", while ".pdf" reads the same key because registry
    // key names ignore case.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), "KLOVA_PDF");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PDF"), "PDF File");

    // Without a product key path the per-user backup is skipped as well.
    DeleteRegTree(HKEY_CURRENT_USER, TestProductKey);
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, ChoiceKey("PDF"), "Progid", "Foreign.UserPdf"));
    // With the path null as well, nothing is saved for the user.
    BackupAssociation(nullptr, nullptr, "PDF");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, backup));
}

TEST_F(AssociationsTest, ProgramPathGetsOneBackslashAndIsNeverCut) {
    // A target directory ending in a backslash gets no second one.
    RegisterAssociations("PLT", MainProgram, "D:\\Klova\\", FALSE);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\DefaultIcon"), "D:\\Klova\\KLOVAW32.EXE,0");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PLT\\Shell\\Open\\Command"),
              "\"D:\\Klova\\KLOVAW32.EXE\" \"%1\"");

    // "D:\" and 250 characters make 253; with the backslash and the 12-character program name the
    // program path is 266 characters.
    std::string longDir = "D:\\" + std::string(250, 'd');
    // The too-long program path is refused with ERROR_FILENAME_EXCED_RANGE and nothing is written,
    // neither extension key nor user choice.
    EXPECT_EQ(RegisterAssociation("HPG", MainProgram, longDir.c_str(), FALSE),
              ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".HPG"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, ChoiceKey("HPG")));
}

TEST_F(AssociationsTest, ExtensionTooLongForItsProgIdIsSkippedNotCut) {
    // One character longer than EXTENSION_MAX_CHARS.
    std::string longExtension(EXTENSION_MAX_CHARS + 1, 'E');
    std::string list = "PLT, " + longExtension;
    // The name cut to EXTENSION_MAX_CHARS gets a foreign entry too, so a registration that cut the
    // extension would change it.
    WriteRegText(HKEY_CLASSES_ROOT, "." + longExtension.substr(0, EXTENSION_MAX_CHARS), nullptr,
                 "Foreign.Long");
    ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, "." + longExtension, nullptr, "Foreign.Long"));

    BackupAssociations(OpenProductKey(), TestProductKey, list.c_str());
    RegisterAssociations(list.c_str(), MainProgram, TargetDir, FALSE);

    // The bad entry is skipped while PLT in the same list is still registered.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".PLT"), "KLOVA_PLT");
    for (size_t length : {longExtension.size(), (size_t)EXTENSION_MAX_CHARS}) {
        std::string extension = longExtension.substr(0, length);
        SCOPED_TRACE(length);
        // Both names keep their foreign ProgID and get neither a user choice nor a backup.
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "." + extension), "Foreign.Long");
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, ChoiceKey(extension)));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE,
                                  std::string(TestProductKey) + "\\OldExts\\" + extension));
    }
    // Called directly, the long extension is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegisterAssociation(longExtension.c_str(), MainProgram, TargetDir, FALSE),
              ERROR_INVALID_PARAMETER);
    // Clean does not know these names, so they are removed here.
    DeleteRegTree(HKEY_CLASSES_ROOT, "." + longExtension);
    DeleteRegTree(HKEY_CLASSES_ROOT, "." + longExtension.substr(0, EXTENSION_MAX_CHARS));
}

} // namespace
