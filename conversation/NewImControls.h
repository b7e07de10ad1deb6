// CNewImControls: the two rows at the top of a new, empty IM window, where
// the user picks the account to write from and types (or picks one of the
// ten last) screen names to write to. They go once the conversation has
// its buddy, and the name goes to the top of the remembered ten ("IM
// History", each kept as the hex of its UTF-16 bytes, low byte first).
#pragma once

#include <windows.h>

#include <string>

class CAIMConnection;

class CNewImControls {
public:
    static constexpr int kAccountLabel = 1;
    static constexpr int kAccountBox = 2;
    static constexpr int kNameLabel = 3;
    static constexpr int kNameBox = 4;
    // The height of the two rows above the view.
    static constexpr int kHeight = 56;

    // The rows in `window`: the signed-on accounts, `connection`'s chosen,
    // and `name` typed.
    void Create(HWND window, CAIMConnection* connection, const std::wstring& name);
    // Remembers `remoteName` (unless empty) and destroys the rows.
    void Destroy(const std::wstring& remoteName);
    bool Shown() const { return window_ != nullptr; }
    // The screen name typed so far.
    std::wstring TypedName() const;
    // The signed-on account picked in the account box; null when none is.
    CAIMConnection* ChosenAccount() const;
    HWND NameBox() const;
    void Layout(int width) const;

private:
    HWND window_ = nullptr;
};
