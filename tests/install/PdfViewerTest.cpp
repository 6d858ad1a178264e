#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestState.h"
#include "BoxAnswerer.h"
#include "TestFiles.h"
#include "ViewerStandins.h"
#include "install/PdfViewer.h"
#include "install/ViewerControlQuery.h"
#include "setup/SetupState.h"

namespace {

const char MissingText[] = "Setup cannot open some source component (PDFXV.EX_). It seems that "
                           "the KLOVA installation package is incomplete.";
const char BadVersionText[] = "Bad version number of the PDFXV.EX_ file!";
constexpr ULONGLONG V2_0_52_0 = 0x0002000000340000ull;

// A setup record whose source directory is a scratch medium, and no viewer variable.
class ViewerInstaller : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        lstrcpynA(sourceDir_, medium_.Path().c_str(), ARRAYSIZE(sourceDir_));
        SetupState.SourceDirOverride = sourceDir_;
        SetEnvironmentVariableA(ViewerInstallerEnvVar, nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableA(ViewerInstallerEnvVar, nullptr);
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

TEST_F(ViewerInstaller, AbsentEverywhereShowsMissingAndChangesNothing) {
    ScratchDir other("other"); // a variable naming a directory without the installer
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
    IUnknown* askers[] = {client, inPlace, control, dispatch};
    for (IUnknown* asker : askers) {
        for (const auto& c : cases) {
            void* object = (void*)1;
            HRESULT result = asker->QueryInterface(c.iid, &object);
            EXPECT_EQ(result, c.expected ? S_OK : E_NOINTERFACE) << c.name;
            EXPECT_EQ(object, c.expected) << c.name;
        }
        EXPECT_EQ(asker->AddRef(), 1u);
        EXPECT_EQ(asker->Release(), 1u);
        EXPECT_EQ(asker->Release(), 1u); // never frees: the site lives on the stack
    }
}

TEST_F(ControlSiteMethods, EveryMethodAnswersAsAContainerWithoutFeatures) {
    ControlSite site;
    IOleClientSite* client = &site;
    IOleInPlaceSite* inPlace = &site;
    IOleControlSite* control = &site;
    IDispatch* dispatch = &site;
    IOleInPlaceFrame* frame = site.Frame();
    MSG message = {};
    SIZE size = {1, 1};
    RECT rect = {1, 2, 3, 4};
    POINTL himetric = {1, 1};
    POINTF point = {1, 1};
    DISPPARAMS params = {};
    IMoniker* moniker = nullptr;
    IDispatch* extended = nullptr;
    UINT count = 0;
    ITypeInfo* typeInfo = nullptr;
    DISPID id = 0;
    LPOLESTR names[] = {(LPOLESTR)L"x"};
    RECT border;
    OLEMENUGROUPWIDTHS widths = {};
    struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"SaveObject", [&] { return client->SaveObject(); }, E_NOTIMPL},
        {"GetMoniker", [&] { return client->GetMoniker(0, 0, &moniker); }, E_NOTIMPL},
        {"ShowObject", [&] { return client->ShowObject(); }, S_OK},
        {"OnShowWindow", [&] { return client->OnShowWindow(TRUE); }, E_NOTIMPL},
        {"RequestNewObjectLayout", [&] { return client->RequestNewObjectLayout(); }, E_NOTIMPL},
        {"Site ContextSensitiveHelp", [&] { return inPlace->ContextSensitiveHelp(TRUE); },
         E_NOTIMPL},
        {"CanInPlaceActivate", [&] { return inPlace->CanInPlaceActivate(); }, S_OK},
        {"OnInPlaceActivate", [&] { return inPlace->OnInPlaceActivate(); }, S_OK},
        {"OnUIActivate", [&] { return inPlace->OnUIActivate(); }, S_OK},
        {"Scroll", [&] { return inPlace->Scroll(size); }, E_NOTIMPL},
        {"OnUIDeactivate", [&] { return inPlace->OnUIDeactivate(FALSE); }, S_OK},
        {"OnInPlaceDeactivate", [&] { return inPlace->OnInPlaceDeactivate(); }, S_OK},
        {"DiscardUndoState", [&] { return inPlace->DiscardUndoState(); }, E_NOTIMPL},
        {"DeactivateAndUndo", [&] { return inPlace->DeactivateAndUndo(); }, E_NOTIMPL},
        {"OnPosRectChange", [&] { return inPlace->OnPosRectChange(&rect); }, S_OK},
        {"OnControlInfoChanged", [&] { return control->OnControlInfoChanged(); }, S_OK},
        {"LockInPlaceActive", [&] { return control->LockInPlaceActive(TRUE); }, E_NOTIMPL},
        {"GetExtendedControl", [&] { return control->GetExtendedControl(&extended); }, E_NOTIMPL},
        {"TransformCoords", [&] { return control->TransformCoords(&himetric, &point, 0); },
         E_NOTIMPL},
        {"Control TranslateAccelerator", [&] { return control->TranslateAccelerator(&message, 0); },
         S_FALSE},
        {"OnFocus", [&] { return control->OnFocus(TRUE); }, S_OK},
        {"ShowPropertyFrame", [&] { return control->ShowPropertyFrame(); }, E_NOTIMPL},
        {"GetTypeInfoCount", [&] { return dispatch->GetTypeInfoCount(&count); }, E_NOTIMPL},
        {"GetTypeInfo", [&] { return dispatch->GetTypeInfo(0, 0, &typeInfo); }, E_NOTIMPL},
        {"GetIDsOfNames", [&] { return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id); },
         E_NOTIMPL},
        {"Invoke",
         [&] {
             return dispatch->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr);
         },
         DISP_E_MEMBERNOTFOUND},
        {"Frame ContextSensitiveHelp", [&] { return frame->ContextSensitiveHelp(TRUE); },
         E_NOTIMPL},
        {"GetBorder", [&] { return frame->GetBorder(&border); }, E_NOTIMPL},
        {"RequestBorderSpace", [&] { return frame->RequestBorderSpace(&rect); }, E_NOTIMPL},
        {"SetBorderSpace", [&] { return frame->SetBorderSpace(&rect); }, E_NOTIMPL},
        {"SetActiveObject", [&] { return frame->SetActiveObject(nullptr, nullptr); }, S_OK},
        {"InsertMenus", [&] { return frame->InsertMenus(nullptr, &widths); }, E_NOTIMPL},
        {"SetMenu", [&] { return frame->SetMenu(nullptr, nullptr, nullptr); }, S_OK},
        {"RemoveMenus", [&] { return frame->RemoveMenus(nullptr); }, E_NOTIMPL},
        {"SetStatusText", [&] { return frame->SetStatusText(L"x"); }, S_OK},
        {"EnableModeless", [&] { return frame->EnableModeless(TRUE); }, S_OK},
        {"Frame TranslateAccelerator", [&] { return frame->TranslateAccelerator(&message, 0); },
         S_FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
}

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
    EXPECT_EQ(frame->AddRef(), 1u);
    EXPECT_EQ(frame->Release(), 1u);

    IOleInPlaceFrame* contextFrame = nullptr;
    IOleInPlaceUIWindow* document = (IOleInPlaceUIWindow*)1;
    RECT position = {1, 2, 3, 4};
    RECT clip = {5, 6, 7, 8};
    OLEINPLACEFRAMEINFO info;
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

TEST(NullStorageMethods, AcceptsSetClassOnly) {
    NullStorage storage;
    IStorage* s = &storage;
    IStream* stream = nullptr;
    IStorage* child = nullptr;
    IEnumSTATSTG* elements = nullptr;
    STATSTG stat = {};
    FILETIME time = {};
    struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"CreateStream", [&] { return s->CreateStream(L"x", STGM_CREATE, 0, 0, &stream); },
         E_NOTIMPL},
        {"OpenStream", [&] { return s->OpenStream(L"x", nullptr, STGM_READ, 0, &stream); },
         E_NOTIMPL},
        {"CreateStorage", [&] { return s->CreateStorage(L"x", STGM_CREATE, 0, 0, &child); },
         E_NOTIMPL},
        {"OpenStorage",
         [&] { return s->OpenStorage(L"x", nullptr, STGM_READ, nullptr, 0, &child); }, E_NOTIMPL},
        {"CopyTo", [&] { return s->CopyTo(0, nullptr, nullptr, nullptr); }, E_NOTIMPL},
        {"MoveElementTo", [&] { return s->MoveElementTo(L"x", nullptr, L"y", 0); }, E_NOTIMPL},
        {"Commit", [&] { return s->Commit(0); }, E_NOTIMPL},
        {"Revert", [&] { return s->Revert(); }, E_NOTIMPL},
        {"EnumElements", [&] { return s->EnumElements(0, nullptr, 0, &elements); }, E_NOTIMPL},
        {"DestroyElement", [&] { return s->DestroyElement(L"x"); }, E_NOTIMPL},
        {"RenameElement", [&] { return s->RenameElement(L"x", L"y"); }, E_NOTIMPL},
        {"SetElementTimes", [&] { return s->SetElementTimes(L"x", &time, &time, &time); },
         E_NOTIMPL},
        {"SetClass", [&] { return s->SetClass(CLSID_ViewerControl); }, S_OK},
        {"SetStateBits", [&] { return s->SetStateBits(0, 0); }, E_NOTIMPL},
        {"Stat", [&] { return s->Stat(&stat, 0); }, E_NOTIMPL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;

    void* object = (void*)1;
    EXPECT_EQ(s->QueryInterface(IID_IStorage, &object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(s->AddRef(), 1u);
    EXPECT_EQ(s->Release(), 1u);
}

TEST(ViewerIdentity, ClassAndInterfaceIds) {
    wchar_t text[40];
    ASSERT_GT(StringFromGUID2(CLSID_ViewerControl, text, ARRAYSIZE(text)), 0);
    EXPECT_STREQ(text, L"{FE36F0F3-F082-41B7-9EED-772505A7C054}");
    ASSERT_GT(StringFromGUID2(IID_ViewerControl, text, ARRAYSIZE(text)), 0);
    EXPECT_STREQ(text, L"{53D68C77-20E5-455B-AA8E-2F071530FE67}");
}
