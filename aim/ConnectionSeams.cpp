/*
 * Forwards what the connection objects ask of conversation windows to the registered
 * IConversationWindows. Each call fetches the registration afresh, so calls made before
 * registration, or after it is cleared, do nothing. Calls that answer something give null or false
 * in that case. No state is kept here; window lookup, creation and event handling all happen
 * behind the interface.
 */
#include "aim/ConnectionSeams.h"

#include "aim/ConversationWindows.h"

// The conversation windows, once their owner has registered.

HWND ConversationWindowFor(CAIMConnection* connection, AIMCC::IAccImSession* imSession, bool create)
{
    // With create false the window is only looked up, so null means either no registration or no
    // window for that session.
    IConversationWindows* windows = ConversationWindows();
    return windows ? windows->WindowFor(connection, imSession, create) : nullptr;
}

HWND ConversationWindowWithBuddy(CAIMConnection* connection, AIMCC::IAccUser* buddy)
{
    IConversationWindows* windows = ConversationWindows();
    return windows ? windows->WindowWithBuddy(connection, buddy) : nullptr;
}

void PassImEvent(HWND conversation, DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value,
                 HRESULT result)
{
    // Events for a window are dropped when no owner is registered; nothing queues them for later.
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassImEvent(conversation, event, user, message, value, result);
}

void PassRequestResult(HWND window, DISPID event, long requestId, long value, HRESULT result)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassRequestResult(window, event, requestId, value, result);
}

void PassInviteAnswer(HWND window, long requestId, const std::wstring& screenName, HRESULT result)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassInviteAnswer(window, requestId, screenName, result);
}

void PassBuddyChange(HWND conversation, AIMCC::IAccUser* buddy, long property)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassBuddyChange(conversation, buddy, property);
}

void TellConversationWindows(long code)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->TellAll(code);
}

void RefreshActiveConversation()
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->RefreshActive();
}

void HideConversationWindows(bool hide)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->HideAll(hide);
}

bool IsConversationInView(HWND conversation)
{
    IConversationWindows* windows = ConversationWindows();
    return windows && windows->IsInView(conversation);
}

bool CloseNewSessionPromptFor(AIMCC::IAccObject*)
{
    return false;
}
