// The boxes for the extra places of the main shortcut (Start Menu 421, Programs menu 423,
// Quick Launch 424): shown as an earlier setup stored them, and stored as the user left them,
// with the links made where they were ticked.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "ProductNames.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "resources/resource.h"

namespace {

const char kMainLink[] = "\\KLOVA - Plotter Simulator.lnk";

const char* YesNo(bool on) {
    return on ? "Yes" : "No";
}

// One place: its box, its stored value and the folder of its link (all users).
struct Place {
    int box;
    const char* value;
    int csidl;
    const char* subPath;
};

const Place kPlaces[] = {
    {IDC_LINK_STARTMENU, "LinkStartmenu", CSIDL_COMMON_STARTMENU, ""},
    {IDC_LINK_PROGRAMS, "LinkPrograms", CSIDL_COMMON_PROGRAMS, ""},
    {IDC_LINK_QUICKLAUNCH, "LinkQuick", CSIDL_COMMON_APPDATA,
     "\\Microsoft\\Internet Explorer\\Quick Launch"},
};

// Stored before the run, and wanted after it, per place in the order of kPlaces. The two
// cases differ for every place, and no two places agree within a case, so a box read or
// stored for another place shows.
struct LinkChoiceCase {
    const char* name;
    bool stored[3];
    bool chosen[3];
};

void PrintTo(const LinkChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkChoiceRunTest : public MediaSuite, public testing::WithParamInterface<LinkChoiceCase> {};

TEST_P(LinkChoiceRunTest, BoxesShowTheStoredChoicesAndStoreTheNewOnes) {
    const LinkChoiceCase& c = GetParam();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, kPlaces[i].value, YesNo(c.stored[i])));
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    bool shown[3] = {};
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(
        SetupProgram(), "/G* /DT " + Quote(target), [&](DWORD processId, BoxAnswerer& answerer) {
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            for (int i = 0; i < 3; ++i) {
                shown[i] = IsItemChecked(dialog, kPlaces[i].box);
                if (shown[i] != c.chosen[i])
                    ClickItem(dialog, kPlaces[i].box);
            }
            answerer.Queue(IDOK);
            PressButton(dialog, IDOK);
        });

    EXPECT_EQ(run.exitCode, 0u);
    for (int i = 0; i < 3; ++i) {
        const Place& place = kPlaces[i];
        SCOPED_TRACE(place.value);
        EXPECT_EQ(shown[i], c.stored[i]);
        std::string text;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, place.value, &text));
        EXPECT_EQ(text, YesNo(c.chosen[i]));
        std::string link = SpecialFolder(place.csidl) + place.subPath + kMainLink;
        EXPECT_EQ(PathExists(link), c.chosen[i]) << link;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkChoiceRunTest,
                         testing::Values(LinkChoiceCase{"StartMenuOnlyBecomesProgramsOnly",
                                                        {true, false, false},
                                                        {false, true, false}},
                                         LinkChoiceCase{"ProgramsAndQuickBecomeStartAndQuick",
                                                        {false, true, true},
                                                        {true, false, true}}),
                         [](const testing::TestParamInfo<LinkChoiceCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
