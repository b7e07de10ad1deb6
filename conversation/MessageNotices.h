// What a conversation tells the rest of the program about a message it has
// just shown, as plain values: the toasts hear of new messages this way
// without the conversation windows knowing them.
#pragma once

#include <string>

struct ReceivedMessageNotice {
    std::wstring account;
    std::wstring buddy;         // the sender's screen name
    std::wstring friendlyName;  // empty when the buddy has none
    std::wstring html;          // the message as the view showed it
    long flags = 0;             // the layer's message flags
    int kind = 0;               // the conversation's kind (2: chat)
    // The user is reading the conversation: its window is in front, or it is
    // the front tab of the tabbed window in front.
    bool inView = false;
};

class IMessageNotices {
public:
    virtual void OnMessageReceived(const ReceivedMessageNotice& notice) = 0;

protected:
    ~IMessageNotices() = default;
};
