#include "buddylist/BuddyListFacts.h"

#include "aim/AccountSettings.h"
#include "buddylist/BLAccess.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

BuddyFacts ReadBuddyFacts(IAccUser* buddy, const BLSettings& settings)
{
    BuddyFacts facts;
    const std::wstring display = bl::ReadText(buddy, AccUserProp::Name);
    facts.screenName = CompactScreenName(display);
    facts.state = bl::ReadLong(buddy, AccUserProp::Presence, kStateOffline);
    facts.flags = static_cast<unsigned long>(bl::ReadLong(buddy, AccUserProp::UserClass, 0));
    std::wstring alias;
    if (settings.showAlias)
        alias = bl::ReadText(buddy, AccUserProp::Alias);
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
    facts.offline = bl::ReadBool(group, AccGroupProp::IsOfflineGroup, false);
    facts.expanded = bl::ReadBool(group, AccGroupProp::Expanded, true);
    long count = 0;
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
        if (!read.name.empty())
            facts.groups.push_back(std::move(read));
    }
    return facts;
}

std::vector<BuddyPlacement> ReadPlacements(IAccSession* session, IAccUser* buddy, const std::wstring& screenName,
                                           const std::vector<std::wstring>& alsoGroups)
{
    std::vector<BuddyPlacement> placements;
    auto placed = [&](const std::wstring& name) {
        return std::any_of(placements.begin(), placements.end(), [&](const BuddyPlacement& p) { return p.group == name; });
    };
    long groupCount = 0;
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
    ComPtr<IAccBartItem> item = bl::ReadObject<IAccBartItem>(buddy, AccUserProp::StatusText, &hr);
    if (pending)
        *pending = hr == ACC_E_PENDING;
    if (!item)
        return {};
    bl::CVariant text;
    const HRESULT textResult = bl::ReadProperty(item.Get(), AccBartProp::Content, text);
    if (textResult == ACC_E_PENDING && pending)
        *pending = true;
    if (FAILED(textResult) || text.Get().vt != VT_BSTR || !text.Get().bstrVal)
        return {};
    return std::wstring(text.Get().bstrVal, SysStringLen(text.Get().bstrVal));
}

std::wstring StatusLinkOf(IAccUser* buddy)
{
    ComPtr<IAccBartItem> item = bl::ReadObject<IAccBartItem>(buddy, AccUserProp::StatusLink);
    return item ? bl::ReadText(item.Get(), AccBartProp::Content) : std::wstring();
}
