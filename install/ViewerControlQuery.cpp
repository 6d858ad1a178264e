// The installed viewer control's version, asked through a minimal OLE container.
#include "install/ViewerControlQuery.h"

#include <cstdlib>

#include "install/InstallState.h"
#include "support/SystemLibrary.h"

// The class that OleCreate makes; IID_ViewerControl below is the interface asked of it before its
// version method is reached.
const CLSID CLSID_ViewerControl = {
    0xFE36F0F3, 0xF082, 0x41B7, {0x9E, 0xED, 0x77, 0x25, 0x05, 0xA7, 0xC0, 0x54}};
const IID IID_ViewerControl = {
    0x53D68C77, 0x20E5, 0x455B, {0xAA, 0x8E, 0x2F, 0x07, 0x15, 0x30, 0xFE, 0x67}};

constexpr int VERSION_PARTS = 4;
// The version method is taken from entry 32 of the control interface's function table, counted
// from the table's first entry.
constexpr int VERSION_METHOD_SLOT = 32; // of the control's own interface, IUnknown included

// The call form of that entry: the interface pointer first, then two out-strings, which the caller
// parses and frees.
typedef HRESULT(STDMETHODCALLTYPE* VersionMethod)(void* self, BSTR* first, BSTR* second);

// The OLE and BSTR functions are looked up at run time rather than imported.
static SystemProc<decltype(&OleInitialize)> OleInitializeProc("ole32.dll", "OleInitialize");
static SystemProc<decltype(&OleUninitialize)> OleUninitializeProc("ole32.dll", "OleUninitialize");
static SystemProc<decltype(&OleCreate)> OleCreateProc("ole32.dll", "OleCreate");
static SystemProc<decltype(&SysFreeString)> SysFreeStringProc("oleaut32.dll", "SysFreeString");

static ULONGLONG ParseVersionText(BSTR text);
static void FreeString(BSTR text);

// Example: "1.2.3" gives 0x0001000200030000. Each part takes 16 bits from the top, missing parts
// stay 0, and a part above 0xFFFF keeps only its low 16 bits. Parsing stops at the first part
// without digits, and a null text gives 0.
ULONGLONG ParseVersion(const char* text) {
    ULONGLONG version = 0;
    const char* at = text;
    for (int part = 0; at && part < VERSION_PARTS; ++part) {
        char* end = nullptr;
        unsigned long number = strtoul(at, &end, 10);
        if (end == at)
            break;
        version |= (ULONGLONG)(number & 0xFFFF) << (16 * (VERSION_PARTS - 1 - part));
        // One separator is skipped whatever it is, but never the terminator.
        at = *end ? end + 1 : end;
    }
    return version;
}

// A null text counts as version 0, as does one that does not fit the ANSI buffer.
static ULONGLONG ParseVersionText(BSTR text) {
    if (!text)
        return 0;
    char ansi[VIEWER_VERSION_TEXT_BYTES];
    // With -1 the terminator is converted too, and the call fails rather than cutting the text
    // when the buffer is too small.
    if (!WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, ARRAYSIZE(ansi), nullptr, nullptr))
        return 0;
    ansi[ARRAYSIZE(ansi) - 1] = '\0';
    return ParseVersion(ansi);
}

// found is set as soon as the control can be created, even if its version cannot be read; the
// result is 0 then, and also when the two texts disagree.
ULONGLONG QueryViewerControlVersion(BOOL* found) {
    *found = FALSE;
    ULONGLONG result = 0;
    // A thread that already runs COM in another mode keeps it; only our own
    // initialisation is undone.
    HRESULT initialised = OleInitializeProc.CallOr(E_FAIL, nullptr);

    // The object is made on these two locals, which must stay in place until the object is closed
    // and released below.
    NullStorage storage;
    ControlSite site;
    IOleObject* object = nullptr;
    HRESULT created = OleCreateProc.CallOr(
        E_FAIL, CLSID_ViewerControl, IID_IOleObject, OLERENDER_DRAW, nullptr,
        static_cast<IOleClientSite*>(&site), static_cast<IStorage*>(&storage), (void**)&object);
    if (SUCCEEDED(created) && object) {
        *found = TRUE;
        IUnknown* control = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ViewerControl, (void**)&control)) && control) {
            RECT empty = {0, 0, 0, 0};
            // The control is shown on the main dialog with an empty rectangle before its version
            // method is called.
            object->DoVerb(OLEIVERB_SHOW, nullptr, static_cast<IOleClientSite*>(&site), -1,
                           InstallState.hMainDlg, &empty);
            VersionMethod method = (*(VersionMethod**)control)[VERSION_METHOD_SLOT];
            BSTR first = nullptr;
            BSTR second = nullptr;
            if (SUCCEEDED(method(control, &first, &second))) {
                ULONGLONG firstVersion = ParseVersionText(first);
                ULONGLONG secondVersion = ParseVersionText(second);
                FreeString(first);
                FreeString(second);
                // Two texts that parse to different versions give 0, as does a failed call.
                if (firstVersion == secondVersion)
                    result = firstVersion;
            }
            control->Release();
        }
        // The object is closed without saving, so nothing is sent to the storage, which would
        // refuse it anyway.
        object->Close(OLECLOSE_NOSAVE);
        object->Release();
    }

    // An S_FALSE from OleInitialize also counts as success, so the count it added is undone here
    // as well.
    if (SUCCEEDED(initialised) && OleUninitializeProc.Get())
        OleUninitializeProc.Get()();
    return result;
}

static void FreeString(BSTR text) {
    // Both out-strings start null, so a text the method never set is skipped rather than freed.
    if (text && SysFreeStringProc.Get())
        SysFreeStringProc.Get()(text);
}

// ControlSite

ControlSite::ControlSite() {}

// Hands out the site for the client, in-place and control-site interfaces, all from this one
// object. Any other interface clears *object and is refused.
STDMETHODIMP ControlSite::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceSite))
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleControlSite))
        *object = static_cast<IOleControlSite*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

// The counts are fixed because the site's lifetime is the caller's stack frame, not its
// references.
STDMETHODIMP_(ULONG) ControlSite::AddRef() {
    return 1;
}
STDMETHODIMP_(ULONG) ControlSite::Release() {
    return 1;
}

STDMETHODIMP ControlSite::SaveObject() {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetMoniker(DWORD, DWORD, IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetContainer(IOleContainer** container) {
    // There is no container; the out pointer is cleared before the call is refused.
    if (container)
        *container = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP ControlSite::ShowObject() {
    return S_OK;
}
STDMETHODIMP ControlSite::OnShowWindow(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::RequestNewObjectLayout() {
    return E_NOTIMPL;
}

STDMETHODIMP ControlSite::GetWindow(HWND* window) {
    // The main dialog is the parent window for any in-place activation.
    if (window)
        *window = InstallState.hMainDlg;
    return S_OK;
}
STDMETHODIMP ControlSite::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::CanInPlaceActivate() {
    return S_OK;
}
STDMETHODIMP ControlSite::OnInPlaceActivate() {
    return S_OK;
}
STDMETHODIMP ControlSite::OnUIActivate() {
    return S_OK;
}
// Hands out the nested frame, no document window, empty position and clip rectangles, and the main
// dialog as the frame window, with no accelerators.
STDMETHODIMP ControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
    // The site lives on the caller's stack, so the frame is handed out without a reference.
    if (frame)
        *frame = &frame_;
    if (document)
        *document = nullptr;
    if (position)
        SetRectEmpty(position);
    if (clip)
        SetRectEmpty(clip);
    if (info) {
        info->fMDIApp = FALSE;
        info->hwndFrame = InstallState.hMainDlg;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}
STDMETHODIMP ControlSite::Scroll(SIZE) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::OnUIDeactivate(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::OnInPlaceDeactivate() {
    return S_OK;
}
STDMETHODIMP ControlSite::DiscardUndoState() {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::DeactivateAndUndo() {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::OnPosRectChange(const RECT*) {
    return S_OK;
}

STDMETHODIMP ControlSite::OnControlInfoChanged() {
    return S_OK;
}
STDMETHODIMP ControlSite::LockInPlaceActive(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetExtendedControl(IDispatch**) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::TransformCoords(POINTL*, POINTF*, DWORD) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::TranslateAccelerator(MSG*, DWORD) {
    // S_FALSE: the site handles no accelerator keys itself.
    return S_FALSE;
}
STDMETHODIMP ControlSite::OnFocus(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::ShowPropertyFrame() {
    return E_NOTIMPL;
}

STDMETHODIMP ControlSite::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    // Every dispatch call answers that the member does not exist.
    return DISP_E_MEMBERNOTFOUND;
}

// The frame hands out no interface, not even IUnknown; it is reached only through
// GetWindowContext.
STDMETHODIMP ControlSite::InPlaceFrame::QueryInterface(REFIID, void** object) {
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP_(ULONG) ControlSite::InPlaceFrame::AddRef() {
    return 1;
}
STDMETHODIMP_(ULONG) ControlSite::InPlaceFrame::Release() {
    return 1;
}
STDMETHODIMP ControlSite::InPlaceFrame::GetWindow(HWND* window) {
    // The frame's window is the main dialog, the same as the site's.
    if (window)
        *window = InstallState.hMainDlg;
    return S_OK;
}
STDMETHODIMP ControlSite::InPlaceFrame::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::InPlaceFrame::GetBorder(RECT*) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::InPlaceFrame::RequestBorderSpace(LPCBORDERWIDTHS) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::InPlaceFrame::SetBorderSpace(LPCBORDERWIDTHS) {
    return E_NOTIMPL;
}
// SetActiveObject, SetMenu, SetStatusText and EnableModeless are accepted and ignored; the border
// and menu-merging calls are refused.
STDMETHODIMP ControlSite::InPlaceFrame::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
    return S_OK;
}
STDMETHODIMP ControlSite::InPlaceFrame::InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::InPlaceFrame::SetMenu(HMENU, HOLEMENU, HWND) {
    return S_OK;
}
STDMETHODIMP ControlSite::InPlaceFrame::RemoveMenus(HMENU) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::InPlaceFrame::SetStatusText(LPCOLESTR) {
    return S_OK;
}
STDMETHODIMP ControlSite::InPlaceFrame::EnableModeless(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::InPlaceFrame::TranslateAccelerator(MSG*, WORD) {
    return S_FALSE;
}

// NullStorage

STDMETHODIMP NullStorage::QueryInterface(REFIID, void** object) {
    // Refuses every interface; the storage exists only to be passed to OleCreate.
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP_(ULONG) NullStorage::AddRef() {
    return 1;
}
STDMETHODIMP_(ULONG) NullStorage::Release() {
    return 1;
}
STDMETHODIMP NullStorage::CreateStream(LPCOLESTR, DWORD, DWORD, DWORD, IStream**) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::OpenStream(LPCOLESTR, void*, DWORD, DWORD, IStream**) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage**) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage**) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::CopyTo(DWORD, const IID*, SNB, IStorage*) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::Commit(DWORD) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::Revert() {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::DestroyElement(LPCOLESTR) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::RenameElement(LPCOLESTR, LPCOLESTR) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*,
                                          const FILETIME*) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::SetClass(REFCLSID) {
    // SetClass is the only storage operation that succeeds. Every other one is refused, so nothing
    // the control writes is kept.
    return S_OK;
}
STDMETHODIMP NullStorage::SetStateBits(DWORD, DWORD) {
    return E_NOTIMPL;
}
STDMETHODIMP NullStorage::Stat(STATSTG*, DWORD) {
    return E_NOTIMPL;
}
