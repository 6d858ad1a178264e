// Texts too long for the setup's buffers are refused, or lose only whole extensions; they are
// never cut into the name of something else. A decoy sits where each cut text would point.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "resources/resource.h"

namespace {

const char kDecoy[] = "a file of the user's";
const char kDecoyProgId[] = "UserOwnViewer";
const char kInstalled[] = "Your copy of Klova program has been installed.";

std::string TooLong(const char* switchName, const std::string& dir) {
    return std::string("The directory given with ") + switchName + " is too long:\n\"" + dir + "\"";
}

// Extensions E001, E002 ... and then one that a cut after limit characters would split. *whole
// is the list without that one, *fragment the piece of it within the limit.
std::string ListCutAt(size_t limit, std::string* whole, std::string* fragment,
                      std::vector<std::string>* names) {
    const std::string last = "LONGEXTENSIONXYZ";
    std::string list;
    for (int i = 1;; ++i) {
        char name[8];
        snprintf(name, sizeof(name), "E%03d", i);
        std::string next = list.empty() ? std::string(name) : list + ", " + name;
        if (next.size() + 4 > limit)
            break;
        list = next;
        names->push_back(name);
    }
    *whole = list;
    *fragment = last.substr(0, limit - whole->size() - 2);
    names->push_back(last);
    names->push_back(*fragment);
    return list + ", " + last;
}

class CutText : public MediaSuite {
  protected:
    void TearDown() override {
        RemoveInstallTraces(traced_);
        MediaSuite::TearDown();
    }
    // Association keys of the test's own extensions, removed with them.
    void Trace(const std::vector<std::string>& extensions) {
        traced_ = extensions;
        RemoveInstallTraces(traced_);
    }

    ScratchDir work_{"cut"};
    std::vector<std::string> traced_;
};

TEST_F(CutText, DirectoriesTooLongForTheSetupAreRefusedAtTheStart) {
    // An installation in place, which a run into the cut target would first remove.
    std::string previous = work_.Join("Previous");
    ASSERT_TRUE(CreateDirectoryA(previous.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(previous + "\\README.TXT", kDecoy));
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", previous));
    std::string cut;
    std::string longDir = LongPathBelow(work_.Path(), &cut);
    ASSERT_TRUE(PathExists(cut)); // a run into it would go on, after the cleanup
    std::string target = work_.Join("Klova");

    struct {
        const char* switchName;
        std::string arguments;
    } cases[] = {
        {"/DT", "/S /Q /DT " + Quote(longDir)},
        {"/DS", "/S /Q /DS " + Quote(longDir) + " /DT " + Quote(target)},
        {"/DT", "/DT " + Quote(longDir)}, // with the dialog, too: it would show the cut text
    };
    for (const auto& c : cases) {
        SetupProcessResult run = RunSetupProcess(SetupProgram(), c.arguments, {}, IDOK, 60000);
        EXPECT_EQ(run.exitCode, 2u) << c.arguments;
        ASSERT_EQ(run.boxes.size(), 1u) << c.arguments;
        EXPECT_EQ(run.boxes[0].text, TooLong(c.switchName, longDir));
        EXPECT_EQ(run.boxes[0].owner, nullptr);
        EXPECT_EQ(run.boxes[0].pressed, IDOK);
        std::string text;
        EXPECT_TRUE(ReadWholeFile(previous + "\\README.TXT", &text));
        EXPECT_EQ(text, kDecoy);
        std::string recorded;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
        EXPECT_EQ(recorded, previous);
        EXPECT_FALSE(PathExists(target));
    }
}

// Given with /EXT (kept to 272 characters, the room ", KLOVA" needs aside) or typed into the
// box (279 characters): the extension the limit splits is dropped whole, and the user's own
// association of its fragment stays.
TEST_F(CutText, ExtensionListsLoseOnlyWholeExtensions) {
    struct {
        const char* what;
        size_t limit;
        bool typed;
    } cases[] = {{"/EXT list", 272, false}, {"typed list", 279, true}};
    for (const auto& c : cases) {
        std::string whole, fragment;
        std::vector<std::string> names;
        std::string list = ListCutAt(c.limit, &whole, &fragment, &names);
        Trace(names);
        ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, "." + fragment, nullptr, kDecoyProgId));
        std::string target = work_.Join(c.typed ? "Typed" : "Given");

        SetupProcessResult run;
        if (c.typed) {
            run = RunSetupProcess(SetupProgram(), "/G* /DT " + Quote(target),
                                  [&](DWORD processId, BoxAnswerer& answerer) {
                                      HWND dialog = WaitForMainDialog(processId);
                                      ASSERT_NE(dialog, nullptr);
                                      WriteItemText(dialog, IDC_EXT_LIST, list.c_str());
                                      answerer.Queue(IDOK);
                                      PressButton(dialog, IDOK);
                                  });
        } else {
            run = RunSetupProcess(SetupProgram(),
                                  "/S /Q /EXT " + Quote(list) + " /DT " + Quote(target));
        }
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        ASSERT_EQ(run.boxes.size(), c.typed ? 1u : 0u) << c.what;
        if (c.typed) {
            EXPECT_EQ(run.boxes[0].text, kInstalled);
        }

        std::string stored;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "AssocExts", &stored));
        EXPECT_EQ(stored, c.typed ? whole : whole + ", KLOVA") << c.what;
        std::string progId;
        EXPECT_TRUE(ReadRegText(HKEY_CLASSES_ROOT, "." + fragment, nullptr, &progId));
        EXPECT_EQ(progId, kDecoyProgId) << c.what << ": ." << fragment;
        EXPECT_TRUE(ReadRegText(HKEY_CLASSES_ROOT, ".E001", nullptr, &progId)) << c.what;
        EXPECT_EQ(progId, "KLOVA_E001");
        RemoveInstallTraces(names);
    }
}

} // namespace
