#include "conversation/AccSessionValues.h"

#include "aim/AccountSettings.h"
#include "base/ComTypes.h"

#include <algorithm>
#include <cwctype>

std::optional<long> NumberProperty(AIMCC::IAccObject* object, long property)
{
    ScopedVariant value;
    if (!object || FAILED(object->get_Property(property, value.Receive())))
        return std::nullopt;
    ScopedVariant converted;
    if (FAILED(VariantChangeType(converted.get(), value.get(), 0, VT_I4)))
        return std::nullopt;
    return converted.value().lVal;
}

std::wstring TextProperty(AIMCC::IAccObject* object, long property)
{
    ScopedVariant value;
    if (!object || FAILED(object->get_Property(property, value.Receive())) || value.value().vt != VT_BSTR)
        return {};
    const BSTR text = value.value().bstrVal;
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

std::wstring FriendlyName(AIMCC::IAccUser* user)
{
    std::wstring name = TextProperty(user, AIMCC::AccUserProp::Alias);
    return name.empty() ? TextProperty(user, AIMCC::AccUserProp::Name) : name;
}

SYSTEMTIME MessageTime(AIMCC::IAccIm* message)
{
    SYSTEMTIME time = {};
    ScopedVariant value;
    if (message && SUCCEEDED(message->get_Property(AIMCC::AccImProp::Time, value.Receive()))
        && value.value().vt == VT_DATE && VariantTimeToSystemTime(value.value().date, &time))
        return time;
    GetLocalTime(&time);
    return time;
}

bool SameScreenName(const std::wstring& a, const std::wstring& b)
{
    const std::wstring x = CompactScreenName(a);
    const std::wstring y = CompactScreenName(b);
    return x.size() == y.size()
        && std::equal(x.begin(), x.end(), y.begin(), [](wchar_t l, wchar_t r) { return towlower(l) == towlower(r); });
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
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = flags;
    message->put_Property(AIMCC::AccImProp::Flags, value);
}

SessionRead ReadSession(AIMCC::IAccImSession* session, AIMCC::IAccSession* account)
{
    SessionRead read;
    SessionFacts& facts = read.facts;
    facts.present = session != nullptr;
    facts.mode = NumberProperty(session, AIMCC::AccImSessionProp::Mode).value_or(AIMCC::AccImMode::Im);
    if (facts.mode == AIMCC::AccImMode::Chat) {
        facts.roomName = TextProperty(session, AIMCC::AccImSessionProp::RoomName);
        return read;
    }
    facts.remoteName = TextProperty(session, AIMCC::AccImSessionProp::RemoteName);
    if (account && !facts.remoteName.empty()) {
        read.lookedUp = true;
        ScopedBstr name(facts.remoteName);
        account->GetUser(name.get(), &read.buddy);
        facts.buddyPresence = NumberProperty(read.buddy.Get(), AIMCC::AccUserProp::Presence);
    }
    return read;
}
