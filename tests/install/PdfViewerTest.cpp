#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestState.h"
#include "BoxAnswerer.h"
#include "TestFiles.h"
#include "RegistryRead.h"
#include "ViewerStandins.h"
#include "install/PdfViewer.h"
#include "install/ViewerControlQuery.h"
#include "setup/SetupState.h"
#include "standins/pdfviewer/ViewerIds.h"

namespace {

// The exact texts the message-box answerer must have captured, compared whole, so any change to
// the wording in setup fails these tests.
const char MissingText[] = "Setup cannot open some source component (PDFXV.EX_). It seems that "
                           "the KLOVA installation package is incomplete.";
const char BadVersionText[] = "Bad version number of the PDFXV.EX_ file!";
// Four 16-bit parts packed from high to low: 2, 0, 52 (0x34) and 0 give 0x0002000000340000.
constexpr ULONGLONG V2_0_52_0 = 0x0002000000340000ull;

// A setup record whose source directory is a scratch medium, and no viewer variable.
class ViewerInstaller : public testing::Test {
  protected:
    // The reset comes first so that the SourceDirOverride set below is not wiped. The override
    // keeps a pointer, so the fixture's own buffer must outlive each call under test.
    void SetUp() override {
        ResetSetupStateForTest();
        lstrcpynA(sourceDir_, medium_.Path().c_str(), ARRAYSIZE(sourceDir_));
        SetupState.SourceDirOverride = sourceDir_;
        // With the variable cleared, only the scratch medium is searched unless a test sets the
        // variable itself.
        SetEnvironmentVariableA(ViewerInstallerEnvVar, nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableA(ViewerInstallerEnvVar, nullptr);
        // The fixture owns the path that CheckViewerInstaller leaves and frees it. Setting it back
        // to null keeps the next test's null checks meaningful.
        free(SetupState.PdfInstallerPath);
        SetupState.PdfInstallerPath = nullptr;
        SetupState.SourceDirOverride = nullptr;
    }
    ScratchDir medium_{"medium"};
    char sourceDir_[MAX_PATH];
};

} // namespace

TEST_F(ViewerInstaller, FoundInTheSetupDirectoryBeforeTheVariable) {
    ScratchDir other("other");
    // The expected path shows that whatever variant is placed, it ends up under the name
    // PDFXV.EX_.
    ASSERT_TRUE(PlaceViewerInstaller("PDFXV-2.0.52.0.exe", medium_.Path()));
    ASSERT_TRUE(PlaceViewerInstaller("PDFXV-2.1.0.0.exe", other.Path()));
    SetEnvironmentVariableA(ViewerInstallerEnvVar, other.Path().c_str());

    BoxAnswerer answerer;
    ULONGLONG version = 1;
    EXPECT_TRUE(CheckViewerInstaller(&version));
    EXPECT_EQ(version, V2_0_52_0);
    ASSERT_NE(SetupState.PdfInstallerPath, nullptr);
    EXPECT_STREQ(SetupState.PdfInstallerPath, medium_.Join("PDFXV.EX_").c_str());
    EXPECT_EQ(answerer.Count(), 0u);
}

TEST_F(ViewerInstaller, FoundOnlyThroughTheVariableWithOrWithoutBackslash) {
    ScratchDir other("other");
    ASSERT_TRUE(PlaceViewerInstaller("PDFXV-2.0.52.0.exe", other.Path()));
    // With and without a trailing backslash, the joined path must come out the same, with no
    // doubled separator.
    for (const std::string& dir : {other.Path(), other.Path() + "\\"}) {
        SetEnvironmentVariableA(ViewerInstallerEnvVar, dir.c_str());
        char path[VIEWER_PATH_CHARS];
        EXPECT_TRUE(FindViewerInstaller(path)) << dir;
        EXPECT_STREQ(path, other.Join("PDFXV.EX_").c_str());

        BoxAnswerer answerer;
        ULONGLONG version = 0;
        EXPECT_TRUE(CheckViewerInstaller(&version));
        EXPECT_EQ(version, V2_0_52_0);
        EXPECT_STREQ(SetupState.PdfInstallerPath, other.Join("PDFXV.EX_").c_str());
        EXPECT_EQ(answerer.Count(), 0u);
    }
}

// Covers the variable unset and the variable naming a directory without the installer. The version
// starts at 5 to prove that it is zeroed, the path stays null and exactly one box shows
// MissingText.
TEST_F(ViewerInstaller, AbsentEverywhereShowsMissingAndChangesNothing) {
    ScratchDir other("other"); // a variable naming a directory without the installer
    // The cast makes both elements const char*, so the initializer list can deduce one type from
    // nullptr and a string pointer.
    for (const char* variable : {(const char*)nullptr, other.Path().c_str()}) {
        SetEnvironmentVariableA(ViewerInstallerEnvVar, variable);
        BoxAnswerer answerer;
        ULONGLONG version = 5;
        EXPECT_FALSE(CheckViewerInstaller(&version));
        EXPECT_EQ(version, 0u);
        EXPECT_EQ(SetupState.PdfInstallerPath, nullptr);
        ASSERT_EQ(answerer.Count(), 1u);
        EXPECT_EQ(answerer.Texts()[0], MissingText);
    }
}

TEST_F(ViewerInstaller, ProductVersionDecidesAgainstTheMinimum) {
    struct {
        const char* variant;
        ULONGLONG version;
        bool accepted;
    } cases[] = {
        {"PDFXV-2.0.52.0.exe", V2_0_52_0, true},
        {"PDFXV-2.1.0.0.exe", 0x0002000100000000ull, true},
        {"PDFXV-2.0.51.9.exe", 0x0002000000330009ull, false},
        {"PDFXV-noversion.exe", 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PlaceViewerInstaller(c.variant, medium_.Path()));
        BoxAnswerer answerer;
        ULONGLONG version = 0;
        // CheckViewerInstaller returns a BOOL, so it is compared with TRUE or FALSE rather than
        // with a C++ bool.
        EXPECT_EQ(CheckViewerInstaller(&version), c.accepted ? TRUE : FALSE) << c.variant;
        EXPECT_EQ(version, c.version) << c.variant;
        // The path is kept either way: the install ends on a refusal anyway.
        EXPECT_STREQ(SetupState.PdfInstallerPath, medium_.Join("PDFXV.EX_").c_str());
        if (c.accepted) {
            EXPECT_EQ(answerer.Count(), 0u) << c.variant;
        } else {
            ASSERT_EQ(answerer.Count(), 1u) << c.variant;
            EXPECT_EQ(answerer.Texts()[0], BadVersionText);
        }
    }
}

TEST(ViewerVersions, ProductVersionNotFileVersionAndZeroWithoutResource) {
    ScratchDir dir("ver");
    ASSERT_TRUE(WriteWholeFile(dir.Join("plain.txt"), "not a program"));
    struct {
        std::string path;
        ULONGLONG version;
    } cases[] = {
        {BinDirectory() + "PDFXV-2.0.51.9.exe", 0x0002000000330009ull}, // file version 9.8.7.6
        {BinDirectory() + "PDFXV-noversion.exe", 0},
        {dir.Join("plain.txt"), 0},
        {dir.Join("absent.exe"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileProductVersion(c.path.c_str()), c.version) << c.path;
}

// Each part is a run of digits. One separator ends a part, whitespace after it is skipped, and the
// next part must start with a digit, else parsing stops with what it has. Parts past four and
// trailing text are ignored, and each part keeps its low 16 bits. For example, 70000 = 0x11170,
// which keeps 0x1170, so "70000.2.3.4" gives 0x1170000200030004.
TEST(ViewerVersions, ParseVersionTexts) {
    struct {
        const char* text;
        ULONGLONG version;
    } cases[] = {
        {"2.0.52.0", V2_0_52_0},
        {"2.0", 0x0002000000000000ull},
        {"2.0.", 0x0002000000000000ull},
        {"abc", 0},
        {"", 0},
        {"  2.0.52.0", V2_0_52_0},
        {"1. 2.\t3. 4", 0x0001000200030004ull},
        {"1-2_3x4", 0x0001000200030004ull},
        {"1.2.3.4.5", 0x0001000200030004ull},
        {"2..3.4", 0x0002000000000000ull}, // the second part has no digits: parsing stops
        {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
        {"65536.1.0.0", 0x0000000100000000ull}, // parts keep their low 16 bits
        {"70000.2.3.4", 0x1170000200030004ull},
        {"2.0.52.0 beta", V2_0_52_0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.version) << '"' << c.text << '"';
    EXPECT_EQ(ParseVersion(nullptr), 0u);
    EXPECT_EQ(ParseVersion(ViewerMinimumVersion), V2_0_52_0);
}

namespace {

class ViewerControlQuery : public testing::Test {
  protected:
    void SetUp() override { UnregisterViewerControl(); }
    void TearDown() override { UnregisterViewerControl(); }
};

} // namespace

TEST_F(ViewerControlQuery, NoControlIsNotFound) {
    // found starts TRUE so that the test sees it written to FALSE, not left alone.
    BOOL found = TRUE;
    EXPECT_EQ(QueryViewerControlVersion(&found), 0u);
    EXPECT_FALSE(found);
}

TEST_F(ViewerControlQuery, VersionOnlyWhenBothTextsAgree) {
    std::string tooLong(VIEWER_VERSION_TEXT_BYTES + 10, '1');
    struct {
        const char* first;
        const char* second;
        bool fails;
        ULONGLONG version;
    } cases[] = {
        {"2.0.60.1", "2.0.60.1", false, 0x00020000003C0001ull},
        {"2.0.60.1", "2.0.60", false, 0},
        {"2.0.52.0", "2.0.60.1", false, 0},
        {"2.0.60.1", "2.0.60.1", true, 0},
        {nullptr, nullptr, false, 0},
        {"2.0.60.1", nullptr, false, 0},
        {"2.0.60.1", tooLong.c_str(), false, 0},
        {"2.0.60.1", "2.0.60.1 ", false, 0x00020000003C0001ull},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RegisterViewerControl(c.first, c.second, c.fails));
        BOOL found = FALSE;
        EXPECT_EQ(QueryViewerControlVersion(&found), c.version)
            << (c.first ? c.first : "null") << " / " << (c.second ? c.second : "null")
            << (c.fails ? " failing" : "");
        EXPECT_TRUE(found);
        UnregisterViewerControl();
    }
}

// The caller's thread is already OLE-initialised. The query must work there and leave it so: the
// later OleInitialize returns S_FALSE, and two OleUninitialize calls balance the two successful
// initialisations.
TEST_F(ViewerControlQuery, WorksInsideAnOleThreadAndLeavesItInitialised) {
    ASSERT_TRUE(RegisterViewerControl("2.0.60.1", "2.0.60.1"));
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    BOOL found = FALSE;
    EXPECT_EQ(QueryViewerControlVersion(&found), 0x00020000003C0001ull);
    EXPECT_TRUE(found);
    // Still initialised: a second initialisation only counts up.
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    OleUninitialize();
    OleUninitialize();
}

namespace {

// Sets hMainDlg to a window of this test for the site's window answers.
class ControlSiteMethods : public testing::Test {
  protected:
    // The old hMainDlg is saved so it can be restored. A hidden popup STATIC window gives a real
    // handle for the site to report.
    void SetUp() override {
        saved_ = SetupState.hMainDlg;
        window_ = CreateWindowExA(0, "STATIC", "site owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
        SetupState.hMainDlg = window_;
    }
    void TearDown() override {
        SetupState.hMainDlg = saved_;
        DestroyWindow(window_);
    }
    HWND saved_ = nullptr;
    HWND window_ = nullptr;
};

} // namespace

// Every one of the four interfaces must give the same answers. IUnknown and IOleClientSite return
// the client pointer, and the other two return their own. Anything else, IDispatch included, is
// refused and the out pointer is nulled; it starts at 1 to show this.
TEST_F(ControlSiteMethods, QueryInterfaceHandsOutFourInterfacesOnly) {
    ControlSite site;
    IOleClientSite* client = &site;
    IOleInPlaceSite* inPlace = &site;
    IOleControlSite* control = &site;
    IDispatch* dispatch = &site;
    struct {
        const char* name;
        const IID& iid;
        void* expected; // null: refused with E_NOINTERFACE
    } cases[] = {
        {"IUnknown", IID_IUnknown, client},
        {"IOleClientSite", IID_IOleClientSite, client},
        {"IOleInPlaceSite", IID_IOleInPlaceSite, inPlace},
        {"IOleControlSite", IID_IOleControlSite, control},
        {"IDispatch", IID_IDispatch, nullptr},
        {"IOleInPlaceFrame", IID_IOleInPlaceFrame, nullptr},
        {"IOleWindow", IID_IOleWindow, nullptr},
        {"IStorage", IID_IStorage, nullptr},
    };
    // The dispatch pointer is one of the askers, so QueryInterface reached through IDispatch must
    // answer like the other three.
    IUnknown* askers[] = {client, inPlace, control, dispatch};
    for (IUnknown* asker : askers) {
        for (const auto& c : cases) {
            void* object = (void*)1;
            HRESULT result = asker->QueryInterface(c.iid, &object);
            EXPECT_EQ(result, c.expected ? S_OK : E_NOINTERFACE) << c.name;
            EXPECT_EQ(object, c.expected) << c.name;
        }
    }
}

// GetContainer refuses and nulls its output. The site and the frame both report hMainDlg as their
// window. The frame's own QueryInterface returns E_NOTIMPL.
TEST_F(ControlSiteMethods, WindowAnswersNameTheMainDialog) {
    ControlSite site;
    IOleClientSite* client = &site;
    IOleInPlaceSite* inPlace = &site;
    IOleInPlaceFrame* frame = site.Frame();

    IOleContainer* container = (IOleContainer*)1;
    EXPECT_EQ(client->GetContainer(&container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);

    HWND window = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
    EXPECT_EQ(window, window_);
    window = nullptr;
    EXPECT_EQ(frame->GetWindow(&window), S_OK);
    EXPECT_EQ(window, window_);

    void* object = (void*)1;
    EXPECT_EQ(frame->QueryInterface(IID_IUnknown, &object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr);

    IOleInPlaceFrame* contextFrame = nullptr;
    IOleInPlaceUIWindow* document = (IOleInPlaceUIWindow*)1;
    RECT position = {1, 2, 3, 4};
    RECT clip = {5, 6, 7, 8};
    OLEINPLACEFRAMEINFO info;
    // Filling the frame info with 0x55 bytes makes each field checked later prove that
    // GetWindowContext wrote it. cb is set to 1234 to show that the caller's size is left
    // untouched.
    memset(&info, 0x55, sizeof(info));
    info.cb = 1234;
    EXPECT_EQ(inPlace->GetWindowContext(&contextFrame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(contextFrame, frame);
    EXPECT_EQ(document, nullptr);
    RECT empty = {0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&position, &empty));
    EXPECT_TRUE(EqualRect(&clip, &empty));
    EXPECT_EQ(info.cb, 1234u);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, window_);
    EXPECT_EQ(info.haccel, nullptr);
    EXPECT_EQ(info.cAccelEntries, 0u);
}

// What a real control sees of the container: activated in place in the main dialog's window,
// then closed and let go, so that nothing of it outlives the query.
TEST_F(ControlSiteMethods, ControlIsActivatedInTheMainDialogThenClosedAndReleased) {
    UnregisterViewerControl();
    ASSERT_TRUE(RegisterViewerControl("2.0.60.1", "2.0.60.1"));
    BOOL found = FALSE;
    EXPECT_EQ(QueryViewerControlVersion(&found), 0x00020000003C0001ull);
    EXPECT_TRUE(found);

    std::string key = VIEWER_CONTROL_KEY;
    std::string window = std::to_string((unsigned long)(ULONG_PTR)window_);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, VIEWER_SEEN_ACTIVATED_VALUE), "Yes");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, VIEWER_SEEN_WINDOW_VALUE), window);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, VIEWER_SEEN_FRAME_VALUE), window);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, VIEWER_SEEN_CLOSED_VALUE), "Yes");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, VIEWER_SEEN_DESTROYED_VALUE), "Yes");
    UnregisterViewerControl();
}
