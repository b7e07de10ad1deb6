/*
 * Keeps the registered conversation-windows owner in one file-level pointer, which the setter
 * simply replaces.
 */
#include "aim/ConversationWindows.h"

namespace {

IConversationWindows* g_conversationWindows = nullptr;

} // namespace

void SetConversationWindows(IConversationWindows* windows)
{
    g_conversationWindows = windows;
}

IConversationWindows* ConversationWindows()
{
    return g_conversationWindows;
}
