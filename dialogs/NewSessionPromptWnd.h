// CNewSessionPromptWnd: asks the user about a session another user offers:
// an IM from someone the account's settings ask about, a direct IM, or an
// invitation to a chat room (who invites, to which room, with what words).
// Accept takes the session (its conversation window opens with the first
// message, or when the room is entered); decline tells the other side no;
// ignore closes the prompt and leaves the offer unanswered, as three minutes
// without an answer do.
// Each prompt is a window of its own that deletes itself when it is gone.
//
// CSessionPrompts hears offered sessions from every connection and opens a
// prompt for each; a session withdrawn before the answer closes its prompt.
#pragma once

#include "aim/ConnectionObserver.h"
#include "aimcc/include/AccCore.h"
#include "ui/SubclsWnd.h"

#include <wrl/client.h>

#include <string>

class CAIMConnection;

class CNewSessionPromptWnd : public CSubclsWnd {
public:
    enum ControlId : int { kAcceptButton = 1, kDeclineButton = 2, kBlockButton = 3, kIgnoreButton = 4,
                           kInfoButton = 5, kTextId = 7 };
    static constexpr UINT_PTR kTimeoutTimer = 100;
    static constexpr UINT kTimeoutMs = 180000;
    // What a declined session is told.
    static constexpr long kDeclined = static_cast<long>(0x80040270);

    // Opens a prompt for `session` of `connection` in `mode` (AccImMode);
    // null after the error box when it cannot be made.
    static CNewSessionPromptWnd* ShowPrompt(CAIMConnection* connection, long mode, AIMCC::IAccImSession* session);
    // The prompt of this thread that asks about `session`.
    static CNewSessionPromptWnd* FindPromptForSession(AIMCC::IAccImSession* session);

    AIMCC::IAccImSession* Session() const { return session_.Get(); }
    // The prompt's text: who asks, and for what.
    const std::wstring& Message() const { return message_; }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CNewSessionPromptWnd() = default;
    bool Build();
    void UpdateText();
    void Answer(int button);

    Microsoft::WRL::ComPtr<CAIMConnection> connection_;
    Microsoft::WRL::ComPtr<AIMCC::IAccImSession> session_;
    long mode_ = 0;
    std::wstring message_;
};

class CSessionPrompts : public IConnectionObserver {
public:
    CSessionPrompts();
    ~CSessionPrompts();
    CSessionPrompts(const CSessionPrompts&) = delete;
    CSessionPrompts& operator=(const CSessionPrompts&) = delete;

    void OnBuddyChanged(CAIMConnection*, AIMCC::IAccUser*, AIMCC::IAccUser*, long) override {}
    void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}
    void OnImSessionOffered(CAIMConnection* connection, AIMCC::IAccImSession* session, long mode) override;
    void OnImSessionClosed(CAIMConnection* connection, AIMCC::IAccImSession* session) override;
};
