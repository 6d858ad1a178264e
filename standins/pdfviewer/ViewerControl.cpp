// Stand-in for the outside PDF viewer's ActiveX control: an in-process server that OleCreate
// can embed, with the control's own interface whose slot 32 returns two version texts. The
// texts (or a failing call) come from values under the class key, so each test picks them.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <cstdio>

#include "ViewerIds.h"

// Class identifier that DllGetClassObject accepts and that GetUserClassID and GetClassID report;
// VIEWER_CONTROL_CLSID_TEXT in ViewerIds.h writes the same value as text for the registry key.
static const CLSID ClsidViewerControl = {
    0xFE36F0F3, 0xF082, 0x41B7, {0x9E, 0xED, 0x77, 0x25, 0x05, 0xA7, 0xC0, 0x54}};
// Interface identifier under which QueryInterface hands out the IViewerControl view of the object.
static const IID IidViewerControl = {
    0x53D68C77, 0x20E5, 0x455B, {0xAA, 0x8E, 0x2F, 0x07, 0x15, 0x30, 0xFE, 0x67}};

// Set by DllMain on process attach; DllRegisterServer reads the library's own path through it.
static HMODULE ThisModule;
// Raised in the ViewerControl constructor and lowered in its destructor; DllCanUnloadNow answers
// S_OK only when this and ServerLocks are both zero.
static LONG LiveObjects;
// Net count of LockServer(TRUE) calls minus LockServer(FALSE) calls.
static LONG ServerLocks;

// The control's own interface: 29 methods that the setup never calls, then the version
// method in slot 32 (the three IUnknown slots counted).
#define UNUSED_SLOT(n)                                                                             \
    virtual HRESULT STDMETHODCALLTYPE Unused##n() {                                                \
        return E_NOTIMPL;                                                                          \
    }
// The UNUSED_SLOT methods fill vtable slots 3 to 31 after IUnknown's three, so GetVersions,
// declared last, lands in slot 32. Adding, removing or reordering a declaration here moves it, and
// a caller that indexes slot 32 would reach a different method.
struct IViewerControl : public IUnknown {
    UNUSED_SLOT(3)
    UNUSED_SLOT(4)
    UNUSED_SLOT(5)
    UNUSED_SLOT(6)
    UNUSED_SLOT(7)
    UNUSED_SLOT(8)
    UNUSED_SLOT(9)
    UNUSED_SLOT(10)
    UNUSED_SLOT(11)
    UNUSED_SLOT(12)
    UNUSED_SLOT(13)
    UNUSED_SLOT(14)
    UNUSED_SLOT(15)
    UNUSED_SLOT(16)
    UNUSED_SLOT(17)
    UNUSED_SLOT(18)
    UNUSED_SLOT(19)
    UNUSED_SLOT(20)
    UNUSED_SLOT(21)
    UNUSED_SLOT(22)
    UNUSED_SLOT(23)
    UNUSED_SLOT(24)
    UNUSED_SLOT(25)
    UNUSED_SLOT(26)
    UNUSED_SLOT(27)
    UNUSED_SLOT(28)
    UNUSED_SLOT(29)
    UNUSED_SLOT(30)
    UNUSED_SLOT(31)
    virtual HRESULT STDMETHODCALLTYPE GetVersions(BSTR* first, BSTR* second) = 0;
};

// Returns a new BSTR that the caller frees with SysFreeString. A missing value, a value that is
// not REG_SZ, or one larger than 127 bytes (ERROR_MORE_DATA) gives null.
static BSTR ReadVersionText(HKEY key, const char* name) {
    char text[128];
    // One byte is held back so a terminator fits even when the stored string has none.
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)text, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return nullptr;
    // size counts the stored bytes, usually including the terminator, so a zero written there also
    // ends strings stored without one. For example, "1.2" stored with its terminator gives size 4,
    // and text[4] is set.
    text[size < sizeof(text) ? size : sizeof(text) - 1] = '\0';
    wchar_t wide[128];
    // Length -1 converts through the terminator using the process's ANSI code page.
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, ARRAYSIZE(wide)))
        return nullptr;
    return SysAllocString(wide);
}

// Notes what the container did, for the tests; a control that is not registered notes nothing.
static void NoteSeen(const char* name, const char* text) {
    // Only an existing key is opened, for writing. The write result is ignored, so a failed note
    // leaves any earlier value in place.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY, 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    // The size includes the terminating zero, as REG_SZ data expects.
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, lstrlenA(text) + 1);
    RegCloseKey(key);
}

static void NoteSeenWindow(const char* name, HWND window) {
    char text[24];
    // Written as an unsigned decimal number; a null window is noted as "0".
    snprintf(text, ARRAYSIZE(text), "%lu", (unsigned long)(ULONG_PTR)window);
    NoteSeen(name, text);
}

// One COM object reached through three interfaces; QueryInterface casts to each base so the caller
// gets that base's vtable. It lives from ClassFactory::CreateInstance to the last Release, which
// deletes it.
class ViewerControl : public IOleObject, public IPersistStorage, public IViewerControl {
  public:
    ViewerControl() { InterlockedIncrement(&LiveObjects); }
    // Gives up the reference SetClientSite took, then notes the destruction. The in-place site
    // reference is given up in Close, not here.
    virtual ~ViewerControl() {
        if (site_)
            site_->Release();
        InterlockedDecrement(&LiveObjects);
        NoteSeen(VIEWER_SEEN_DESTROYED_VALUE, "Yes");
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown resolves through IOleObject, so every IUnknown request returns the same
        // pointer, as COM identity requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject))
            *object = static_cast<IOleObject*>(this);
        else if (IsEqualIID(iid, IID_IPersistStorage) || IsEqualIID(iid, IID_IPersist))
            *object = static_cast<IPersistStorage*>(this);
        else if (IsEqualIID(iid, IidViewerControl))
            *object = static_cast<IViewerControl*>(this);
        else
            return E_NOINTERFACE;
        // Each successful lookup adds a reference that the caller releases.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    // The count is taken from the local after the decrement, because at zero the object is already
    // deleted.
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        // The new site is AddRef'd before the old one is released, so passing the site already
        // held does not drop it to zero in between.
        if (site)
            site->AddRef();
        if (site_)
            site_->Release();
        site_ = site;
        return S_OK;
    }
    // Hands out a new reference for the caller to release, or null when no site is set.
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        *site = site_;
        if (site_)
            site_->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Notes the close first, then ends the in-place activation that DoVerb started: the site is
    // told and the kept reference is released. A second Close finds inPlaceSite_ null and only
    // notes again.
    STDMETHODIMP Close(DWORD) override {
        NoteSeen(VIEWER_SEEN_CLOSED_VALUE, "Yes");
        if (inPlaceSite_) {
            inPlaceSite_->OnInPlaceDeactivate();
            inPlaceSite_->Release();
            inPlaceSite_ = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Activates in place as a real control does, asking the container what it offers.
    STDMETHODIMP DoVerb(LONG, MSG*, IOleClientSite* site, LONG, HWND, LPCRECT) override {
        // With no site, or when already active in place, the verb succeeds without change, so
        // repeated verbs keep the first site.
        if (!site || inPlaceSite_)
            return S_OK;
        IOleInPlaceSite* inPlace = nullptr;
        // A site without IOleInPlaceSite leaves the control inactive, yet the verb still reports
        // success.
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, (void**)&inPlace)) || !inPlace)
            return S_OK;
        // CanInPlaceActivate must answer exactly S_OK; S_FALSE is a success code that refuses
        // activation.
        if (inPlace->CanInPlaceActivate() == S_OK && SUCCEEDED(inPlace->OnInPlaceActivate())) {
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* document = nullptr;
            RECT position, clip;
            OLEINPLACEFRAMEINFO info = {};
            // cb is set before GetWindowContext so the container knows the size of the structure
            // it fills.
            info.cb = sizeof(info);
            HWND window = nullptr;
            // Neither result is checked. If the container fills nothing, window and info.hwndFrame
            // stay null and the notes record 0.
            inPlace->GetWindow(&window);
            inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
            NoteSeen(VIEWER_SEEN_ACTIVATED_VALUE, "Yes");
            NoteSeenWindow(VIEWER_SEEN_WINDOW_VALUE, window);
            NoteSeenWindow(VIEWER_SEEN_FRAME_VALUE, info.hwndFrame);
            // The frame and document are only needed for this query, so their references are
            // dropped at once.
            if (frame)
                frame->Release();
            if (document)
                document->Release();
            // The reference from QueryInterface moves into inPlaceSite_ and is released by Close.
            inPlaceSite_ = inPlace;
            return S_OK;
        }
        // Activation was refused or failed: the reference is dropped, the control stays inactive,
        // and the verb still returns S_OK.
        inPlace->Release();
        return S_OK;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        *clsid = ClsidViewerControl;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override {
        // A fixed 1000 by 1000 extent is reported for every aspect asked.
        size->cx = size->cy = 1000;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    // INSIDEOUT with ACTIVATEWHENVISIBLE asks the container to activate in place as soon as the
    // control is shown; SETCLIENTSITEFIRST asks for SetClientSite before storage is initialized.
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                  OLEMISC_SETCLIENTSITEFIRST;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IPersistStorage: the control keeps nothing, so any storage will do.
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = ClsidViewerControl;
        return S_OK;
    }
    // S_FALSE: nothing needs saving.
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP InitNew(IStorage*) override { return S_OK; }
    STDMETHODIMP Load(IStorage*) override { return S_OK; }
    STDMETHODIMP Save(IStorage*, BOOL) override { return S_OK; }
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // IViewerControl
    STDMETHODIMP GetVersions(BSTR* first, BSTR* second) override {
        // Both outputs are cleared before any later failure, so each failure below returns them
        // null.
        if (!first || !second)
            return E_POINTER;
        *first = *second = nullptr;
        HKEY key;
        // Without the class key, which exists only while the control is registered, the call fails
        // with E_FAIL.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY, 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return E_FAIL;
        HRESULT result = S_OK;
        // Only the fails value's presence counts; its type and data are not read. When it is
        // present, both texts stay null.
        if (RegQueryValueExA(key, VIEWER_VERSION_FAILS_VALUE, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS) {
            result = E_FAIL;
        } else {
            *first = ReadVersionText(key, VIEWER_VERSION_VALUE_1);
            *second = ReadVersionText(key, VIEWER_VERSION_VALUE_2);
        }
        RegCloseKey(key);
        return result;
    }

  private:
    // Starts at 1 for the reference held by the creator.
    LONG refs_ = 1;
    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
};

// Serves one static instance: AddRef and Release return constants and do not delete it, since it
// lives as long as the module.
class ClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The object starts at one reference. QueryInterface adds the caller's and Release drops
        // the initial one, 1 to 2 to 1. If QueryInterface fails, Release takes it from 1 to 0 and
        // deletes it, leaving *object null.
        ViewerControl* control = new ViewerControl();
        HRESULT result = control->QueryInterface(iid, object);
        control->Release();
        return result;
    }
    // Only ServerLocks changes, and only DllCanUnloadNow consults it.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&ServerLocks);
        else
            InterlockedDecrement(&ServerLocks);
        return S_OK;
    }
};

static ClassFactory Factory;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        ThisModule = instance;
        // Thread attach and detach notifications are switched off; nothing here uses them.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the viewer class is served. The factory is handed out through its own QueryInterface,
    // so an unsupported iid gives E_NOINTERFACE.
    if (!IsEqualCLSID(clsid, ClsidViewerControl))
        return CLASS_E_CLASSNOTAVAILABLE;
    return Factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // S_FALSE while any control object exists or any LockServer lock is held.
    return LiveObjects == 0 && ServerLocks == 0 ? S_OK : S_FALSE;
}

// Creates the key when needed and sets one string value; a null name sets the key's default value.
// Returns a Win32 status, 0 on success, so the caller's || treats nonzero as failure.
static LONG SetKeyText(HKEY root, const char* subKey, const char* name, const char* text) {
    HKEY key;
    LONG status = RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, lstrlenA(text) + 1);
    RegCloseKey(key);
    return status;
}

// Registers the class for this library, in the registry view of the calling process.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(ThisModule, path, ARRAYSIZE(path));
    // A length equal to the buffer size means the path may be cut, so it counts as failure.
    if (length == 0 || length >= ARRAYSIZE(path))
        return SELFREG_E_CLASS;
    // Stops at the first failing write and keeps the earlier ones. The key lies under
    // HKEY_LOCAL_MACHINE\Software\Classes, so registering needs write access there.
    if (SetKeyText(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY, nullptr, "PDF viewer control") ||
        SetKeyText(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY "\\InprocServer32", nullptr, path) ||
        SetKeyText(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY "\\InprocServer32", "ThreadingModel",
                   "Apartment"))
        return SELFREG_E_CLASS;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // Removes the class key with every value beneath it, including the version values and the
    // notes. A missing key counts as success, so a second unregister also succeeds.
    LONG status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, VIEWER_CONTROL_KEY);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
