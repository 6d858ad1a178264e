// The version of the PDF viewer's control already installed, read through a minimal OLE
// container.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

constexpr int VIEWER_VERSION_TEXT_BYTES = 128; // one version text of the control, in ANSI

extern const CLSID CLSID_ViewerControl; // {FE36F0F3-F082-41B7-9EED-772505A7C054}
extern const IID IID_ViewerControl;     // {53D68C77-20E5-455B-AA8E-2F071530FE67}

// "a.b.c.d" in the same layout. Parsing stops at the first part without digits; missing
// parts are 0; each part keeps its low 16 bits. A null text gives 0.
ULONGLONG ParseVersion(const char* text);

// Creates the viewer control in a minimal in-place container for a moment. *found is TRUE
// when the control could be created; the result is the version both of its version texts
// give, or 0 when reading them fails or they differ. Initialises OLE for the call.
ULONGLONG QueryViewerControlVersion(BOOL* found);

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
