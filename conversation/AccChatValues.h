// What the conversation view shows of the AIM layer's objects, read into the
// plain values its templates take: a user's names and buddy icon, a
// message's identifier, flags and time, and the expression items of a
// buddy. A value the layer does not have reads as empty; texts count only
// as the layer's own strings (AccRead::Exact), flags and times convert.
#pragma once

#include "aimcc/include/AccCore.h"
#include "conversation/MessageTemplate.h"

#include <wrl/client.h>

#include <string>

// Screen name (property 0), friendly name (the alias, property 2, else the
// screen name) and the file of the buddy icon.
ChatParty ChatPartyOfUser(AIMCC::IAccUser* user);

// The file of the user's own buddy icon in the layer's cache; empty for the
// network's default picture or one not fetched yet.
std::wstring BuddyIconFile(AIMCC::IAccUser* user);

// Where `sender` stands among the conversation's members (session property
// 5), as the expression themes number their "remoteName" classes: in an IM
// the first member is this account, so the other party is 0; 0 too when
// the sender is not among them.
int RemoteNameIndex(AIMCC::IAccImSession* session, AIMCC::IAccUser* sender, bool chatRoom);

// The identifier, flags and time of a message into `message`; false when
// the object is missing.
bool ReadMessageFacts(AIMCC::IAccIm* im, ChatMessage* message);

// The user's expression item of `property` (10001 the buddy icon, ...), or
// null. The layer's empty placeholder item counts as none.
Microsoft::WRL::ComPtr<AIMCC::IAccBartItem> ExpressionItemOf(AIMCC::IAccUser* user, long property);
// An item's stream read whole, up to `limit` bytes.
std::string ReadItemStream(AIMCC::IAccBartItem* item, size_t limit);
