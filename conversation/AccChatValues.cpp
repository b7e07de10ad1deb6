#include "conversation/AccChatValues.h"

#include "aim/AccValues.h"

using Microsoft::WRL::ComPtr;

namespace {

// The hash of the layer's "no item" placeholder, which is never shown.
constexpr wchar_t kEmptyItemId[] = L"0201D20472";

} // namespace

ComPtr<AIMCC::IAccBartItem> ExpressionItemOf(AIMCC::IAccUser* user, long property)
{
    ComPtr<AIMCC::IAccBartItem> item = ReadObject<AIMCC::IAccBartItem>(user, property);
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
    if (party.name.empty())
        party.name = party.screenName;
    ComPtr<AIMCC::IAccBartItem> icon = ExpressionItemOf(user, AIMCC::AccUserProp::BuddyIcon);
    party.iconPath = ReadText(icon.Get(), AIMCC::AccBartProp::Path, AccRead::Exact);
    return party;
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
