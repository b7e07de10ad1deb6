// CChatConversation: the conversation a conversation window shows — the AIM
// layer's IM session object and the buddy, the view and the message editor,
// the member list of a chat room and, in a new IM window, the rows where
// the user picks the buddy. It reads the layer's objects into the facts
// CConversationSession decides on and applies its answers to these parts.
//
// The window around it (IChatHost) owns the frame: title, menu bar,
// placement and where the parts go. Keeping the conversation apart from the
// frame is what lets a tabbed window hold several of them.
#pragma once

#include "aimcc/include/AccCore.h"
#include "conversation/ChatMemberList.h"
#include "conversation/ConversationSession.h"
#include "conversation/DirectImTransfer.h"
#include "conversation/IEChatWnd.h"
#include "conversation/IEInputWnd.h"
#include "conversation/MessageTemplate.h"
#include "conversation/NewImControls.h"
#include "ui/CommandTable.h"

#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

class CAIMConnection;
struct SessionRead;

// What a conversation needs of the window that shows it.
class IChatHost {
public:
    // The window the parts are children of, and message boxes' owner.
    virtual HWND HostWindow() const = 0;
    // A part came or went: the window places them again.
    virtual void LayoutParts() = 0;
    // The conversation's buddy or room is known, or changed.
    virtual void UpdateTitle() = 0;
    virtual void ShowSecurityIcon(SecurityIcon icon) = 0;
    // A received message was shown. True when the window's tab took care of
    // telling the user; false leaves the flashing to the conversation.
    virtual bool TakeIncoming() = 0;
    // The buddy's typing state changed (AccTyping).
    virtual void ShowTyping(long state) = 0;
    // The user is looking at this conversation: its window is in front, or
    // it is the front tab of the tabbed window that is.
    virtual bool InView() const = 0;

protected:
    ~IChatHost() = default;
};

class CChatConversation {
public:
    static constexpr int kViewId = 1001;
    static constexpr int kEditorId = 1002;
    static constexpr int kMemberListId = 5;
    static constexpr UINT_PTR kTypingTimer = 100;
    static constexpr UINT kTypingPauseMs = 3000;

    // A conversation of `connection` in `session` (none for a new, empty IM
    // window), or with `screenName`.
    CChatConversation(IChatHost& host, CAIMConnection* connection, AIMCC::IAccImSession* session,
                      const std::wstring& screenName);

    // --- The parts ---------------------------------------------------------------------------

    // In the host window just made: the new-IM rows (with `newImMode`) or
    // the view, then the editor and a chat room's member list.
    void CreateParts(bool newImMode);
    // Places the parts in `area`, the editor `editorHeight` high at its
    // bottom, a splitter's height above it.
    void Layout(const RECT& area, int editorHeight, int splitterHeight);
    // The focus goes to the rows while no name is typed, else to the editor.
    void Focus();
    // The window is going: the member list lets go of its members and the
    // session is closed.
    void Close();

    CIEChatWnd& View() { return view_; }
    CIEInputWnd& Editor() { return editor_; }
    HWND MemberList() const { return members_.Hwnd(); }
    bool AsksForBuddy() const { return newIm_.Shown(); }
    // The screen name of the member chosen in a chat room's list.
    std::wstring ChosenMember() const { return members_.ChosenScreenName(); }
    // Where the user is asked for the buddy while there is none.
    HWND NameBox() const { return newIm_.NameBox(); }

    // --- The session ---------------------------------------------------------------------------

    // The session the events now come from (a window opened before its
    // conversation had one, or whose session was closed).
    void AdoptSession(AIMCC::IAccImSession* session);
    CAIMConnection* Connection() const { return connection_.Get(); }
    AIMCC::IAccSession* Account() const;
    AIMCC::IAccImSession* Session() const { return session_.Get(); }
    AIMCC::IAccUser* Buddy() const { return buddy_.Get(); }
    const std::wstring& OwnName() const { return ownName_; }
    const std::wstring& RemoteName() const { return state_.RemoteName(); }
    const std::wstring& RoomName() const { return state_.RoomName(); }
    // The buddy's alias, else the screen name.
    std::wstring BuddyName() const;
    // The buddy, or the name typed while a new IM window has none.
    std::wstring HeldName() const;
    // The buddy to send files to: the name typed in a new IM window.
    std::wstring NameToWrite() const;
    const CConversationSession& State() const { return state_; }
    void MarkRead() { state_.MarkRead(); }

    // The account's message settings ("Settings.MSG").
    bool MsgSetting(const wchar_t* key, bool def) const;
    int MsgSettingInt(const wchar_t* key, int def) const;

    // --- The user ------------------------------------------------------------------------------

    void SendCurrentMessage(bool isRealTime);
    void OnSelectionChanged();
    void OnTypingTimer();
    void OnEditorCleared() { state_.OnEditorCleared(); }
    // The stop button: files this side sent stop going, or else the files
    // coming stop coming.
    void StopItems();

    // --- Direct IM -------------------------------------------------------------------------------

    // A format-toolbar button the conversation acts on (direct IM, buddy
    // info, warn); `dropDown` for the arrow beside the direct-IM button.
    // Buttons whose feature the program lacks are grey and run nothing.
    void OnFormatBarCommand(UINT button, bool dropDown);
    static const CCommandTable<CChatConversation>& FormatBarCommands();
    // Asks the buddy for a direct connection (the session made first when
    // there is none).
    void StartDirectIm(UINT button = 0);
    // Adds a link for each of `paths` to the editor, to go with the next
    // message over the direct connection; false when the editor cannot
    // take them (no page).
    bool EmbedFiles(const std::vector<std::wstring>& paths);
    // Where the items of received messages are saved while they come.
    const CDirectImTransfer& Items() const { return items_; }

    // --- Events of the session and answers to requests ----------------------------------------

    void OnImEvent(DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value, HRESULT result);
    // Events 606 and 607: bytes of an item of `message`, named `item`.
    void OnItemEvent(DISPID event, AIMCC::IAccIm* message, const std::wstring& item, AIMCC::IAccStream* stream);
    void OnBuddyStateChanged(AIMCC::IAccUser* buddy, long property);
    void OnWarnAnswered(HRESULT result);
    void OnInviteAnswered(const std::wstring& screenName, HRESULT result);

    // --- Chat rooms ------------------------------------------------------------------------------

    // The people already in the room join the member list, each announced.
    void TakeRoomMembers();
    // Invites each of `names` but the user to the room, with the
    // invitation text; names given before the room is entered wait for it.
    void InviteToRoom(const std::vector<std::wstring>& names);
    void OnOwnExpressionChanged(long property);
    void Refresh();
    // The editors' smiley set, loaded again from the layer for `connection`'s
    // account.
    static void ReloadSmileySet(CAIMConnection* connection);

    void SetStatus(const std::wstring& text);
    // 100: the time of the last message received; 0: the status as set.
    void SetStatusCode(int code);
    // A notice in the view; a message box while there is no view.
    void Notify(const std::wstring& text);

private:
    bool EnsureView();
    void CreateEditor();
    void AttachSession(AIMCC::IAccImSession* session);
    void TakeBuddy(const SessionRead& read);
    bool EnsureSession();
    void Apply(const ConversationSteps& steps, const SessionRead* read = nullptr);
    void ApplyOutgoing(AIMCC::IAccIm* message, const OutgoingDecision& decision);
    ChatParty LocalParty() const;
    ChatParty RemoteParty(AIMCC::IAccUser* user) const;

    struct DeferredEvent;
    void Deliver(DeferredEvent event);
    void HandleImEvent(const DeferredEvent& event);
    void OnItemsDone(CDirectImTransfer::Direction direction);
    void ChooseFilesToEmbed();
    void OnSessionState(long state, HRESULT result);
    void OnSessionReady();
    void OnMessageSent(AIMCC::IAccIm* message);
    void OnSendResult(AIMCC::IAccIm* message, HRESULT result);
    void OnMessageReceived(AIMCC::IAccUser* sender, AIMCC::IAccIm* message, bool notification);
    // Hands the message, as plain values, to whoever hears of received
    // messages (the toasts).
    void TellOfReceivedMessage(AIMCC::IAccUser* sender, AIMCC::IAccIm* message);
    void OnTypingChanged(long state);
    void OnSessionNotice(long notice);
    void OnMemberJoined(AIMCC::IAccUser* user);
    void OnMemberLeft(AIMCC::IAccUser* user);
    void SendInvitations();
    bool InChatRoom() const { return state_.ConversationKind() == CConversationSession::kChatRoom; }
    bool ShowsBuddyExpression() const;
    bool ShowsWallpaper() const;

    bool ShowMessage(MessageKind kind, AIMCC::IAccIm* message, AIMCC::IAccUser* sender);
    bool Ask(const std::wstring& question);
    void SetDirectImButton(bool down);
    void ShowStopButtonForItems(AIMCC::IAccIm* message);
    void LogMessage(AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT logFlags);
    bool IsForeground() const;
    void FlashIfNotForeground();

    IChatHost& host_;
    Microsoft::WRL::ComPtr<CAIMConnection> connection_;
    Microsoft::WRL::ComPtr<AIMCC::IAccImSession> session_;
    Microsoft::WRL::ComPtr<AIMCC::IAccUser> buddy_;
    std::wstring ownName_;
    CConversationSession state_;
    CMessageSequence sequence_;
    CIEChatWnd view_;
    CIEInputWnd editor_;
    bool viewShown_ = false;
    CNewImControls newIm_;
    CChatMemberList members_;
    // Names to invite once the room is entered: the layer invites only
    // from a room it is in.
    std::vector<std::wstring> pendingInvites_;
    // The files of direct-IM messages, and the log's folder for them.
    CDirectImTransfer items_;
    std::wstring logFilesFolder_;
    // What the status line shows while the buddy is not typing.
    std::wstring statusText_;

    // Events that arrived while the view's page was loading.
    struct DeferredEvent {
        DISPID event;
        Microsoft::WRL::ComPtr<AIMCC::IAccUser> user;
        Microsoft::WRL::ComPtr<AIMCC::IAccIm> message;
        long value;
        HRESULT result;
        std::wstring item;
        Microsoft::WRL::ComPtr<AIMCC::IAccStream> stream;
    };
    bool creatingView_ = false;
    std::vector<DeferredEvent> deferred_;
};
