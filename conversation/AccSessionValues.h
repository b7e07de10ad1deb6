// What a conversation window reads of the AIM layer's IM session, message
// and user objects: their numbered properties as plain values, and the
// facts CConversationSession decides on.
#pragma once

#include "aimcc/include/AccCore.h"
#include "conversation/ConversationSession.h"

#include <wrl/client.h>

#include <optional>
#include <string>

// Whether messages show their time, one choice for every conversation.
constexpr wchar_t kTimeStampsPreference[] = L"aimcc.im.showTimeStamps";

// A number property (converted from whatever type the layer holds it in,
// AccRead::Convert); nothing when the object is missing or has no such
// number.
std::optional<long> NumberProperty(AIMCC::IAccObject* object, long property);
// A text property, only as the layer's own string (AccRead::Exact); "" when
// there is none.
std::wstring TextProperty(AIMCC::IAccObject* object, long property);
// The alias, else the screen name.
std::wstring FriendlyName(AIMCC::IAccUser* user);
// When the message was sent or received; now for a message without a time.
SYSTEMTIME MessageTime(AIMCC::IAccIm* message);

OutgoingFacts ReadOutgoingFacts(AIMCC::IAccIm* message);
void WriteMessageFlags(AIMCC::IAccIm* message, long flags);

// The session object read for CConversationSession, with the buddy looked
// up in `account` (outside chat rooms, when the session names one).
struct SessionRead {
    SessionFacts facts;
    bool lookedUp = false;
    Microsoft::WRL::ComPtr<AIMCC::IAccUser> buddy;
};
SessionRead ReadSession(AIMCC::IAccImSession* session, AIMCC::IAccSession* account);
