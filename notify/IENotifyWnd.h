// CIENotifyWnd: the page inside a toast. It loads the toast's page from the
// media library, fills it (picture, sentence, the labels, the theme's
// colours) and tells the toast window when the page and its picture are
// ready to be seen. Clicks are judged by the id of the element clicked:
// "Close" closes the toast, "Settings" opens the notification settings,
// "Info" and the picture hand their link to the program and close the toast.
//
// The links come from the toast's own content, never from the page, so a
// page that was tampered with cannot point the program elsewhere.
#pragma once

#include "html/IEViewWnd.h"
#include "notify/NotifyPage.h"

#include <wrl/client.h>

class CIENotifyWnd : public CIEViewWnd {
public:
    // Posted to the toast window once the page is filled and its picture
    // has loaded.
    static constexpr UINT kPageReady = 0x82C0;
    // A picture still loading is looked at again this often, and given up
    // on after kIconWaitSteps: the toast then shows without it rather than
    // stay hidden and hold its place on the screen.
    static constexpr UINT_PTR kIconWaitTimer = 2;
    static constexpr UINT kIconWaitStepMs = 100;
    static constexpr int kIconWaitSteps = 30;

    // `toast` hosts the view and gets kPageReady and WM_CLOSE; `appWindow`
    // (the tray window) receives the links and the request for the settings.
    CIENotifyWnd(HWND toast, HWND appWindow, NotifyPage page);

    // Creates the view over the toast's client area, loads the page and
    // fills it. False when the view or its page cannot load: the caller
    // then shows the toast without a page.
    bool Load();

    HRESULT OnDocClick(IHTMLEventObj* event) override;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Fill();
    Microsoft::WRL::ComPtr<IHTMLElement> Element(const wchar_t* id) const;
    void SetInnerHtml(const wchar_t* id, const std::wstring& html);
    void SetTextColour(const wchar_t* id);
    bool IconComplete() const;
    void ReportReadyOnceIconLoaded();

    HWND toast_;
    HWND appWindow_;
    NotifyPage page_;
    int iconWaitSteps_ = 0;
};
