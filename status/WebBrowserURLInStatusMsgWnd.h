// CWebBrowserURLInStatusMsgWnd: the small window, opened from the status
// line editor, that lists the web browser windows open on the desktop, reads
// the page the chosen one shows, lets the user edit its title and address,
// and on OK makes them the account's status message and status link, so
// that buddies see which page the user looks at and can open it.
//
// The list is a model (the BrowserWindow records of FindBrowserWindows); the
// owner-drawn list box shows it by index and is never read back. One window
// for the program; opening it again for another account brings it forward
// for that one.
#pragma once

#include "aimcc/include/AccCore.h"
#include "status/BrowserWindows.h"
#include "ui/ScopedImageList.h"
#include "ui/SubclsWnd.h"

#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

class CWebBrowserURLInStatusMsgWnd : public CSubclsWnd {
public:
    enum ControlId : int {
        kListId = 100,
        kTitleLabelId = 101,
        kTitleId = 102,
        kAddressLabelId = 103,
        kAddressId = 104,
        kOkId = 105,
        kCancelId = 106,
    };
    static constexpr int kMaxFieldChars = 300;

    CWebBrowserURLInStatusMsgWnd() = default;
    ~CWebBrowserURLInStatusMsgWnd() override;

    // Creates the window (or brings it forward) for `session`, restores its
    // placement, lists the browser windows and loads the first one's page.
    // False after the error box when the window cannot be made.
    bool Open(AIMCC::IAccSession* session, HWND owner = nullptr);
    // OK: the fields become the account's status message and link. False
    // (after telling the user) when the layer refuses either; the window
    // stays open then.
    bool Apply();
    // Selects entry `index` and loads what that browser shows into the fields
    // (left as they are when it does not answer).
    void SelectEntry(int index);

    const std::vector<BrowserWindow>& Entries() const { return entries_; }
    AIMCC::IAccSession* Session() const { return session_.Get(); }
    std::wstring FieldText(int controlId) const;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(HWND owner);
    void FillList();
    int IconFor(const BrowserWindow& window);
    void Layout(int width, int height);
    void DrawEntry(const DRAWITEMSTRUCT& item) const;
    void OnCommand(int id, int code);
    void Close();

    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
    std::vector<BrowserWindow> entries_;
    ScopedImageList icons_;
    std::map<BrowserKind, int> iconOfKind_;
};
