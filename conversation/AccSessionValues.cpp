/*
 * Thin readers over the AIM layer's numbered properties: numbers converted to long, texts read
 * exactly, and a message's time with the local time as fallback. ReadSession gathers what a
 * conversation needs of its IM session. Outside chat rooms it also looks the remote buddy up in
 * the account to read its presence.
 */
#include "conversation/AccSessionValues.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"

#include <algorithm>
#include <cwctype>

std::optional<long> NumberProperty(AIMCC::IAccObject* object, long property)
{
    ScopedVariant number;
    // Conversion to VT_I4 lets a number the layer stores in another type still read; a failed
    // conversion gives nothing rather than 0.
    if (!ReadConverted(object, property, VT_I4, number))
        return std::nullopt;
    return number.value().lVal;
}

std::wstring TextProperty(AIMCC::IAccObject* object, long property)
{
    return ReadText(object, property, AccRead::Exact);
}

std::wstring FriendlyName(AIMCC::IAccUser* user)
{
    std::wstring name = TextProperty(user, AIMCC::AccUserProp::Alias);
    return name.empty() ? TextProperty(user, AIMCC::AccUserProp::Name) : name;
}

SYSTEMTIME MessageTime(AIMCC::IAccIm* message)
{
    SYSTEMTIME time = {};
    if (ReadTime(message, AIMCC::AccImProp::Time, time, AccRead::Exact))
        return time;
    GetLocalTime(&time);
    return time;
}


OutgoingFacts ReadOutgoingFacts(AIMCC::IAccIm* message)
{
    OutgoingFacts facts;
    facts.id = TextProperty(message, AIMCC::AccImProp::Id);
    facts.flags = NumberProperty(message, AIMCC::AccImProp::Flags).value_or(0);
    return facts;
}

void WriteMessageFlags(AIMCC::IAccIm* message, long flags)
{
    PutLong(message, AIMCC::AccImProp::Flags, flags);
}

SessionRead ReadSession(AIMCC::IAccImSession* session, AIMCC::IAccSession* account)
{
    SessionRead read;
    SessionFacts& facts = read.facts;
    facts.present = session != nullptr;
    // A session without a readable mode counts as a plain IM, so only an explicit chat mode takes
    // the room branch.
    facts.mode = NumberProperty(session, AIMCC::AccImSessionProp::Mode).value_or(AIMCC::AccImMode::Im);
    if (facts.mode == AIMCC::AccImMode::Chat) {
        facts.roomName = TextProperty(session, AIMCC::AccImSessionProp::RoomName);
        return read;
    }
    facts.remoteName = TextProperty(session, AIMCC::AccImSessionProp::RemoteName);
    // lookedUp is set as soon as a lookup is tried, even if GetUser fails and buddy stays null;
    // presence then reads as nothing.
    if (account && !facts.remoteName.empty()) {
        read.lookedUp = true;
        ScopedBstr name(facts.remoteName);
        account->GetUser(name.get(), &read.buddy);
        facts.buddyPresence = NumberProperty(read.buddy.Get(), AIMCC::AccUserProp::Presence);
    }
    return read;
}
