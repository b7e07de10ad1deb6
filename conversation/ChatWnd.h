// CChatWnd: one conversation (an IM, a direct IM or a chat room) in a window
// of its own. The window is the frame — title, icons, menu bar, placement,
// the splitter above the editor, the commands of the menus and keys — around
// a CChatConversation, which holds the session, the view, the editor and a
// chat room's member list. The connection objects find the window for each
// event of its session (ChatWindowList.h) and hand the event to its
// conversation.
#pragma once

#include "aimcc/include/AccCore.h"
#include "base/ScopedHandle.h"
#include "conversation/ChatConversation.h"
#include "conversation/ChatMenuBar.h"
#include "conversation/ChatSplitter.h"
#include "conversation/ConversationOpening.h"
#include "conversation/TabInsertDrag.h"
#include "ui/DragDropTarget.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowIcons.h"

#include <windows.h>

#include <string>
#include <vector>

class CAIMConnection;

class CChatWnd : public CSubclsWnd, public CDragDropTarget, private IChatHost {
public:
    static constexpr int kViewId = CChatConversation::kViewId;
    static constexpr int kEditorId = CChatConversation::kEditorId;
    static constexpr int kAccountLabel = CNewImControls::kAccountLabel;
    static constexpr int kAccountBox = CNewImControls::kAccountBox;
    static constexpr int kNameLabel = CNewImControls::kNameLabel;
    static constexpr int kNameBox = CNewImControls::kNameBox;
    static constexpr int kMemberList = CChatConversation::kMemberListId;
    static constexpr int kDefaultEditorHeight = CChatSplitter::kDefaultEditorHeight;

    using Kind = CConversationSession::Kind;
    static constexpr Kind kIm = CConversationSession::kIm;
    static constexpr Kind kDirectIm = CConversationSession::kDirectIm;
    static constexpr Kind kChatRoom = CConversationSession::kChatRoom;

    // A window for `connection`, remembering the session (none for a new,
    // empty IM window); its window is made by Open.
    CChatWnd(CAIMConnection* connection, AIMCC::IAccImSession* session, const std::wstring& screenName = {});
    ~CChatWnd() override;

    // Creates the window on first use, optionally replaces the editor's text
    // by `initialText`, and shows it.
    bool Open(bool activate, bool show, const std::wstring& initialText = {});

    // The window of `connection` holding `session`, or the one-to-one window
    // with `screenName` (compared without case and spaces).
    static CChatWnd* Find(CAIMConnection* connection, AIMCC::IAccImSession* session, const std::wstring& screenName);
    // Every open conversation window of the process.
    static std::vector<CChatWnd*> All();

    CChatConversation& Conversation() { return conversation_; }
    CAIMConnection* Connection() const { return conversation_.Connection(); }
    AIMCC::IAccImSession* Session() const { return conversation_.Session(); }
    int ConversationKind() const { return conversation_.State().ConversationKind(); }
    // Set until the first message of the conversation has been exchanged.
    bool FirstMessageMark() const { return conversation_.State().FirstMessageMark(); }
    CIEChatWnd& View() { return conversation_.View(); }
    CIEInputWnd& Editor() { return conversation_.Editor(); }
    int UnreadCount() const { return conversation_.State().UnreadCount(); }

    // --- As a tab of the tabbed message window (CGroupMsgWnd) --------------------------------

    bool IsTab() const { return tabbed_; }
    void SetTabbed(bool tabbed);
    // Whether the user wants this kind of conversation as a tab.
    bool WantsTab() const;
    HMENU MenuBar() const { return menuBar_.Handle(); }
    void ShowCloseButton(bool show) { menuBar_.ShowCloseButton(show); }
    // The tab's text: the buddy's name, the room's, or the new-IM title.
    std::wstring TabText() const;
    // The buddy's presence picture, or the chat room's.
    int TabImage() const;

    // Drops on the window, the view or the editor: refused while there is no
    // file transfer to take the files.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // IChatHost
    HWND HostWindow() const override { return Hwnd(); }
    void LayoutParts() override { Layout(); }
    void UpdateTitle() override;
    void ShowSecurityIcon(SecurityIcon icon) override;
    bool TakeIncoming() override;
    void ShowTyping(long state) override;
    bool InView() const override;

    bool CreateFrame(bool newImMode);
    void Layout();

    bool OnEditorKey(const EditorKey& key);
    void OnEditorWheel(const EditorWheel& wheel);
    void OnSendBar(UINT button);
    bool OnCommandMessage(WPARAM wParam, LPARAM lParam);
    void OnCommand(UINT id);
    void OnMemberDoubleClick();
    void InviteToChat();
    void ToggleBar(UINT item, const wchar_t* key, int control);
    void ToggleTimeStamps();
    void ChooseStyle(const std::wstring& name);
    bool OnSetCursor(HWND hwnd, UINT hitTest);
    void OnSplitterMove(POINT point);
    void OnExitSizeMove();
    void OnClose();
    void OnDestroy();
    LRESULT OnNcDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    CChatConversation conversation_;
    CChatMenuBar menuBar_;
    CChatSplitter splitter_;
    CWindowIcons icons_;
    bool dropRegistered_ = false;
    bool tabbed_ = false;
    CTabInsertDrag insertDrag_;
};
