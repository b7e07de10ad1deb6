/*
 * Answers for CLSID_WebBrowser while a FakeBrowserRegistration lives: the registration puts a
 * class factory into COM's table, and each browser created through it is passed to an optional
 * configure callback and kept in a static list for tests to inspect. Each FakeBrowser records what
 * its host asks of it (verbs, rectangles, accelerators, navigations) in public fields. On in-place
 * activation it builds the three windows a host looks for, and it raises DWebBrowserEvents2
 * through its connection point. BeforeNavigate2 is raised synchronously, while a navigation's
 * error or completion is queued on a message-only window, so a test must pump messages to see
 * either.
 */
#include "tests/html/FakeBrowser.h"

#include "base/ComTypes.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>

namespace {

// Class of the message-only window each browser uses to run its queued actions.
constexpr wchar_t kActionClass[] = L"VlmFakeBrowserActions";
// A private message; each one posted runs exactly one queued action.
constexpr UINT kRunAction = WM_APP + 1;

// Registering a class twice fails, so checking first lets every browser and every CreateWindows
// call use this freely.
void RegisterClassOnce(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing))
        return;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// A function-local static, built on first use. It holds a reference to each browser created,
// keeping them alive until a registration is constructed or destroyed.
std::vector<ComPtr<FakeBrowser>>& CreatedBrowsers()
{
    static std::vector<ComPtr<FakeBrowser>> created;
    return created;
}

// Shared with the factory; it stays empty unless SetConfigure has set it.
std::function<void(FakeBrowser&)>& ConfigureBrowser()
{
    static std::function<void(FakeBrowser&)> configure;
    return configure;
}

// The events' arguments, in the order DISPPARAMS wants them: last first.
class EventArguments {
public:
    // Inserting at the front means arguments added in the event's declared order end up reversed,
    // as rgvarg needs. For example, AddDispatch(disp) then AddByRef(address) gives values_ =
    // {address, disp}, so rgvarg[1] is the first parameter.
    void Add(const VARIANT& value) { values_.insert(values_.begin(), value); }
    // No AddRef is taken and the VARIANTs are never cleared, so the VARIANT only borrows disp.
    void AddDispatch(IDispatch* disp)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_DISPATCH;
        value.pdispVal = disp;
        Add(value);
    }
    // By reference, so a handler can write back through pvarVal into the caller's variable.
    void AddByRef(VARIANT* target)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BYREF | VT_VARIANT;
        value.pvarVal = target;
        Add(value);
    }
    // cArgs and rgvarg are rebuilt on each call, because an insert can move the vector's buffer;
    // the pointer holds only until the next Add.
    DISPPARAMS* Params()
    {
        params_.cArgs = static_cast<UINT>(values_.size());
        params_.rgvarg = values_.empty() ? nullptr : values_.data();
        return &params_;
    }

private:
    std::vector<VARIANT> values_;
    DISPPARAMS params_ = {};
};

class FakeBrowserFactory final : public Stub_IClassFactory, public FakeObject {
public:
    FAKE_REFCOUNT

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Aggregation is refused.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<FakeBrowser> browser;
        *browser.ReleaseAndGetAddressOf() = new FakeBrowser();
        // The callback runs before QueryInterface, so settings such as offerWebBrowser2 already
        // apply to the first query.
        if (ConfigureBrowser())
            ConfigureBrowser()(*browser.Get());
        const HRESULT hr = browser->QueryInterface(iid, out);
        // A browser is listed only when the caller got an interface from it.
        if (SUCCEEDED(hr))
            CreatedBrowsers().push_back(browser);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

HRESULT FakeBrowserFactory::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
        return FakeAnswer(static_cast<IClassFactory*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// Each browser gets its own action window, and GWLP_USERDATA lets ActionProc find the object from
// that window.
FakeBrowser::FakeBrowser() : events_(new FakeConnectionPoint(DIID_DWebBrowserEvents2))
{
    events_->Release(); // the ComPtr holds the one reference
    RegisterClassOnce(kActionClass, ActionProc);
    actionWindow_ = CreateWindowExW(0, kActionClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(actionWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeBrowser::~FakeBrowser()
{
    // Actions still queued in actions_ never run once the object is gone.
    DestroyWindows();
    if (actionWindow_)
        DestroyWindow(actionWindow_);
}

HRESULT FakeBrowser::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // These are answered with the IWebBrowser2 pointer, since that interface derives from the
    // others.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp)
        return FakeAnswer(static_cast<IWebBrowser2*>(this), out);
    // IWebBrowser2 itself is given only when offerWebBrowser2 is set, so a host can be seen being
    // refused it.
    if (iid == IID_IWebBrowser2)
        return offerWebBrowser2 ? FakeAnswer(static_cast<IWebBrowser2*>(this), out) : E_NOINTERFACE;
    if (iid == IID_IOleObject)
        return FakeAnswer(static_cast<IOleObject*>(this), out);
    // IOleWindow is a base of IOleInPlaceObject, so one pointer serves both.
    if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        return FakeAnswer(static_cast<IOleInPlaceObject*>(this), out);
    if (iid == IID_IOleInPlaceActiveObject)
        return FakeAnswer(static_cast<IOleInPlaceActiveObject*>(this), out);
    if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
        return FakeAnswer(static_cast<IPersistStreamInit*>(this), out);
    if (iid == IID_IConnectionPointContainer)
        return FakeAnswer(static_cast<IConnectionPointContainer*>(this), out);
    return E_NOINTERFACE;
}

// --- IWebBrowser2 ----------------------------------------------------------------

HRESULT FakeBrowser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
{
    if (!url)
        return E_INVALIDARG;
    // The length comes from SysStringLen, so embedded nulls are kept.
    StartNavigation(std::wstring(url, SysStringLen(url)));
    return S_OK;
}

HRESULT FakeBrowser::Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
{
    if (!url)
        return E_INVALIDARG;
    StartNavigation(VariantText(*url));
    return S_OK;
}

HRESULT FakeBrowser::Stop()
{
    ++stops;
    return S_OK;
}

HRESULT FakeBrowser::get_Document(IDispatch** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    // Before any navigation has completed, this returns S_FALSE with a null document.
    if (!document_)
        return S_FALSE;
    return document_->QueryInterface(IID_PPV_ARGS(document));
}

HRESULT FakeBrowser::get_LocationURL(BSTR* url)
{
    if (!url)
        return E_POINTER;
    *url = NewBstr(locationUrl);
    return S_OK;
}

HRESULT FakeBrowser::put_Silent(VARIANT_BOOL value)
{
    silent = value;
    return S_OK;
}

HRESULT FakeBrowser::get_Silent(VARIANT_BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = silent;
    return S_OK;
}

HRESULT FakeBrowser::put_Offline(VARIANT_BOOL value)
{
    offline = value;
    return S_OK;
}

HRESULT FakeBrowser::get_Offline(VARIANT_BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = offline;
    return S_OK;
}

// --- IOleObject --------------------------------------------------------------------

HRESULT FakeBrowser::SetClientSite(IOleClientSite* newSite)
{
    // The site is replaced even by null, which ends the check for host info.
    site = newSite;
    if (!site)
        return S_OK;
    // The control asks its host how to look as soon as it has a site.
    ComPtr<IDocHostUIHandler> host;
    if (SUCCEEDED(site.As(&host))) {
        DOCHOSTUIINFO info = {};
        info.cbSize = sizeof(info);
        hadHostInfo = SUCCEEDED(host->GetHostInfo(&info));
        // The flags are stored even when GetHostInfo fails, together with whether it succeeded.
        hostFlags = info.dwFlags;
    }
    return S_OK;
}

HRESULT FakeBrowser::GetClientSite(IOleClientSite** out)
{
    if (!out)
        return E_POINTER;
    *out = site.Get();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT FakeBrowser::Close(DWORD saveOption)
{
    closed = true;
    closeOption = saveOption;
    return S_OK;
}

HRESULT FakeBrowser::DoVerb(LONG verb, LPMSG, IOleClientSite* verbSite, LONG, HWND parent, LPCRECT)
{
    // Every verb is recorded, including ones that are then refused.
    verbs.push_back(verb);
    ComPtr<IOleInPlaceSite> inPlace;
    if (verbSite)
        verbSite->QueryInterface(IID_PPV_ARGS(&inPlace));
    switch (verb) {
    case OLEIVERB_INPLACEACTIVATE: {
        // Only an exact S_OK from CanInPlaceActivate allows activation; S_FALSE is refused too.
        if (!inPlace || inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        inPlace->OnInPlaceActivate();
        // The HRESULT is kept for tests to check.
        siteWindowResult = inPlace->GetWindow(&siteWindow);
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        // Reset with cb set before the call, since the site fills in OLEINPLACEFRAMEINFO only up
        // to that size.
        frameInfo = {};
        frameInfo.cb = sizeof(frameInfo);
        if (FAILED(inPlace->GetWindowContext(&frame, &document, &contextPosition, &contextClip, &frameInfo)))
            return E_FAIL;
        contextHadFrame = frame != nullptr;
        // A second activation keeps the existing windows, so they are built once, at the verb's
        // parent and contextPosition, until InPlaceDeactivate destroys them.
        if (!embeddingWindow)
            CreateWindows(parent, contextPosition);
        return S_OK;
    }
    case OLEIVERB_SHOW:
        if (embeddingWindow)
            ShowWindow(embeddingWindow, SW_SHOW);
        return S_OK;
    case OLEIVERB_HIDE:
        if (embeddingWindow)
            ShowWindow(embeddingWindow, SW_HIDE);
        return S_OK;
    case OLEIVERB_UIACTIVATE:
        if (inPlace)
            inPlace->OnUIActivate();
        return S_OK;
    default:
        // OLEOBJ_S_INVALIDVERB is a success code, so unknown verbs are not failures.
        return OLEOBJ_S_INVALIDVERB;
    }
}

// --- In-place object -----------------------------------------------------------

HRESULT FakeBrowser::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = embeddingWindow;
    // Before activation, or after deactivation, this fails with a null window.
    return embeddingWindow ? S_OK : E_FAIL;
}

HRESULT FakeBrowser::InPlaceDeactivate()
{
    inPlaceDeactivated = true;
    DestroyWindows();
    return S_OK;
}

HRESULT FakeBrowser::UIDeactivate()
{
    uiDeactivated = true;
    return S_OK;
}

HRESULT FakeBrowser::SetObjectRects(LPCRECT position, LPCRECT)
{
    if (!position)
        return E_POINTER;
    // The rectangle is stored and counted even when there are no windows to move.
    objectRect = *position;
    ++objectRectCalls;
    if (embeddingWindow)
        MoveWindow(embeddingWindow, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

HRESULT FakeBrowser::TranslateAccelerator(LPMSG message)
{
    if (!message)
        return E_POINTER;
    // The MSG is copied, and the answer is whatever the test put in acceleratorAnswer.
    accelerators.push_back(*message);
    return acceleratorAnswer;
}

HRESULT FakeBrowser::InitNew()
{
    initNew = true;
    return S_OK;
}

HRESULT FakeBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only DWebBrowserEvents2 has a connection point here.
    if (iid != DIID_DWebBrowserEvents2)
        return CONNECT_E_NOCONNECTION;
    return events_->QueryInterface(IID_PPV_ARGS(point));
}

// --- Navigation and events -------------------------------------------------------

void FakeBrowser::StartNavigation(const std::wstring& url)
{
    // The URL is recorded before the event, so a navigation that gets cancelled still appears in
    // the list.
    navigateRequests.push_back(url);
    // When a handler cancels, nothing more happens.
    if (RaiseBeforeNavigate2(AsDispatch(), url))
        return;
    // failNavigations wins over completeNavigations. With neither set, the navigation stays
    // pending forever.
    if (failNavigations) {
        Post([this, url] { RaiseNavigateError(AsDispatch(), url); });
        return;
    }
    if (!completeNavigations)
        return;
    // Actions live and run in this object's own window, so they never
    // outlive it.
    Post([this, url] { CompleteNavigation(url); });
}

void FakeBrowser::CompleteNavigation(const std::wstring& url)
{
    *document_.ReleaseAndGetAddressOf() = new FakeDocument(url);
    locationUrl = url;
    // The document and location are set before both events, so handlers reading get_Document or
    // get_LocationURL see the new page.
    RaiseNavigateComplete2(AsDispatch(), url);
    RaiseDocumentComplete(AsDispatch(), url);
}

// Completes synchronously, without posting, and returns true only when a handler cancelled.
bool FakeBrowser::ClickLink(const std::wstring& url)
{
    if (RaiseBeforeNavigate2(AsDispatch(), url))
        return true;
    CompleteNavigation(url);
    return false;
}

bool FakeBrowser::RaiseBeforeNavigate2(IDispatch* disp, const std::wstring& url)
{
    // The arguments follow BeforeNavigate2's order: pDisp, URL, Flags, TargetFrameName, PostData,
    // Headers, Cancel. PostData and Headers stay VT_EMPTY.
    ScopedVariant address(url);
    VARIANT flags;
    VariantInit(&flags);
    flags.vt = VT_I4;
    flags.lVal = 0;
    ScopedVariant frame(L"");
    VARIANT postData;
    VariantInit(&postData);
    VARIANT headers;
    VariantInit(&headers);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancelArgument;
    VariantInit(&cancelArgument);
    // Points at the local cancel, so a handler that sets it to VARIANT_TRUE makes this return
    // true.
    cancelArgument.vt = VT_BYREF | VT_BOOL;
    cancelArgument.pboolVal = &cancel;

    EventArguments args;
    args.AddDispatch(disp);
    args.AddByRef(address.get());
    args.AddByRef(&flags);
    args.AddByRef(frame.get());
    args.AddByRef(&postData);
    args.AddByRef(&headers);
    args.Add(cancelArgument);
    // args holds pointers to these locals, so they must stay alive through Raise.
    events_->Raise(DISPID_BEFORENAVIGATE2, args.Params());
    return cancel != VARIANT_FALSE;
}

void FakeBrowser::RaiseNavigateComplete2(IDispatch* disp, const std::wstring& url)
{
    ScopedVariant address(url);
    EventArguments args;
    args.AddDispatch(disp);
    args.AddByRef(address.get());
    events_->Raise(DISPID_NAVIGATECOMPLETE2, args.Params());
}

void FakeBrowser::RaiseDocumentComplete(IDispatch* disp, const std::wstring& url)
{
    ScopedVariant address(url);
    EventArguments args;
    args.AddDispatch(disp);
    args.AddByRef(address.get());
    events_->Raise(DISPID_DOCUMENTCOMPLETE, args.Params());
}

void FakeBrowser::RaiseNavigateError(IDispatch* disp, const std::wstring& url)
{
    ScopedVariant address(url);
    ScopedVariant frame(L"");
    VARIANT status;
    VariantInit(&status);
    status.vt = VT_I4;
    // The status code is fixed at REGDB_E_CLASSNOTREG.
    status.lVal = static_cast<LONG>(REGDB_E_CLASSNOTREG);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancelArgument;
    VariantInit(&cancelArgument);
    cancelArgument.vt = VT_BYREF | VT_BOOL;
    cancelArgument.pboolVal = &cancel;
    EventArguments args;
    args.AddDispatch(disp);
    args.AddByRef(address.get());
    args.AddByRef(frame.get());
    args.AddByRef(&status);
    // NavigateError's order is pDisp, URL, Frame, StatusCode, Cancel; whatever a handler writes to
    // Cancel is not read here.
    args.Add(cancelArgument);
    events_->Raise(DISPID_NAVIGATEERROR, args.Params());
}

void FakeBrowser::RaiseStatusTextChange(const std::wstring& text)
{
    ScopedVariant value(text);
    EventArguments args;
    // A shallow copy of the VARIANT; value keeps owning the BSTR, so it must outlive Raise.
    args.Add(*value.get());
    events_->Raise(DISPID_STATUSTEXTCHANGE, args.Params());
}

void FakeBrowser::RaiseTitleChange(const std::wstring& title)
{
    ScopedVariant value(title);
    EventArguments args;
    args.Add(*value.get());
    events_->Raise(DISPID_TITLECHANGE, args.Params());
}

void FakeBrowser::Post(std::function<void()> action)
{
    actions_.push_back(std::move(action));
    // One message per action; ActionProc takes them first in, first out.
    PostMessageW(actionWindow_, kRunAction, 0, 0);
}

LRESULT CALLBACK FakeBrowser::ActionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<FakeBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages other than kRunAction go to DefWindowProcW, as do messages that arrive before
    // GWLP_USERDATA is set or when the queue is empty.
    if (message != kRunAction || !self || self->actions_.empty())
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // The action is taken out of the queue before it runs, so an action that posts another can
    // safely push onto actions_.
    std::function<void()> action = std::move(self->actions_.front());
    self->actions_.pop_front();
    action();
    return 0;
}

// --- The control's windows -----------------------------------------------------

void FakeBrowser::CreateWindows(HWND parent, const RECT& position)
{
    // The shell class names a host searches for; these windows do nothing beyond DefWindowProcW.
    for (const wchar_t* name : {L"Shell Embedding", L"Shell DocObject View", L"Internet Explorer_Server"})
        RegisterClassOnce(name, DefWindowProcW);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // The embedding window starts hidden until OLEIVERB_SHOW, while its children are visible and
    // fill it from 0,0. For position {10,20,110,70}, the embedding window sits at (10,20) at
    // 100x50, and both children are 100x50.
    embeddingWindow = CreateWindowExW(0, L"Shell Embedding", L"", child, position.left, position.top,
                                      position.right - position.left, position.bottom - position.top, parent,
                                      nullptr, instance, nullptr);
    docViewWindow = CreateWindowExW(0, L"Shell DocObject View", L"", child | WS_VISIBLE, 0, 0,
                                    position.right - position.left, position.bottom - position.top, embeddingWindow,
                                    nullptr, instance, nullptr);
    serverWindow = CreateWindowExW(0, L"Internet Explorer_Server", L"", child | WS_VISIBLE, 0, 0,
                                   position.right - position.left, position.bottom - position.top, docViewWindow,
                                   nullptr, instance, nullptr);
}

void FakeBrowser::DestroyWindows()
{
    // Destroying the embedding window also destroys its children. IsWindow covers the case where
    // the parent already destroyed it along with itself.
    if (embeddingWindow && IsWindow(embeddingWindow))
        DestroyWindow(embeddingWindow);
    embeddingWindow = nullptr;
    docViewWindow = nullptr;
    serverWindow = nullptr;
}

// --- Registration --------------------------------------------------------------

FakeBrowserRegistration::FakeBrowserRegistration()
{
    // Each registration starts with an empty list.
    CreatedBrowsers().clear();
    ComPtr<FakeBrowserFactory> factory;
    *factory.ReleaseAndGetAddressOf() = new FakeBrowserFactory();
    // With REGCLS_MULTIPLEUSE, every creation while registered goes through this factory; COM
    // keeps its own reference once registration succeeds.
    CoRegisterClassObject(CLSID_WebBrowser, static_cast<IClassFactory*>(factory.Get()), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie_);
}

FakeBrowserRegistration::~FakeBrowserRegistration()
{
    // Revoked only if registration gave a cookie.
    if (cookie_)
        CoRevokeClassObject(cookie_);
    // Releases the list's references and the configure callback, so nothing carries over to the
    // next registration.
    CreatedBrowsers().clear();
    ConfigureBrowser() = nullptr;
}

void FakeBrowserRegistration::SetConfigure(std::function<void(FakeBrowser&)> configure)
{
    ConfigureBrowser() = std::move(configure);
}

const std::vector<ComPtr<FakeBrowser>>& FakeBrowserRegistration::Created()
{
    return CreatedBrowsers();
}

FakeBrowser* FakeBrowserRegistration::Latest()
{
    // Null when no browser has been created since the registration.
    return CreatedBrowsers().empty() ? nullptr : CreatedBrowsers().back().Get();
}
