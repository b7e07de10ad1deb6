/*
 * Keeps the account's buddy list model. CAccBuddyList owns the stored groups in server order, the
 * groups made for InsertGroup that the server has not yet confirmed, and one offline group that
 * holds no members of its own. Client edits are checked here and then handed to the session's
 * transport, while Load and the name-based Add/Remove/Move/RenameGroup calls change the model.
 * Each group's visible list is rebuilt on every call from its members, their presence and the two
 * offline preferences. For that reason, positions given by clients are listed positions and are
 * mapped to member positions before they reach the transport.
 */
#include "aimcc/src/BuddyList.h"

#include "aimcc/src/PreferenceDefaults.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Session.h"
#include "aimcc/src/User.h"

#include <shlwapi.h>

#include <algorithm>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kOfflineGroupName[] = L"Offline";
// The server's limit on a group name.
const long kGroupNameLimit = 48;

// A stored group lists a buddy who is online. It also lists an offline buddy when
// ListsOfflineBuddies holds, which means the offline group is hidden and hideOfflineBuddies is
// off.
bool IsListed(const CAccBuddyList* list, const CAccUser* user)
{
    return user->Online() || list->ListsOfflineBuddies();
}

} // namespace

// The size test gives a quick mismatch. CompareStringOrdinal with TRUE ignores case ordinally, so
// "Friends" matches "FRIENDS".
bool SameGroupName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size()
        && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

// ---------------------------------------------------------------------------
// CAccGroup
// ---------------------------------------------------------------------------

CAccGroup::CAccGroup(CAccSession* session, CAccBuddyList* list, std::wstring name, bool offlineGroup)
    : session_(session), list_(list), name_(std::move(name)), offline_(offlineGroup)
{
}

HRESULT STDMETHODCALLTYPE CAccGroup::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccGroup, IAccGroup), {}};
    return QISearch(this, table, riid, object);
}

// Once detached, the group's edits return E_UNEXPECTED and Listed returns an empty list. The
// member references are released.
void CAccGroup::Detach()
{
    session_ = nullptr;
    list_ = nullptr;
    members_.clear();
}

bool CAccGroup::HasMember(const CAccUser* user) const
{
    return std::any_of(members_.begin(), members_.end(), [&](const ComPtr<CAccUser>& m) { return m.Get() == user; });
}

std::vector<CAccUser*> CAccGroup::Listed() const
{
    std::vector<CAccUser*> listed;
    if (!list_)
        return listed;
    // The offline group has no members of its own. It gathers the offline users of every stored
    // group, so a buddy held by two groups appears once, at the position of its first group.
    if (offline_) {
        // A hidden offline group lists nobody.
        if (!list_->ShowsOfflineGroup())
            return listed;
        // Every offline buddy once, in the order of the stored groups.
        for (CAccGroup* group : list_->Groups()) {
            if (group->offline_)
                continue;
            for (const ComPtr<CAccUser>& user : group->members_) {
                if (!user->Online() && std::find(listed.begin(), listed.end(), user.Get()) == listed.end())
                    listed.push_back(user.Get());
            }
        }
        return listed;
    }
    for (const ComPtr<CAccUser>& user : members_) {
        if (IsListed(list_, user.Get()))
            listed.push_back(user.Get());
    }
    return listed;
}

// Returns -1 when the user is not listed. Listed is rebuilt on every call.
long CAccGroup::ListedIndex(const CAccUser* user) const
{
    std::vector<CAccUser*> listed = Listed();
    auto it = std::find(listed.begin(), listed.end(), user);
    return it == listed.end() ? -1 : static_cast<long>(it - listed.begin());
}

// Counts online members whether or not they are listed; for the offline group this is always 0.
long CAccGroup::OnlineCount() const
{
    return static_cast<long>(
        std::count_if(members_.begin(), members_.end(), [](const ComPtr<CAccUser>& u) { return u->Online(); }));
}

// Maps a listed position to the member index of the same user. Example: members A (offline), B, C
// with the offline group shown list B and C, so listed position 1 (C) maps to member 2. Negative
// or out-of-range positions give -1.
long CAccGroup::MemberPosition(long listedPosition) const
{
    std::vector<CAccUser*> listed = Listed();
    if (listedPosition < 0 || listedPosition >= static_cast<long>(listed.size()))
        return -1;
    CAccUser* before = listed[static_cast<size_t>(listedPosition)];
    for (size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].Get() == before)
            return static_cast<long>(i);
    }
    return -1;
}

std::wstring CAccGroup::ExpandedPreference() const
{
    // The key is the prefix, the normalized identity, a dot and the group name, so each account
    // keeps its own state for each group. Without a session, or if get_Identity fails, the
    // identity part is empty. Renaming a group changes its key.
    std::wstring identity;
    if (session_) {
        BSTR name = nullptr;
        if (SUCCEEDED(session_->get_Identity(&name)))
            identity = NormalizeScreenName(BstrView(name));
        SysFreeString(name);
    }
    return std::wstring(Pref::GroupExpandedPrefix) + identity + L"." + name_;
}

HRESULT STDMETHODCALLTYPE CAccGroup::get_Name(BSTR* name)
{
    return CopyToBstr(name_, name);
}

HRESULT STDMETHODCALLTYPE CAccGroup::put_Name(BSTR name)
{
    return ComBoundary([&]() -> HRESULT {
        if (!session_)
            return E_UNEXPECTED;
        if (offline_)
            return E_ACCESSDENIED;
        std::wstring_view newName = BstrView(name);
        // Names must be 1 to 48 characters. An exact match with the current name returns S_FALSE,
        // but a change of case alone still goes to the server.
        if (newName.empty() || static_cast<long>(newName.size()) > kGroupNameLimit)
            return E_INVALIDARG;
        if (newName == name_)
            return S_FALSE;
        ITransport* transport = session_->Transport();
        if (!transport)
            return ACC_E_NOT_CONNECTED;
        // name_ is not changed here; the list's RenameGroup sets it.
        return transport->RenameGroup(name_, std::wstring(newName));
    });
}

HRESULT STDMETHODCALLTYPE CAccGroup::get_BuddyCount(long* count)
{
    // Counts and indexes cover the listed buddies, not the stored members.
    return CountOfList(count, [&] { return Listed(); });
}

HRESULT STDMETHODCALLTYPE CAccGroup::GetBuddyByIndex(long index, IAccUser** user)
{
    return ItemOfList(index, user, [&] { return Listed(); });
}

HRESULT STDMETHODCALLTYPE CAccGroup::GetBuddyIndex(BSTR screenName, long* index)
{
    if (!index)
        return E_POINTER;
    *index = -1;
    return ComBoundary([&]() -> HRESULT {
        std::vector<CAccUser*> listed = Listed();
        for (size_t i = 0; i < listed.size(); ++i) {
            // A member who is not listed, such as an offline buddy of a stored group while the
            // offline group is shown, leaves the index at -1 and returns S_FALSE.
            if (SameScreenName(listed[i]->Name(), BstrView(screenName))) {
                *index = static_cast<long>(i);
                return S_OK;
            }
        }
        return S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE CAccGroup::AddBuddy(BSTR screenName, long position, IAccUser** user)
{
    if (user)
        *user = nullptr;
    return ComBoundary([&]() -> HRESULT {
        if (!session_)
            return E_UNEXPECTED;
        if (offline_)
            return E_ACCESSDENIED;
        std::wstring_view name = BstrView(screenName);
        if (NormalizeScreenName(name).empty())
            return E_INVALIDARG;
        ComPtr<CAccUser> buddy = session_->User(name);
        HRESULT hr = S_FALSE;
        // HasMember compares object identity against session_->User's result. A buddy already in
        // the group sends nothing, returns S_FALSE and is still handed back.
        if (!HasMember(buddy.Get())) {
            ITransport* transport = session_->Transport();
            if (!transport)
                return ACC_E_NOT_CONNECTED;
            // position is a listed position. MemberPosition turns it into a place in server order,
            // or -1 when it is out of range.
            hr = transport->AddBuddy(name_, std::wstring(name), MemberPosition(position));
            if (FAILED(hr))
                return hr;
        }
        if (user)
            buddy->QueryInterface(IID_PPV_ARGS(user));
        return hr;
    });
}

// The last checks of an edit of one member, after the caller's own: the
// buddy is in this group and the session is connected.
template <typename Edit>
HRESULT CAccGroup::EditMember(BSTR screenName, Edit&& edit)
{
    // session_ is used without a null test; both callers check it before they get here.
    ComPtr<CAccUser> buddy = session_->User(BstrView(screenName));
    if (!HasMember(buddy.Get()))
        return E_INVALIDARG;
    ITransport* transport = session_->Transport();
    if (!transport)
        return ACC_E_NOT_CONNECTED;
    return edit(*transport, buddy->Name());
}

HRESULT STDMETHODCALLTYPE CAccGroup::RemoveBuddy(BSTR screenName)
{
    return ComBoundary([&]() -> HRESULT {
        if (!session_)
            return E_UNEXPECTED;
        if (offline_)
            return E_ACCESSDENIED;
        return EditMember(screenName, [&](ITransport& transport, const std::wstring& buddy) {
            return transport.RemoveBuddy(name_, buddy);
        });
    });
}

HRESULT STDMETHODCALLTYPE CAccGroup::MoveBuddy(BSTR screenName, IAccGroup* target, long position)
{
    return ComBoundary([&]() -> HRESULT {
        if (!session_ || !list_)
            return E_UNEXPECTED;
        // Find only matches groups the client currently sees, so a pending group or a hidden
        // offline group fails with E_INVALIDARG.
        CAccGroup* to = list_->Find(target);
        if (!to)
            return E_INVALIDARG;
        if (offline_ || to->offline_)
            return E_ACCESSDENIED;
        return EditMember(screenName, [&](ITransport& transport, const std::wstring& buddy) {
            // position counts among the target group's listed buddies.
            return transport.MoveBuddy(name_, buddy, to->name_, to->MemberPosition(position));
        });
    });
}

HRESULT CAccGroup::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccGroupProp::Session:
        return session_ ? CVariant::Object(session_->Dispatch()).CopyTo(value) : S_OK;
    case AccGroupProp::Name:
        return CVariant::Text(name_).CopyTo(value);
    case AccGroupProp::OnlineCount:
        return CVariant::Int(offline_ ? 0 : OnlineCount()).CopyTo(value);
    case AccGroupProp::Expanded:
        // A group reads as expanded unless a stored preference says otherwise, and always reads as
        // expanded without a session.
        return CVariant::Bool(session_ ? session_->PreferenceBool(ExpandedPreference(), true) : true).CopyTo(value);
    case AccGroupProp::IsOfflineGroup:
        return CVariant::Bool(offline_).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CAccGroup::PutProperty(long id, const VARIANT& value)
{
    switch (id) {
    case AccGroupProp::Name:
        // The text goes through put_Name, so the same length, offline-group and connection checks
        // apply.
        return PutTextThrough(value, [&](BSTR name) { return put_Name(name); });
    case AccGroupProp::Expanded: {
        bool expanded = true;
        if (!VariantToBool(value, expanded))
            return DISP_E_TYPEMISMATCH;
        if (!session_)
            return E_UNEXPECTED;
        // The change event is raised only after the preference write succeeds.
        HRESULT hr = session_->WritePreference(ExpandedPreference(), CVariant::Bool(expanded).Get());
        if (FAILED(hr))
            return hr;
        session_->Raise(AccEvent::GroupChange, {CVariant::Object(session_->Dispatch()), CVariant::Object(this),
                                                CVariant::Int(AccGroupChange::Appearance)});
        return S_OK;
    }
    default:
        return CAccObject::PutProperty(id, value);
    }
}

// ---------------------------------------------------------------------------
// CAccBuddyList
// ---------------------------------------------------------------------------

CAccBuddyList::CAccBuddyList(CAccSession* session) : session_(session)
{
    *offlineGroup_.ReleaseAndGetAddressOf() = new CAccGroup(session, this, kOfflineGroupName, true);
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccBuddyList, IAccBuddyList), {}};
    return QISearch(this, table, riid, object);
}

void CAccBuddyList::Detach()
{
    // Every group, pending and offline ones included, is detached before the references are
    // dropped, so client-held group pointers answer E_UNEXPECTED. offlineGroup_ stays allocated
    // but unlinked.
    for (auto& group : groups_)
        group->Detach();
    for (auto& group : pendingGroups_)
        group->Detach();
    offlineGroup_->Detach();
    groups_.clear();
    pendingGroups_.clear();
    session_ = nullptr;
}

void CAccBuddyList::ReadMode()
{
    // Without a session, the previous mode is kept.
    if (!session_)
        return;
    showOfflineGroup_ = !session_->PreferenceBool(Pref::HideOfflineGroup, false);
    hideOfflineBuddies_ = session_->PreferenceBool(Pref::HideOfflineBuddies, false);
}

void CAccBuddyList::Load(const BuddyListContents& contents)
{
    // Clear detaches only the old stored groups; pending groups survive so that a group made by
    // InsertGroup can be adopted below.
    Clear();
    for (const BuddyGroupEntry& entry : contents.groups) {
        // If InsertGroup already made an object with this name, that object becomes the stored
        // group and leaves the pending list, so the client's pointer stays valid.
        ComPtr<CAccGroup> group = PendingGroup(entry.name);
        pendingGroups_.erase(std::remove(pendingGroups_.begin(), pendingGroups_.end(), group), pendingGroups_.end());
        for (const BuddyEntry& buddy : entry.buddies) {
            ComPtr<CAccUser> user = session_->User(buddy.screenName);
            user->SetBuddyDetails(buddy.alias, buddy.note);
            // A user with Unknown presence is marked offline, so Listed places them as offline.
            if (user->Presence() == AccPresence::Unknown)
                user->SetOffline();
            // A repeated screen name within one group is stored once.
            if (!group->HasMember(user.Get()))
                group->Members().push_back(user);
        }
        groups_.push_back(group);
    }
    ReadMode();
}

void CAccBuddyList::Clear()
{
    for (auto& group : groups_)
        group->Detach();
    groups_.clear();
}

std::vector<CAccGroup*> CAccBuddyList::Groups() const
{
    std::vector<CAccGroup*> groups;
    for (const auto& group : groups_)
        groups.push_back(group.Get());
    // The offline group is appended only while it is shown and a session is attached.
    if (showOfflineGroup_ && session_)
        groups.push_back(offlineGroup_.Get());
    return groups;
}

ComPtr<CAccGroup> CAccBuddyList::StoredGroup(std::wstring_view name) const
{
    for (const auto& group : groups_) {
        if (SameGroupName(group->Name(), name))
            return group;
    }
    return nullptr;
}

CAccGroup* CAccBuddyList::Find(IAccGroup* group) const
{
    if (!group)
        return nullptr;
    for (CAccGroup* candidate : Groups()) {
        // Matching is by interface pointer identity, against Groups() only.
        if (static_cast<IAccGroup*>(candidate) == group)
            return candidate;
    }
    return nullptr;
}

std::vector<CAccGroup*> CAccBuddyList::GroupsHolding(const CAccUser* user) const
{
    std::vector<CAccGroup*> holding;
    for (const auto& group : groups_) {
        if (group->HasMember(user))
            holding.push_back(group.Get());
    }
    return holding;
}

bool CAccBuddyList::Holds(std::wstring_view screenName) const
{
    for (const auto& group : groups_) {
        for (const auto& user : group->Members()) {
            if (SameScreenName(user->Name(), screenName))
                return true;
        }
    }
    return false;
}

bool CAccBuddyList::Placement(const CAccUser* user, ComPtr<CAccGroup>& group, long& index) const
{
    // Stored groups are searched before the offline group, so a buddy listed in several groups is
    // placed at the first one.
    for (CAccGroup* candidate : Groups()) {
        long at = candidate->ListedIndex(user);
        if (at >= 0) {
            group = candidate;
            index = at;
            return true;
        }
    }
    group.Reset();
    index = -1;
    return false;
}

ComPtr<CAccGroup> CAccBuddyList::PendingGroup(const std::wstring& name)
{
    for (const auto& group : pendingGroups_) {
        if (SameGroupName(group->Name(), name))
            return group;
    }
    ComPtr<CAccGroup> group;
    *group.ReleaseAndGetAddressOf() = new CAccGroup(session_, this, name, false);
    pendingGroups_.push_back(group);
    return group;
}

ComPtr<CAccGroup> CAccBuddyList::AddGroup(const std::wstring& name, long position)
{
    // Returns null when a stored group, compared without case, already has this name.
    if (StoredGroup(name))
        return nullptr;
    ComPtr<CAccGroup> group = PendingGroup(name);
    // The pending object from InsertGroup, if any, is promoted and takes the server's spelling of
    // the name. Positions out of range, such as -1 or 5 with 3 groups, append the group.
    group->SetName(name);
    pendingGroups_.erase(std::remove(pendingGroups_.begin(), pendingGroups_.end(), group), pendingGroups_.end());
    if (position < 0 || position > static_cast<long>(groups_.size()))
        position = static_cast<long>(groups_.size());
    groups_.insert(groups_.begin() + position, group);
    return group;
}

ComPtr<CAccGroup> CAccBuddyList::RemoveGroup(const std::wstring& name)
{
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        if (SameGroupName((*it)->Name(), name)) {
            // The group is returned without being detached.
            ComPtr<CAccGroup> group = *it;
            groups_.erase(it);
            return group;
        }
    }
    return nullptr;
}

ComPtr<CAccGroup> CAccBuddyList::MoveGroup(const std::wstring& name, long position)
{
    ComPtr<CAccGroup> group = RemoveGroup(name);
    if (!group)
        return nullptr;
    // The position applies after removal, so it indexes the list without the moved group;
    // positions out of range append it.
    if (position < 0 || position > static_cast<long>(groups_.size()))
        position = static_cast<long>(groups_.size());
    groups_.insert(groups_.begin() + position, group);
    return group;
}

ComPtr<CAccGroup> CAccBuddyList::RenameGroup(const std::wstring& oldName, const std::wstring& newName)
{
    // Returns null when no stored group has oldName.
    ComPtr<CAccGroup> group = StoredGroup(oldName);
    if (group)
        group->SetName(newName);
    return group;
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::get_GroupCount(long* count)
{
    return CountOfList(count, [&] { return Groups(); });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::GetGroupByIndex(long index, IAccGroup** group)
{
    return ItemOfList(index, group, [&] { return Groups(); });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::GetGroupByName(BSTR name, IAccGroup** group)
{
    if (!group)
        return E_POINTER;
    *group = nullptr;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<CAccGroup> found = StoredGroup(BstrView(name));
        if (!found)
            return S_FALSE;
        return found->QueryInterface(IID_PPV_ARGS(group));
    });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::InsertGroup(BSTR name, long position, IAccGroup** group)
{
    if (group)
        *group = nullptr;
    return ComBoundary([&]() -> HRESULT {
        if (!session_)
            return E_UNEXPECTED;
        std::wstring groupName(BstrView(name));
        if (groupName.empty() || static_cast<long>(groupName.size()) > kGroupNameLimit)
            return E_INVALIDARG;
        ComPtr<CAccGroup> existing = StoredGroup(groupName);
        // An existing name, compared without case, hands back that group and returns S_FALSE
        // without contacting the server.
        if (existing) {
            if (group)
                existing->QueryInterface(IID_PPV_ARGS(group));
            return S_FALSE;
        }
        ITransport* transport = session_->Transport();
        if (!transport)
            return ACC_E_NOT_CONNECTED;
        HRESULT hr = transport->AddGroup(groupName, position);
        if (FAILED(hr))
            return hr;
        // A pending object is handed out at once; AddGroup promotes this same object when the
        // server confirms. A second InsertGroup for the name before confirmation reuses it.
        ComPtr<CAccGroup> pending = PendingGroup(groupName);
        if (group)
            pending->QueryInterface(IID_PPV_ARGS(group));
        return S_OK;
    });
}

// The checks every edit of a stored group makes before it goes out.
template <typename Edit>
HRESULT CAccBuddyList::EditGroup(IAccGroup* group, Edit&& edit)
{
    return ComBoundary([&]() -> HRESULT {
        if (!session_)
            return E_UNEXPECTED;
        CAccGroup* found = Find(group);
        if (!found)
            return E_INVALIDARG;
        // The offline group cannot be removed or moved.
        if (found->IsOfflineGroup())
            return E_ACCESSDENIED;
        ITransport* transport = session_->Transport();
        if (!transport)
            return ACC_E_NOT_CONNECTED;
        return edit(*transport, found->Name());
    });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::RemoveGroup(IAccGroup* group)
{
    return EditGroup(group, [&](ITransport& transport, const std::wstring& name) {
        return transport.RemoveGroup(name);
    });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::MoveGroup(IAccGroup* group, long position)
{
    return EditGroup(group, [&](ITransport& transport, const std::wstring& name) {
        // groups_ still counts the group being moved, so the last valid slot is size-1. For
        // example, position 7 with 3 groups becomes 2.
        if (position < 0 || position >= static_cast<long>(groups_.size()))
            position = static_cast<long>(groups_.size()) - 1;
        return transport.MoveGroup(name, position);
    });
}

HRESULT STDMETHODCALLTYPE CAccBuddyList::HoldsBuddy(BSTR screenName, VARIANT_BOOL* holds)
{
    if (!holds)
        return E_POINTER;
    *holds = VARIANT_FALSE;
    return ComBoundary([&]() -> HRESULT {
        *holds = Holds(BstrView(screenName)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CAccBuddyList::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccBuddyListProp::Session:
        return session_ ? CVariant::Object(session_->Dispatch()).CopyTo(value) : S_OK;
    case AccBuddyListProp::GroupNameLimit:
        // Clients can read the 48-character name limit here.
        return CVariant::Int(kGroupNameLimit).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace AIMCC
