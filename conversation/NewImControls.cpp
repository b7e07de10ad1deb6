/*
 * Builds and tears down the account and screen-name rows of CNewImControls as child controls of a
 * given window. The controls are found again by their control ids through GetDlgItem rather than
 * by stored handles. Create fills the account box with the signed-on connections and the name box
 * with the remembered names, and Layout places both rows. ChosenAccount and TypedName read the
 * user's choice, and Destroy saves the history and removes the controls. Remembered names live
 * under "IM History" keys "0" to "9", written by EncodeHistoryName and read back by
 * DecodeHistoryName.
 */
#include "conversation/NewImControls.h"

#include "aim/AccountSettings.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/LangStrings.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kHistorySection[] = L"IM History";
// At most this many names are read back and written out, the new one included.
constexpr size_t kRemembered = 10;
// String ids given to LoadLangString for the two row labels.
constexpr UINT kAccountText = 650;
constexpr UINT kNameText = 649;

std::wstring WindowText(HWND hwnd)
{
    // A null window reads as empty. The buffer holds one more unit for the terminator
    // GetWindowTextW writes, then is cut back to the length.
    const int length = hwnd ? GetWindowTextLengthW(hwnd) : 0;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    if (length > 0)
        GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Each UTF-16 unit becomes four hex digits, low byte first: L'A' (0x0041) gives "4100", so a name
// of n units gives 4n digits.
std::wstring EncodeHistoryName(const std::wstring& name)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (wchar_t c : name) {
        for (unsigned byte : {static_cast<unsigned>(c) & 0xFF, (static_cast<unsigned>(c) >> 8) & 0xFF}) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
    }
    return hex;
}

// "" for a value that is not whole UTF-16 units of hex: a damaged entry is
// left out rather than shown as junk.
std::wstring DecodeHistoryName(const std::wstring& hex)
{
    if (hex.size() % 4 != 0 || hex.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
        return {};
    std::wstring name;
    for (size_t at = 0; at < hex.size(); at += 4) {
        // Each four-digit group is low byte then high byte: "4100" gives low 0x41 and high 0x00,
        // the unit 0x0041 'A'. An empty value passes the checks and decodes to "", which Create
        // then skips.
        const unsigned low = static_cast<unsigned>(wcstoul(hex.substr(at, 2).c_str(), nullptr, 16));
        const unsigned high = static_cast<unsigned>(wcstoul(hex.substr(at + 2, 2).c_str(), nullptr, 16));
        name += static_cast<wchar_t>(low | (high << 8));
    }
    return name;
}

std::wstring ComboItem(HWND box, LRESULT index)
{
    // A failing CB_GETLBTEXTLEN (CB_ERR, negative) is taken as length 0, so the buffer is still
    // one unit for the terminator.
    const LRESULT length = std::max<LRESULT>(SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0), 0);
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length));
    return item;
}

} // namespace

void CNewImControls::Create(HWND window, CAIMConnection* connection, const std::wstring& name)
{
    window_ = window;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Controls start at size zero and Layout gives them their places. Each gets the id that
    // GetDlgItem uses to find it later.
    auto make = [&](const wchar_t* cls, const std::wstring& text, DWORD style, int id) {
        HWND control = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        return control;
    };
    make(WC_STATICW, LoadLangString(kAccountText), 0, kAccountLabel);
    // A drop-down list only, so an account can be picked but not typed.
    HWND accounts = make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, kAccountBox);
    for (const auto& online : Connections()) {
        // Only signed-on connections are listed. Without CBS_SORT, CB_ADDSTRING appends and
        // returns the new item's index, and that index is selected when the item is `connection`.
        // If `connection` is not online, nothing is selected and ChosenAccount gives null.
        if (online && online->State() == AIMCC::AccState::Online) {
            const LRESULT index =
                SendMessageW(accounts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(online->Identity().c_str()));
            if (online.Get() == connection)
                SendMessageW(accounts, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
    }
    make(WC_STATICW, LoadLangString(kNameText), 0, kNameLabel);
    // An editable drop-down: `name` starts in its edit field and the remembered names fill its
    // list.
    HWND names = make(WC_COMBOBOXW, name, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP | WS_VSCROLL, kNameBox);
    for (size_t i = 0; i < kRemembered; ++i) {
        const std::wstring remembered =
            DecodeHistoryName(Settings().GetString(kHistorySection, std::to_wstring(i).c_str(), L""));
        // Missing keys and damaged entries decode to "" and are left out, so the list can hold
        // fewer than ten names.
        if (!remembered.empty())
            SendMessageW(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(remembered.c_str()));
    }
}

CAIMConnection* CNewImControls::ChosenAccount() const
{
    // The choice is read back by its text and matched again against the current connections, so an
    // account that signed off since Create gives null rather than an old pointer.
    HWND accounts = window_ ? GetDlgItem(window_, kAccountBox) : nullptr;
    const LRESULT index = accounts ? SendMessageW(accounts, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (index == CB_ERR)
        return nullptr;
    const std::wstring chosen = ComboItem(accounts, index);
    for (const auto& online : Connections()) {
        if (online && online->State() == AIMCC::AccState::Online && online->Identity() == chosen)
            return online.Get();
    }
    return nullptr;
}

void CNewImControls::Destroy(const std::wstring& remoteName)
{
    HWND names = NameBox();
    if (names && !remoteName.empty()) {
        // The new name goes first, at key "0". The box's other names follow in their order until
        // ten are collected, and any that SameScreenName matches to `remoteName` are dropped so it
        // is not listed twice.
        std::vector<std::wstring> history{remoteName};
        const LRESULT count = SendMessageW(names, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count && history.size() < kRemembered; ++i) {
            std::wstring item = ComboItem(names, i);
            if (!SameScreenName(item, remoteName))
                history.push_back(std::move(item));
        }
        // Keys past the count written are left as they were.
        for (size_t i = 0; i < history.size(); ++i)
            Settings().WriteString(kHistorySection, std::to_wstring(i).c_str(), EncodeHistoryName(history[i]).c_str());
    }
    // With no window_ nothing is found and nothing is destroyed. window_ is cleared last, so Shown
    // reports false afterwards.
    for (int id : {kAccountLabel, kAccountBox, kNameLabel, kNameBox}) {
        if (HWND control = window_ ? GetDlgItem(window_, id) : nullptr)
            DestroyWindow(control);
    }
    window_ = nullptr;
}

std::wstring CNewImControls::TypedName() const
{
    return WindowText(NameBox());
}

HWND CNewImControls::NameBox() const
{
    return window_ ? GetDlgItem(window_, kNameBox) : nullptr;
}

void CNewImControls::Layout(int width) const
{
    if (!window_)
        return;
    // Two rows 26 pixels apart: labels 90 wide at x 4, and boxes from x 98 with 12 pixels of the
    // width left for margins, never narrower than 20. At width 400 each box is 298 wide and ends
    // at 396.
    const int label = 90;
    for (int row = 0; row < 2; ++row) {
        if (HWND text = GetDlgItem(window_, row ? kNameLabel : kAccountLabel))
            MoveWindow(text, 4, 6 + row * 26, label, 20, TRUE);
        if (HWND box = GetDlgItem(window_, row ? kNameBox : kAccountBox))
            MoveWindow(box, label + 8, 2 + row * 26, std::max(width - label - 12, 20), 200, TRUE);
    }
}
