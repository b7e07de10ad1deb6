/*
 * Reads the AIM layer's user, IM and expression item objects into the conversation view's plain
 * values. ExpressionItemOf is the common filter: it drops the layer's placeholder item, so
 * BuddyIconFile and ChatPartyOfUser get an empty path for the default picture. RemoteNameIndex
 * walks the session's member array to number the sender for the expression themes.
 * ReadMessageFacts fills a message's id, flags and time, using the current local time when no time
 * converts.
 */
#include "conversation/AccChatValues.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"

using Microsoft::WRL::ComPtr;

namespace {

// The hash of the layer's "no item" placeholder, which is never shown.
// The network's default picture stands for "no item".
constexpr const wchar_t* kEmptyItemId = kDefaultBuddyIconHash;

} // namespace

ComPtr<AIMCC::IAccBartItem> ExpressionItemOf(AIMCC::IAccUser* user, long property)
{
    ComPtr<AIMCC::IAccBartItem> item = ReadObject<AIMCC::IAccBartItem>(user, property);
    // The placeholder is known by its id alone, read exactly; the item's stream or path play no
    // part.
    if (item && ReadText(item.Get(), AIMCC::AccBartProp::Id, AccRead::Exact) == kEmptyItemId)
        item.Reset();
    return item;
}

std::string ReadItemStream(AIMCC::IAccBartItem* item, size_t limit)
{
    std::string bytes;
    ComPtr<AIMCC::IAccStream> stream = ReadObject<AIMCC::IAccStream>(item, AIMCC::AccBartProp::Stream);
    if (!stream)
        return bytes;
    char buffer[4096];
    ULONG read = 0;
    // Reads 4096-byte chunks until the limit is reached or a read fails or returns nothing. The
    // last chunk can overshoot: with a limit of 5000 the loop stops at 8192 bytes, which the check
    // below trims to 5000.
    while (bytes.size() < limit && SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0)
        bytes.append(buffer, read);
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

ChatParty ChatPartyOfUser(AIMCC::IAccUser* user)
{
    ChatParty party;
    if (!user)
        return party;
    party.screenName = ReadText(user, AIMCC::AccUserProp::Name, AccRead::Exact);
    party.name = ReadText(user, AIMCC::AccUserProp::Alias, AccRead::Exact);
    // An empty alias falls back to the screen name.
    if (party.name.empty())
        party.name = party.screenName;
    party.iconPath = BuddyIconFile(user);
    return party;
}

std::wstring BuddyIconFile(AIMCC::IAccUser* user)
{
    ComPtr<AIMCC::IAccBartItem> icon = ExpressionItemOf(user, AIMCC::AccUserProp::BuddyIcon);
    return ReadText(icon.Get(), AIMCC::AccBartProp::Path, AccRead::Exact);
}

int RemoteNameIndex(AIMCC::IAccImSession* session, AIMCC::IAccUser* sender, bool chatRoom)
{
    if (!session || !sender)
        return 0;
    ScopedVariant members;
    if (ReadVariant(session, AIMCC::AccImSessionProp::Members, members) != S_OK)
        return 0;
    const VARIANT& list = members.value();
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1)
        return 0;
    const std::wstring name = ReadText(sender, AIMCC::AccUserProp::Name, AccRead::Exact);
    // If the bound calls fail, these defaults leave the loop empty and the result 0.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(list.parray, 1, &low);
    SafeArrayGetUBound(list.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        ScopedVariant element;
        if (FAILED(SafeArrayGetElement(list.parray, &i, element.Receive())) || element.value().vt != VT_DISPATCH
            || !element.value().pdispVal)
            continue;
        ComPtr<AIMCC::IAccUser> member;
        if (FAILED(element.value().pdispVal->QueryInterface(IID_PPV_ARGS(&member))))
            continue;
        // A member matches by being the same object, or by having the same screen name as
        // SameScreenName compares it.
        if (member.Get() != sender
            && !SameScreenName(ReadText(member.Get(), AIMCC::AccUserProp::Name, AccRead::Exact), name))
            continue;
        const int index = static_cast<int>(i - low);
        // Example: with members [this account, buddy] and lower bound 0, the buddy is found at 1.
        // An IM gives 0, while a chat room keeps the position, 1. A sender found at position 0
        // stays 0 either way.
        return index > 0 && !chatRoom ? index - 1 : index;
    }
    return 0;
}

bool ReadMessageFacts(AIMCC::IAccIm* im, ChatMessage* message)
{
    if (!im || !message)
        return false;
    message->id = ReadText(im, AIMCC::AccImProp::Id, AccRead::Exact);
    // The flags are bits: read unsigned, so the highest does not overflow.
    ScopedVariant flags;
    message->flags = ReadConverted(im, AIMCC::AccImProp::Flags, VT_UI4, flags) ? flags.value().ulVal : 0;
    if (ReadTime(im, AIMCC::AccImProp::Time, message->time, AccRead::Convert))
        return true;
    // A message without a time is shown as arriving now.
    GetLocalTime(&message->time);
    return true;
}
