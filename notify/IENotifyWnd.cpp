/*
 * Fills and drives the page inside a toast. Load creates the browser view on the toast window,
 * navigates to the page's URL, fills the picture, texts and colours by element id, then reports
 * readiness. Readiness waits on the picture: ReportReadyOnceIconLoaded either posts kPageReady to
 * the toast at once or arms a timer, and WindowProc calls it again on each tick until the picture
 * completes or the steps run out. Clicks are routed by the id of the clicked element or of its
 * parent, and every outcome is a message posted to the toast or the application window.
 */
#include "notify/IENotifyWnd.h"

#include "base/AppMessageIds.h"
#include "base/ComTypes.h"
#include "base/InternalLinkPost.h"
#include "base/LangStrings.h"
#include "html/HtmlScan.h"

#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kCloseText = 545;
constexpr UINT kSettingsText = 53;

constexpr wchar_t kIconId[] = L"MainIcon";
constexpr wchar_t kIconLinkId[] = L"MainIconLink";
constexpr wchar_t kInfoId[] = L"Info";
constexpr wchar_t kCloseId[] = L"Close";
constexpr wchar_t kSettingsId[] = L"Settings";

// Returns an empty string when the element is null, has no id or the read fails, so callers can
// compare the result with the known ids without further checks.
std::wstring ElementId(IHTMLElement* element)
{
    ScopedBstr id;
    if (!element || FAILED(element->get_id(id.Receive())) || !id.get())
        return {};
    return id.get();
}

} // namespace

CIENotifyWnd::CIENotifyWnd(HWND toast, HWND appWindow, NotifyPage page)
    : toast_(toast), appWindow_(appWindow), page_(std::move(page))
{
}

bool CIENotifyWnd::Load()
{
    // The view must exist before Navigate. SW_SHOWNA shows it without activating anything.
    if (!CreateView(toast_, L"", 0))
        return false;
    ShowWindow(Hwnd(), SW_SHOWNA);
    // Anything but S_OK, or a navigation that leaves no document, counts as failure, so the caller
    // falls back to the natively drawn toast.
    if (Navigate(page_.url.c_str(), true) != S_OK || !Document())
        return false;
    Fill();
    // Filling comes first, so the picture's src is already set when its completion is tested.
    ReportReadyOnceIconLoaded();
    return true;
}

// Looks the id up through IHTMLDocument3. It returns null when there is no document, the interface
// is missing or the lookup fails, and every caller treats that as an element to skip.
ComPtr<IHTMLElement> CIENotifyWnd::Element(const wchar_t* id) const
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLDocument3> byId;
    ComPtr<IHTMLElement> element;
    if (!document || FAILED(document.As(&byId)))
        return nullptr;
    ScopedBstr name(id);
    if (FAILED(byId->getElementById(name.get(), element.GetAddressOf())))
        return nullptr;
    return element;
}

void CIENotifyWnd::SetInnerHtml(const wchar_t* id, const std::wstring& html)
{
    if (ComPtr<IHTMLElement> element = Element(id)) {
        ScopedBstr text(html.c_str());
        element->put_innerHTML(text.get());
    }
}

void CIENotifyWnd::SetTextColour(const wchar_t* id)
{
    ComPtr<IHTMLElement> element = Element(id);
    ComPtr<IHTMLStyle> style;
    if (!element || FAILED(element->get_style(style.GetAddressOf())) || !style)
        return;
    // Only reached when page_.colours.set is on. HtmlColour turns the stored text colour into the
    // variant that put_color takes.
    ScopedVariant colour(HtmlColour(page_.colours.text));
    style->put_color(colour.value());
}

void CIENotifyWnd::Fill()
{
    // A missing element is passed over; the rest of the page still fills.
    if (ComPtr<IHTMLElement> icon = Element(kIconId)) {
        ScopedBstr name(L"src");
        ScopedVariant source(page_.iconSrc);
        icon->setAttribute(name.get(), source.value(), 0);
    }
    SetInnerHtml(kInfoId, page_.infoHtml);
    // The labels come from the language strings and are escaped, because they go in as inner HTML.
    // The info HTML is placed as given.
    SetInnerHtml(kCloseId, EscapeHtml(LoadLangString(kCloseText)));
    SetInnerHtml(kSettingsId, EscapeHtml(LoadLangString(kSettingsText)));
    if (page_.colours.set) {
        SetBackgroundColor(page_.colours.background);
        SetBorder(1, page_.colours.border);
        for (const wchar_t* id : {kInfoId, kCloseId, kSettingsId})
            SetTextColour(id);
    }
}

bool CIENotifyWnd::IconComplete() const
{
    ComPtr<IHTMLElement> icon = Element(kIconId);
    ComPtr<IHTMLImgElement> picture;
    // A page without the picture has nothing to wait for.
    if (!icon || FAILED(icon.As(&picture)))
        return true;
    VARIANT_BOOL complete = VARIANT_TRUE;
    if (FAILED(picture->get_complete(&complete)))
        return true;
    // Any value other than VARIANT_FALSE counts as complete.
    return complete != VARIANT_FALSE;
}

void CIENotifyWnd::ReportReadyOnceIconLoaded()
{
    // With 30 steps of 100 ms, a picture that never completes holds the toast back about three
    // seconds before kPageReady goes out anyway. Killing the timer stops further ticks, so
    // kPageReady is posted once.
    if (IconComplete() || iconWaitSteps_ >= kIconWaitSteps) {
        KillTimer(Hwnd(), kIconWaitTimer);
        PostMessageW(toast_, kPageReady, 0, 0);
        return;
    }
    // SetTimer with the same id on the same window replaces the running timer, so each check
    // re-arms it rather than stacking timers.
    SetTimer(Hwnd(), kIconWaitTimer, kIconWaitStepMs, nullptr);
}

HRESULT CIENotifyWnd::OnDocClick(IHTMLEventObj* event)
{
    if (!event)
        return S_OK;
    ComPtr<IHTMLElement> clicked;
    event->get_srcElement(clicked.GetAddressOf());
    std::wstring id = ElementId(clicked.Get());
    // A click can land on a child of the labelled element, such as text inside it. Only one parent
    // level is tried.
    if (id.empty() && clicked) {
        ComPtr<IHTMLElement> parent;
        if (SUCCEEDED(clicked->get_parentElement(parent.GetAddressOf())))
            id = ElementId(parent.Get());
    }
    const bool onIcon = id == kIconId || id == kIconLinkId;
    // Clicks anywhere else keep the page's default behaviour.
    if (id != kCloseId && id != kSettingsId && id != kInfoId && !onIcon)
        return S_OK;
    // The page's links are only there to look like links; what a click
    // does is decided here.
    ScopedVariant no(false);
    event->put_returnValue(no.value());

    // Settings leaves the toast open. Close, Info and the picture all fall through to closing it.
    if (id == kSettingsId) {
        PostMessageW(appWindow_, kAppMessage, kNotificationsSettingsPage, kAppOpenSettings);
        return S_OK;
    }
    if (id == kInfoId)
        PostInternalLink(appWindow_, page_.infoLink);
    else if (onIcon)
        PostInternalLink(appWindow_, page_.iconLink.empty() ? page_.infoLink : page_.iconLink);
    PostMessageW(toast_, WM_CLOSE, 0, 0);
    return S_OK;
}

LRESULT CIENotifyWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Each tick counts one wait step before checking again, so the step limit in
    // ReportReadyOnceIconLoaded ends the wait.
    if (message == WM_TIMER && wParam == kIconWaitTimer) {
        ++iconWaitSteps_;
        ReportReadyOnceIconLoaded();
        return 0;
    }
    return CIEViewWnd::WindowProc(hwnd, message, wParam, lParam);
}
