// The two small modal questions: the address and text of a link for the
// message editor (AskLink), and the password of a certificate file the
// settings import (AskPassword). Each call makes its window, disables the
// owner, runs its own message loop until OK, Cancel or the close box ends
// it, gives the owner back its input and focus, and destroys the window.
#pragma once

#include "ui/EditOverrideKeys.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <string>
#include <vector>

// What the link dialog hands back for what the user typed, or false when
// the address box was left empty (the caller's values then stay as they
// were). An address without a colon is a web address typed without its
// scheme and gets "http://"; anything with a colon is kept as typed, and
// the editor's link rules decide later whether the scheme may be linked.
// An empty text shows the address itself.
bool CompleteLink(const std::wstring& typedAddress, const std::wstring& typedText, std::wstring* address,
                  std::wstring* text);

// Both dialogs' frame, layout and modal loop.
class CModalInputWnd : public CSubclsWnd {
public:
    static constexpr int kClientWidth = 300;
    static constexpr int kButtonWidth = 65;

    // Runs the dialog over `owner` (may be null) until it ends; true when OK
    // ended it.
    bool Run(HWND owner);

    // The answer a window of this kind gives WM_USER, for finding it.
    virtual LRESULT Identifier() const = 0;

protected:
    struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        DWORD exStyle;
        std::wstring text;
        int lines; // height in text lines for edit boxes, 0 for one-line labels and buttons
        int gapAbove;
    };

    // The controls from the top down; the last two are OK and Cancel, side
    // by side.
    virtual std::vector<Control> Controls() const = 0;
    virtual UINT TitleId() const = 0;
    virtual int WindowKind() const = 0;
    // After the controls exist: initial values, limits.
    virtual void Prepare() {}
    // OK was pressed: true ends the dialog with OK.
    virtual bool Accept() = 0;
    virtual void OnEditChanged(int /*id*/) {}
    // The dialog has ended and its window is about to go.
    virtual void BeforeDestroy() {}
    // The wider client area the content needs, if any.
    virtual int ClientWidth(HDC /*dc*/) const { return kClientWidth; }

    std::wstring ItemText(int id) const;
    void End(bool ok);

    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(HWND owner);

    int okId_ = IDOK;
    int cancelId_ = IDCANCEL;
    bool result_ = false;
    bool running_ = false;
};

class CInsertHyperlinkWnd : public CModalInputWnd {
public:
    enum ControlId : int { kAddressLabelId = 100, kAddressId = 101, kTextLabelId = 102, kTextId = 103, kOkId = 104,
                           kCancelId = 105 };
    static constexpr size_t kMaxChars = 259;

    CInsertHyperlinkWnd(std::wstring address, std::wstring text);

    LRESULT Identifier() const override { return 0x534B0068; }
    const std::wstring& Address() const { return address_; }
    const std::wstring& Text() const { return text_; }

protected:
    std::vector<Control> Controls() const override;
    UINT TitleId() const override;
    int WindowKind() const override;
    void Prepare() override;
    bool Accept() override;
    int ClientWidth(HDC dc) const override;

private:
    std::wstring address_;
    std::wstring text_;
    CEditOverrideKeys textKeys_; // Tab leaves the text box
};

class CInputPWWnd : public CModalInputWnd {
public:
    enum ControlId : int { kLabelId = 100, kPasswordId = 101, kOkId = 102, kCancelId = 103 };
    static constexpr size_t kMaxChars = 259;

    ~CInputPWWnd() override;

    LRESULT Identifier() const override { return 0x534B0066; }
    // The typed password; the caller wipes its copy when done with it.
    const std::wstring& Password() const { return password_; }

protected:
    std::vector<Control> Controls() const override;
    UINT TitleId() const override;
    int WindowKind() const override;
    void Prepare() override;
    bool Accept() override;
    void OnEditChanged(int id) override;
    void BeforeDestroy() override;

private:
    std::wstring password_;
};

// Asks for a link's address and text, offering the ones passed in. True when
// OK ended the dialog; the values change only when an address was typed.
bool AskLink(HWND owner, std::wstring* address, std::wstring* text);

// Asks for a password of 1 to 259 characters. The caller wipes `password`
// (SecureZeroMemory) when done with it.
bool AskPassword(HWND owner, std::wstring* password);
