/*
 * Implements the browser host base: default answers for the virtual operations, creating and
 * tearing down the hosted control through its site, the two event sinks, and helpers that read or
 * edit the current document through MSHTML. CreateBrowser must succeed before the other calls do
 * any work. The browser sink calls the Handle methods, which reconnect the document sink to each
 * new top-level page and settle a waiting Navigate through a shared record that can outlive this
 * object.
 */
#include "html/IEBrowser.h"

#include "base/ComTypes.h"
#include "base/HexColor.h"
#include "html/BrowserHooks.h"
#include "html/Container.h"
#include "html/EventSink.h"

#include <docobj.h>
#include <mshtmcid.h>

#include <cwchar>
#include <new>

using Microsoft::WRL::ComPtr;

// One waiting Navigate. The browser marks it done when its top-level
// document completes, failed when the control reports that the page cannot
// load, or abandoned when it is destroyed or a newer navigation waits
// instead; the loop only ever looks at this record, never at the browser,
// because the browser may be gone when the loop looks.
struct CIEBrowser::NavigateWait {
    // Waiting is the only state in which the loop keeps going; each other state is set once, and
    // this object then stops tracking the record.
    enum class State { Waiting, Completed, Failed, Abandoned };
    State state = State::Waiting;
};

namespace {

bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Returns null when the document has no selection object or the selection yields no text range.
// When asked for, the selection's type is filled in first, even if no range follows.
ComPtr<IHTMLTxtRange> SelectionRange(IHTMLDocument2* document, std::wstring* selectionType)
{
    ComPtr<IHTMLSelectionObject> selection;
    if (FAILED(document->get_selection(&selection)) || !selection)
        return nullptr;
    if (selectionType) {
        ScopedBstr type;
        selection->get_type(type.Receive());
        *selectionType = type.Text();
    }
    ComPtr<IDispatch> range;
    if (FAILED(selection->createRange(&range)) || !range)
        return nullptr;
    ComPtr<IHTMLTxtRange> textRange;
    // A selected control gives a control range rather than a text range, so this conversion fails
    // and null is returned.
    range.As(&textRange);
    return textRange;
}

ComPtr<IHTMLElement> SelectionParent(IHTMLDocument2* document)
{
    ComPtr<IHTMLTxtRange> range = SelectionRange(document, nullptr);
    ComPtr<IHTMLElement> parent;
    if (range)
        range->parentElement(&parent);
    return parent;
}

bool IsAnchor(IHTMLElement* element)
{
    ScopedBstr tag;
    return element && SUCCEEDED(element->get_tagName(tag.Receive())) && EqualsNoCase(tag.Text(), L"A");
}

ComPtr<IHTMLStyle> StyleOf(IHTMLElement* element)
{
    ComPtr<IHTMLStyle> style;
    if (element)
        element->get_style(&style);
    return style;
}

} // namespace

CIEBrowser::CIEBrowser() = default;

// The wait is marked first, so a Navigate still waiting on this object returns E_ABORT at its next
// check instead of running out its limit.
CIEBrowser::~CIEBrowser()
{
    if (wait_)
        wait_->state = NavigateWait::State::Abandoned;
    DestroyBrowser();
}

// --- The 32 operations: the answers of a plain host. ------------------------

HRESULT CIEBrowser::Navigate(const wchar_t* url, bool wait)
{
    // Without a control or an address nothing starts, and any earlier wait is left as it was.
    IWebBrowser* browser = Browser();
    if (!browser || !url)
        return E_UNEXPECTED;
    // Made before navigating: the control may complete a simple page inside
    // the Navigate call itself.
    std::shared_ptr<NavigateWait> pending;
    // Only one wait is tracked. An earlier one, perhaps a Navigate further down the stack, is
    // marked abandoned and returns E_ABORT.
    if (wait) {
        if (wait_)
            wait_->state = NavigateWait::State::Abandoned;
        pending = std::make_shared<NavigateWait>();
        wait_ = pending;
    }
    ScopedBstr address(url);
    ScopedVariant none;
    HRESULT hr = browser->Navigate(address.get(), none.get(), none.get(), none.get(), none.get());
    // wait_ is cleared only while it still holds this call's record. A completion inside the
    // control's Navigate has already reset it, and a newer waiting navigation started there must
    // keep its own.
    if (FAILED(hr) || !wait) {
        if (pending && wait_ == pending)
            wait_.reset();
        return hr;
    }
    // Nothing of this object is touched after the wait: a handler that ran
    // during it may have deleted it. A wait that ended without its document
    // stays recorded until the next one replaces it, which does no harm.
    return WaitForDocument(pending, hostWindow_, navigateWaitLimitMs_);
}

// Static, and given only the shared record, the window and the limit, so it reads no member of a
// browser that a handler may delete during the wait.
HRESULT CIEBrowser::WaitForDocument(const std::shared_ptr<NavigateWait>& wait, HWND window, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (wait->state == NavigateWait::State::Waiting && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program is ending: stop waiting, and let the main loop
                // see the quit as well.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return E_ABORT;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (wait->state == NavigateWait::State::Completed)
            return S_OK;
        if (wait->state == NavigateWait::State::Failed)
            return INET_E_DOWNLOAD_FAILURE;
        if (wait->state == NavigateWait::State::Abandoned || !IsWindow(window))
            return E_ABORT;
        // Unsigned subtraction survives the tick counter wrapping: a start of 0xFFFFFF00 read
        // again at 0x100 gives a spent time of 0x200 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= limitMs)
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        // Sleeps for at most the remaining time, for example 11000 ms of a 15000 ms limit once
        // 4000 ms have passed. MWMO_INPUTAVAILABLE also wakes it for input that is already queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, limitMs - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// The out pointer is nulled before failing, so the caller never reads an unset value.
HRESULT CIEBrowser::GetDropTarget(IDropTarget*, IDropTarget** outTarget)
{
    if (outTarget)
        *outTarget = nullptr;
    return E_NOTIMPL;
}

// The event defaults from here on return E_NOTIMPL and touch none of their arguments. Here *cancel
// is left alone, so the navigation goes ahead.
HRESULT CIEBrowser::OnBeforeNavigate2(IDispatch*, const wchar_t*, VARIANT*, const wchar_t*, VARIANT*, VARIANT*,
                                      VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::ShowContextMenu(DWORD menuId, POINT*, IUnknown*, IDispatch*)
{
    // Pictures and selected text keep the control's menu (copy, save
    // picture); everywhere else a plain view shows none.
    if (menuId == CONTEXT_MENU_IMAGE || menuId == CONTEXT_MENU_TEXTSELECT)
        return E_NOTIMPL;
    // S_OK reports the menu as handled, so no menu appears for any other kind.
    return S_OK;
}

HRESULT CIEBrowser::OnDocClick(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocDblClick(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocumentComplete(IDispatch*, const wchar_t*, bool)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocKeyDown(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocKeyPress(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocMouseDown(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDocMouseUp(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnSelectionChange(IHTMLEventObj*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnTitleChange(const wchar_t*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnDownloadComplete()
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnMouseWheel(int, int, int, UINT)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnNavigateComplete2(IDispatch*, const wchar_t*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnStatusTextChange(const wchar_t*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::UpdateUI()
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::QueryService(REFGUID, REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CIEBrowser::PainterDraw(RECT, RECT, LONG, HDC, void*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::PainterOnResize(SIZE)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::PainterGetInfo(HTML_PAINTER_INFO*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::PainterHitTestPoint(POINT, BOOL*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::BehaviorInit(IElementBehaviorSite*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::OnMarkupChange()
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::BehaviorNotify(LONG, VARIANT*)
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::BehaviorDetach()
{
    return E_NOTIMPL;
}

HRESULT CIEBrowser::FindBehavior(BSTR, BSTR, IElementBehaviorSite*, IElementBehavior** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

// S_FALSE: the editor carries on with its default handling of the event.

HRESULT CIEBrowser::DesignerPostEditorEventNotify(DISPID, IHTMLEventObj*)
{
    return S_FALSE;
}

HRESULT CIEBrowser::DesignerPostHandleEvent(DISPID, IHTMLEventObj*)
{
    return S_FALSE;
}

HRESULT CIEBrowser::DesignerPreHandleEvent(DISPID, IHTMLEventObj*)
{
    return S_FALSE;
}

HRESULT CIEBrowser::DesignerTranslateAccelerator(DISPID, IHTMLEventObj*)
{
    return S_FALSE;
}

// --- Hosting. -----------------------------------------------------------------

bool CIEBrowser::CreateBrowser(HINSTANCE, HWND hostWindow, DWORD extraHostFlags)
{
    // Any earlier control, sinks and site are released first, so a second call starts from
    // nothing.
    DestroyBrowser();
    extraHostFlags_ = extraHostFlags;
    *container_.ReleaseAndGetAddressOf() = new (std::nothrow) CContainer(this, hostWindow);
    if (!container_)
        return false;
    hostWindow_ = hostWindow;

    HRESULT hr = container_->CreateControl(L"Shell.Explorer");
    if (SUCCEEDED(hr))
        hr = container_->Activate(true);
    ComPtr<IOleObject> control = container_->GetControl();
    if (SUCCEEDED(hr) && control) {
        // IWebBrowser2 is tried first. A control that offers only IWebBrowser is kept with
        // legacyBrowser_ set, and one that offers neither makes creation fail.
        if (FAILED(control.As(&webBrowser_))) {
            legacyBrowser_ = SUCCEEDED(control.As(&legacyWebBrowser_));
            if (!legacyBrowser_)
                hr = E_NOINTERFACE;
        }
    }
    // Any failure, or having no control at all, leaves the object as if it had never been created.
    if (FAILED(hr) || !control) {
        DestroyBrowser();
        return false;
    }

    // The version parts are stored in the order major, minor, build, revision.
    EnsureBrowserHooks();
    const BrowserVersion& version = InstalledBrowserVersion();
    ieVersion_[0] = version.major;
    ieVersion_[1] = version.minor;
    ieVersion_[2] = version.build;
    ieVersion_[3] = version.revision;

    *browserSink_.ReleaseAndGetAddressOf() = new (std::nothrow) CEventSink(this);
    // Without browser events the Handle methods are never called, so neither the document sink nor
    // a waiting Navigate would ever be served; failing to connect therefore fails creation.
    if (!browserSink_ || FAILED(browserSink_->Advise(control.Get(), DIID_DWebBrowserEvents2))) {
        DestroyBrowser();
        return false;
    }
    return true;
}

// The sinks go first, then the control's interfaces, then the site. Each step checks or resets
// what it releases, so the call does nothing harmful when nothing was created or when it is
// repeated.
void CIEBrowser::DestroyBrowser()
{
    if (documentSink_) {
        documentSink_->Detach();
        documentSink_->Unadvise();
        documentSink_.Reset();
    }
    if (browserSink_) {
        browserSink_->Detach();
        browserSink_->Unadvise();
        browserSink_.Reset();
    }
    webBrowser_.Reset();
    legacyWebBrowser_.Reset();
    legacyBrowser_ = false;
    if (container_) {
        container_->Close();
        container_.Reset();
    }
}

// IWebBrowser2 derives from IWebBrowser, so either stored pointer can serve as the common part;
// the result is null before creation.
IWebBrowser* CIEBrowser::Browser() const
{
    if (webBrowser_)
        return webBrowser_.Get();
    return legacyWebBrowser_.Get();
}

// Under COM identity, two interface pointers belong to the same object only when their IUnknown
// pointers are equal. A frame's dispatch is a different object and fails this test.
bool CIEBrowser::IsTopLevel(IDispatch* disp) const
{
    IWebBrowser* browser = Browser();
    if (!disp || !browser)
        return false;
    ComPtr<IUnknown> event;
    ComPtr<IUnknown> control;
    if (FAILED(disp->QueryInterface(IID_PPV_ARGS(&event))) || FAILED(browser->QueryInterface(IID_PPV_ARGS(&control))))
        return false;
    return event.Get() == control.Get();
}

// Connects a document-events sink to the current document, keeping the existing sink when it
// already listens to this very document.
void CIEBrowser::ConnectDocumentSink()
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    ComPtr<IUnknown> identity;
    if (FAILED(document.As(&identity)))
        return;
    // Every new page is a new document object; a sink left on the old one
    // would hear nothing of the page on screen.
    if (documentSink_ && documentSink_->IsAdvisedOn(identity.Get()))
        return;
    if (documentSink_) {
        documentSink_->Detach();
        documentSink_->Unadvise();
        documentSink_.Reset();
    }
    ComPtr<CEventSink> sink;
    *sink.ReleaseAndGetAddressOf() = new (std::nothrow) CEventSink(this);
    // A sink that cannot be advised is detached and then released when sink goes out of scope.
    // documentSink_ stays empty until the next top-level event tries again.
    if (sink && SUCCEEDED(sink->Advise(identity.Get(), DIID_HTMLDocumentEvents2)))
        documentSink_ = sink;
    else if (sink)
        sink->Detach();
}

void CIEBrowser::HandleNavigateComplete(IDispatch* disp, const wchar_t* url)
{
    if (IsTopLevel(disp))
        ConnectDocumentSink();
    OnNavigateComplete2(disp, url);
}

void CIEBrowser::HandleDocumentComplete(IDispatch* disp, const wchar_t* url)
{
    const bool topLevel = IsTopLevel(disp);
    if (topLevel) {
        ConnectDocumentSink();
        // Ended before the view's own handling, which may destroy the view;
        // the waiting loop sees it when the event has been handled.
        if (wait_) {
            wait_->state = NavigateWait::State::Completed;
            wait_.reset();
        }
        // An empty message to the host window wakes a wait that is sleeping in
        // MsgWaitForMultipleObjectsEx, so the wait sees the new state at once.
        PostMessageW(hostWindow_, WM_NULL, 0, 0);
    }
    OnDocumentComplete(disp, url, topLevel);
}

void CIEBrowser::HandleNavigateError(IDispatch* disp)
{
    if (!IsTopLevel(disp) || !wait_)
        return;
    wait_->state = NavigateWait::State::Failed;
    wait_.reset();
    PostMessageW(hostWindow_, WM_NULL, 0, 0);
}

// --- The document. --------------------------------------------------------------

ComPtr<IHTMLDocument2> CIEBrowser::Document() const
{
    IWebBrowser* browser = Browser();
    if (!browser)
        return nullptr;
    ComPtr<IDispatch> dispatch;
    if (FAILED(browser->get_Document(&dispatch)) || !dispatch)
        return nullptr;
    ComPtr<IHTMLDocument2> document;
    dispatch.As(&document);
    return document;
}

ComPtr<IHTMLElement> CIEBrowser::Body() const
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLElement> body;
    if (document)
        document->get_body(&body);
    return body;
}

void CIEBrowser::SetDesignMode(bool on)
{
    if (ComPtr<IHTMLDocument2> document = Document()) {
        ScopedBstr mode(on ? L"On" : L"Off");
        document->put_designMode(mode.get());
    }
}

// document.write takes its text as a one-element array of VARIANTs. The string is copied with its
// explicit length, so any embedded nulls in html are kept.
void CIEBrowser::WriteDocument(const std::wstring& html, bool close)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    SAFEARRAY* lines = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    if (!lines)
        return;
    VARIANT* line = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(lines, reinterpret_cast<void**>(&line)))) {
        line->vt = VT_BSTR;
        line->bstrVal = SysAllocStringLen(html.data(), static_cast<UINT>(html.size()));
        SafeArrayUnaccessData(lines);
        document->write(lines);
        if (close)
            document->close();
    }
    // Destroying the array clears the VARIANT and frees its string.
    SafeArrayDestroy(lines);
}

void CIEBrowser::AppendHtml(const std::wstring& html)
{
    if (ComPtr<IHTMLElement> body = Body()) {
        // beforeEnd places the markup inside the body after its last child, so repeated calls add
        // content in the order they are made.
        ScopedBstr where(L"beforeEnd");
        ScopedBstr text(html);
        body->insertAdjacentHTML(where.get(), text.get());
    }
}

void CIEBrowser::AppendText(const std::wstring& text)
{
    if (ComPtr<IHTMLElement> body = Body()) {
        ScopedBstr where(L"beforeEnd");
        ScopedBstr content(text);
        body->insertAdjacentText(where.get(), content.get());
    }
}

void CIEBrowser::PasteHtml(const std::wstring& html)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    ComPtr<IHTMLSelectionObject> selection;
    if (FAILED(document->get_selection(&selection)) || !selection)
        return;
    ScopedBstr type;
    selection->get_type(type.Receive());
    // A selected picture or control has no text range to paste into.
    if (EqualsNoCase(type.Text(), L"Control"))
        selection->clear();
    // The range is taken only after a control selection has been cleared, because a control
    // selection yields no text range. With no range, nothing is pasted.
    ComPtr<IHTMLTxtRange> range = SelectionRange(document.Get(), nullptr);
    if (range) {
        ScopedBstr text(html);
        range->pasteHTML(text.get());
    }
}

bool CIEBrowser::GetSelectedText(std::wstring* text)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document || !text)
        return false;
    std::wstring type;
    ComPtr<IHTMLTxtRange> range = SelectionRange(document.Get(), &type);
    // A caret with nothing selected, or a selected control, gives false and leaves text unchanged.
    if (!range || !EqualsNoCase(type, L"Text"))
        return false;
    ScopedBstr selected;
    if (FAILED(range->get_text(selected.Receive())))
        return false;
    *text = selected.Text();
    return true;
}

bool CIEBrowser::IsSelectionInLink()
{
    ComPtr<IHTMLDocument2> document = Document();
    return document && IsAnchor(SelectionParent(document.Get()).Get());
}

// Succeeds whenever the selection has an enclosing element. href is filled only for an anchor, so
// a non-empty href marks a link.
bool CIEBrowser::GetSelectionLink(std::wstring* href, std::wstring* text)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return false;
    ComPtr<IHTMLElement> parent = SelectionParent(document.Get());
    if (!parent)
        return false;
    if (text) {
        ScopedBstr inner;
        parent->get_innerText(inner.Receive());
        *text = inner.Text();
    }
    if (href) {
        href->clear();
        ComPtr<IHTMLAnchorElement> anchor;
        if (IsAnchor(parent.Get()) && SUCCEEDED(parent.As(&anchor))) {
            ScopedBstr address;
            anchor->get_href(address.Receive());
            *href = address.Text();
        }
    }
    return true;
}

void CIEBrowser::SetSelectionParentHtml(const std::wstring& html)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    if (ComPtr<IHTMLElement> parent = SelectionParent(document.Get())) {
        ScopedBstr text(html);
        parent->put_outerHTML(text.get());
    }
}

void CIEBrowser::MoveCaretToEnd()
{
    ComPtr<IHTMLElement> body = Body();
    ComPtr<IHTMLBodyElement> bodyElement;
    if (!body || FAILED(body.As(&bodyElement)))
        return;
    ComPtr<IHTMLTxtRange> range;
    if (FAILED(bodyElement->createTextRange(&range)) || !range)
        return;
    // Collapsing with false moves both ends of the range to the end of the body's text; selecting
    // the range then puts the caret there.
    range->collapse(VARIANT_FALSE);
    range->select();
}

void CIEBrowser::KeepSelectionAndDetectLinks()
{
    ScopedVariant on(true);
    ExecCommand(IDM_KEEPSELECTION, OLECMDEXECOPT_DONTPROMPTUSER, on.get(), nullptr);
    ExecCommand(IDM_AUTOURLDETECT_MODE, OLECMDEXECOPT_DONTPROMPTUSER, on.get(), nullptr);
}

void CIEBrowser::RunSelectAndCopyKeys(IHTMLEventObj* keyPress)
{
    // A key press reports Ctrl+A and Ctrl+C as the control characters 1 and 3.
    constexpr long kCtrlA = 1;
    constexpr long kCtrlC = 3;
    VARIANT_BOOL ctrl = VARIANT_FALSE;
    long key = 0;
    if (!keyPress || FAILED(keyPress->get_ctrlKey(&ctrl)) || ctrl == VARIANT_FALSE ||
        FAILED(keyPress->get_keyCode(&key)))
        return;
    if (key == kCtrlA)
        ExecCommand(IDM_SELECTALL, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
    else if (key == kCtrlC)
        ExecCommand(IDM_COPY, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
}

// Without a document this fails with E_UNEXPECTED. Otherwise the command goes to the document's
// command target in the MSHTML group, and that result is returned unchanged.
HRESULT CIEBrowser::ExecCommand(DWORD commandId, DWORD option, VARIANT* in, VARIANT* out)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return E_UNEXPECTED;
    ComPtr<IOleCommandTarget> target;
    const HRESULT hr = document.As(&target);
    if (FAILED(hr))
        return hr;
    return target->Exec(&CGID_MSHTML, commandId, option, in, out);
}

HRESULT CIEBrowser::CallScript(const wchar_t* name, const std::vector<VARIANT>& arguments, VARIANT* result)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document || !name)
        return E_UNEXPECTED;
    ComPtr<IDispatch> script;
    HRESULT hr = document->get_Script(&script);
    if (FAILED(hr) || !script)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    hr = script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // Automation passes arguments last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // The reversed vector copies the VARIANTs bit for bit, without VariantCopy. Their strings and
    // interfaces stay owned by the caller, and under COM rules Invoke does not free its arguments.
    DISPPARAMS params = {};
    params.cArgs = static_cast<UINT>(reversed.size());
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    ScopedVariant ignored;
    EXCEPINFO exception = {};
    UINT badArgument = 0;
    // With a null result, the return value is written into ignored, a local holder, so Invoke
    // always has somewhere to write it.
    hr = script->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params,
                        result ? result : ignored.Receive(), &exception, &badArgument);
    // Invoke may fill these strings when the script throws. SysFreeString accepts null, so all
    // three can be freed either way.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

void CIEBrowser::SetTextColor(COLORREF color)
{
    if (ComPtr<IHTMLStyle> style = StyleOf(Body().Get())) {
        ScopedVariant value(ColorToHex(color).c_str());
        style->put_color(*value.get());
    }
}

// Sets both the body's bgColor attribute and its style's background colour from the same text.
void CIEBrowser::SetBackgroundColor(COLORREF color)
{
    ComPtr<IHTMLElement> body = Body();
    if (!body)
        return;
    const std::wstring hex = ColorToHex(color);
    ComPtr<IHTMLBodyElement> bodyElement;
    if (SUCCEEDED(body.As(&bodyElement))) {
        ScopedVariant value(hex.c_str());
        bodyElement->put_bgColor(*value.get());
    }
    if (ComPtr<IHTMLStyle> style = StyleOf(body.Get())) {
        ScopedVariant value(hex.c_str());
        style->put_backgroundColor(*value.get());
    }
}

void CIEBrowser::SetBorder(int width, COLORREF color)
{
    // A COLORREF of 0 is also pure black, so black itself is never drawn; it is replaced by the
    // window colour.
    if (color == 0)
        color = GetSysColor(COLOR_WINDOW);
    if (ComPtr<IHTMLStyle> style = StyleOf(Body().Get())) {
        wchar_t border[48] = {};
        // A width of 2 gives "2px solid " followed by the colour text.
        swprintf(border, ARRAYSIZE(border), L"%dpx solid %ls", width, ColorToHex(color).c_str());
        ScopedBstr value(border);
        style->put_border(value.get());
    }
}

HRESULT CIEBrowser::ForwardKey(UINT message, WPARAM key, LPARAM keyData)
{
    IWebBrowser* browser = Browser();
    if (!browser)
        return E_UNEXPECTED;
    ComPtr<IOleInPlaceActiveObject> active;
    const HRESULT hr = browser->QueryInterface(IID_PPV_ARGS(&active));
    if (FAILED(hr))
        return hr;
    // The message is addressed to the host window and stamped with the current message's time and
    // position, as if it had come from the queue.
    MSG msg = {};
    msg.hwnd = hostWindow_;
    msg.message = message;
    msg.wParam = key;
    msg.lParam = keyData;
    msg.time = GetMessageTime();
    const DWORD where = GetMessagePos();
    // Casting through short keeps negative screen coordinates, such as those on monitors left of
    // the primary: 0xFFF6 becomes -10.
    msg.pt.x = static_cast<short>(LOWORD(where));
    msg.pt.y = static_cast<short>(HIWORD(where));
    return active->TranslateAccelerator(&msg);
}
