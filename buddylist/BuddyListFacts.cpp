/*
 * Reads the layer's session, group and buddy objects into plain structs from which the buddy list
 * builds its rows. ReadAccountFacts walks the session's groups through ReadGroupFacts, which reads
 * each buddy with ReadBuddyFacts, honouring the settings' alias and status-message switches.
 * ReadPlacements lists the groups a buddy sits in with its index in each, and the status helpers
 * read the buddy's status text and link items.
 */
#include "buddylist/BuddyListFacts.h"

#include "aim/AccountSettings.h"
#include "buddylist/BLAccess.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

BuddyFacts ReadBuddyFacts(IAccUser* buddy, const BLSettings& settings)
{
    BuddyFacts facts;
    const std::wstring display = ReadText(buddy, AccUserProp::Name, AccRead::Exact);
    // The key is the alias when aliases are shown and one is set, otherwise the display name;
    // screenName is the compacted form.
    facts.screenName = CompactScreenName(display);
    // An unreadable presence counts as offline and an unreadable user class as 0.
    facts.state = LongOr(buddy, AccUserProp::Presence, kStateOffline, AccRead::Exact);
    facts.flags = static_cast<unsigned long>(LongOr(buddy, AccUserProp::UserClass, 0, AccRead::Exact));
    std::wstring alias;
    if (settings.showAlias)
        alias = ReadText(buddy, AccUserProp::Alias, AccRead::Exact);
    facts.key = alias.empty() ? display : alias;
    // Only a buddy on line shows its message.
    facts.hasMessage = settings.showPMsg && facts.state != kStateOffline && facts.state != kStateUnknown &&
                       !StatusMessageOf(buddy).empty();
    return facts;
}

GroupFacts ReadGroupFacts(IAccGroup* group, const BLSettings& settings)
{
    GroupFacts facts;
    facts.name = bl::GroupName(group);
    facts.offline = FlagOr(group, AccGroupProp::IsOfflineGroup, false, AccRead::Exact);
    // An unreadable expanded flag counts as expanded.
    facts.expanded = FlagOr(group, AccGroupProp::Expanded, true, AccRead::Exact);
    long count = 0;
    // A null group or failed count gives name and flags only; buddies that fail to load are
    // skipped, so there may be fewer than the count.
    if (!group || FAILED(group->get_BuddyCount(&count)))
        return facts;
    facts.buddies.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        ComPtr<IAccUser> buddy;
        if (SUCCEEDED(group->GetBuddyByIndex(i, buddy.GetAddressOf())) && buddy)
            facts.buddies.push_back(ReadBuddyFacts(buddy.Get(), settings));
    }
    return facts;
}

AccountFacts ReadAccountFacts(IAccSession* session, bool expanded, const BLSettings& settings)
{
    AccountFacts facts;
    facts.name = CompactScreenName(bl::SessionIdentity(session));
    facts.expanded = expanded;
    for (const ComPtr<IAccGroup>& group : bl::GroupsOf(session)) {
        GroupFacts read = ReadGroupFacts(group.Get(), settings);
        // Groups with an empty name are left out of the account.
        if (!read.name.empty())
            facts.groups.push_back(std::move(read));
    }
    return facts;
}

std::vector<BuddyPlacement> ReadPlacements(IAccSession* session, IAccUser* buddy, const std::wstring& screenName,
                                           const std::vector<std::wstring>& alsoGroups)
{
    std::vector<BuddyPlacement> placements;
    // Each group name is listed once, even when it is reported twice.
    auto placed = [&](const std::wstring& name) {
        return std::any_of(placements.begin(), placements.end(), [&](const BuddyPlacement& p) { return p.group == name; });
    };
    long groupCount = 0;
    // A null buddy or failed count leaves only the named groups.
    if (!buddy || FAILED(buddy->get_GroupCount(&groupCount)))
        groupCount = 0;
    for (long i = 0; i < groupCount; ++i) {
        ComPtr<IAccGroup> group;
        if (FAILED(buddy->GetGroup(i, group.GetAddressOf())) || !group)
            continue;
        std::wstring name = bl::GroupName(group.Get());
        if (!placed(name))
            placements.push_back({std::move(name), bl::BuddyIndex(group.Get(), screenName)});
    }
    // Named groups the buddy did not report are added when the session has them: reported Friends
    // with Friends and Work named adds Work only if it exists.
    for (const std::wstring& name : alsoGroups) {
        if (placed(name))
            continue;
        if (ComPtr<IAccGroup> group = bl::GroupByName(session, name))
            placements.push_back({name, bl::BuddyIndex(group.Get(), screenName)});
    }
    return placements;
}

std::wstring StatusMessageOf(IAccUser* buddy, bool* pending)
{
    HRESULT hr = S_OK;
    ComPtr<IAccBartItem> item = ReadObject<IAccBartItem>(buddy, AccUserProp::StatusText, &hr);
    // Pending is set when either the item or its content answers ACC_E_PENDING; the result is then
    // empty, as it is when there is no text.
    if (pending)
        *pending = hr == ACC_E_PENDING;
    if (!item)
        return {};
    ScopedVariant text;
    const HRESULT textResult = ReadVariant(item.Get(), AccBartProp::Content, text);
    if (textResult == ACC_E_PENDING && pending)
        *pending = true;
    if (FAILED(textResult) || text.value().vt != VT_BSTR || !text.value().bstrVal)
        return {};
    // The length comes from SysStringLen, so embedded nulls are kept.
    return std::wstring(text.value().bstrVal, SysStringLen(text.value().bstrVal));
}

std::wstring StatusLinkOf(IAccUser* buddy)
{
    ComPtr<IAccBartItem> item = ReadObject<IAccBartItem>(buddy, AccUserProp::StatusLink);
    // With no link item the link is empty.
    return item ? ReadText(item.Get(), AccBartProp::Content, AccRead::Exact) : std::wstring();
}
