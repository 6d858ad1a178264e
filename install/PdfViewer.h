// The outside PDF viewer: its installer on the medium, the version of the viewer control
// already installed, and the silent run of the installer at the end of an install.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

constexpr int VIEWER_PATH_CHARS = 260;         // MAX_PATH, terminator included
constexpr int VIEWER_COMMAND_CHARS = 1040;     // installer command line, terminator included
constexpr int VIEWER_VERSION_TEXT_BYTES = 128; // one version text of the control, in ANSI
constexpr DWORD VIEWER_WAIT_BEFORE_RUN = 1000; // milliseconds pumped before the installer

extern const char ViewerInstallerName[];     // "PDFXV.EX_"
extern const char ViewerInstallerEnvVar[];   // "KLOVA Local Path PDFXV.EX_"
extern const char ViewerMinimumVersion[];    // "2.0.52.0"
extern const char ViewerLanguageFolder[];    // "PDF Viewer\\Languages"
extern const char WasViewerInstalledValue[]; // "WasPDFVXC"
extern const CLSID CLSID_ViewerControl;      // {FE36F0F3-F082-41B7-9EED-772505A7C054}
extern const IID IID_ViewerControl;          // {53D68C77-20E5-455B-AA8E-2F071530FE67}

// Finds "PDFXV.EX_" in the setup directory, else in the directory named by the environment
// variable "KLOVA Local Path PDFXV.EX_". path holds VIEWER_PATH_CHARS characters and receives
// the last path tried. TRUE when a file exists there.
BOOL FindViewerInstaller(char* path);

// Finds the installer, stores its path in SetupState.PdfInstallerPath and reads its product
// version into *installerVersion (0 when it is missing). FALSE, after message 3016 (missing)
// or 3007 (older than 2.0.52.0), when the install must not go on.
BOOL CheckViewerInstaller(ULONGLONG* installerVersion);

// Product version of a file's version resource as a.b.c.d in four 16-bit parts, a highest;
// 0 when the file has no readable version resource.
ULONGLONG GetFileProductVersion(const char* path);

// "a.b.c.d" in the same layout. Parsing stops at the first part without digits; missing
// parts are 0; each part keeps its low 16 bits. A null text gives 0.
ULONGLONG ParseVersion(const char* text);

// Creates the viewer control in a minimal in-place container for a moment. *found is TRUE
// when the control could be created; the result is the version both of its version texts
// give, or 0 when reading them fails or they differ. Initialises OLE for the call.
ULONGLONG QueryViewerControlVersion(BOOL* found);

// Runs SetupState.PdfInstallerPath silently and waits for it, with owner disabled and the
// progress window (created here when there is none, also in quiet mode) showing 3021. dir,
// when given, becomes the installer's /DIR. Shows 3016 when it cannot start and 3019 when it
// exits non-zero. TRUE when the installer process was started.
BOOL RunViewerInstaller(HWND owner, const char* dir);

// Copies the viewer's language files from the setup directory into dir\PDF Viewer\Languages
// (which the viewer installer creates), silently and only over older copies. Nothing happens
// when dir is null.
void CopyViewerLanguageFiles(HWND owner, const char* dir);

// Sleeps in 100 ms steps, pumping messages after each, milliseconds / 100 times.
void WaitPumping(DWORD milliseconds);

// The install's last viewer step: when the installed control (controlFound, installedVersion
// from QueryViewerControlVersion) is older than the installer, runs the installer (into
// targetDir when no control was found, then copying the language files) and, when a control
// was found, writes the empty "WasPDFVXC" value under the product key. TRUE when the
// installer was started.
BOOL UpdatePdfViewer(BOOL controlFound, ULONGLONG installedVersion, ULONGLONG installerVersion,
                     const char* targetDir);

// The container handed to the viewer control while its version is read. It lives on the
// caller's stack: AddRef and Release return 1 and free nothing. Its interfaces, in order:
// IOleClientSite (primary), IOleInPlaceSite, IOleControlSite, IDispatch, IOleInPlaceFrame.
class ControlSite : public IOleClientSite,
                    public IOleInPlaceSite,
                    public IOleControlSite,
                    public IDispatch {
  public:
    ControlSite();
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    IOleInPlaceFrame* Frame() { return &frame_; }

    // IUnknown, shared by the first four interfaces.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow and IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(const RECT* position) override;

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override;
    STDMETHODIMP LockInPlaceActive(BOOL lock) override;
    STDMETHODIMP GetExtendedControl(IDispatch** control) override;
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
    STDMETHODIMP TranslateAccelerator(MSG* message, DWORD modifiers) override;
    STDMETHODIMP OnFocus(BOOL gotFocus) override;
    STDMETHODIMP ShowPropertyFrame() override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  private:
    // The frame has a QueryInterface of its own that answers nothing.
    class InPlaceFrame : public IOleInPlaceFrame {
      public:
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetWindow(HWND* window) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;
        STDMETHODIMP GetBorder(RECT* border) override;
        STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
        STDMETHODIMP InsertMenus(HMENU menu, OLEMENUGROUPWIDTHS* widths) override;
        STDMETHODIMP SetMenu(HMENU menu, HOLEMENU shared, HWND activeObject) override;
        STDMETHODIMP RemoveMenus(HMENU menu) override;
        STDMETHODIMP SetStatusText(LPCOLESTR text) override;
        STDMETHODIMP EnableModeless(BOOL enable) override;
        STDMETHODIMP TranslateAccelerator(MSG* message, WORD id) override;
    };

    InPlaceFrame frame_;
};

// The storage handed to OleCreate: it accepts SetClass and refuses everything else. Lives on
// the caller's stack like ControlSite.
class NullStorage : public IStorage {
  public:
    NullStorage() = default;
    NullStorage(const NullStorage&) = delete;
    NullStorage& operator=(const NullStorage&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                              IStream** stream) override;
    STDMETHODIMP OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                            IStream** stream) override;
    STDMETHODIMP CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStorage** storage) override;
    STDMETHODIMP OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                             DWORD reserved, IStorage** storage) override;
    STDMETHODIMP CopyTo(DWORD excludeCount, const IID* exclude, SNB excludeNames,
                        IStorage* target) override;
    STDMETHODIMP MoveElementTo(LPCOLESTR name, IStorage* target, LPCOLESTR newName,
                               DWORD flags) override;
    STDMETHODIMP Commit(DWORD flags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                              IEnumSTATSTG** elements) override;
    STDMETHODIMP DestroyElement(LPCOLESTR name) override;
    STDMETHODIMP RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override;
    STDMETHODIMP SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME* accessed,
                                 const FILETIME* modified) override;
    STDMETHODIMP SetClass(REFCLSID clsid) override;
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override;
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
};
