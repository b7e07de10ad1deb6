/*
 * Builds an in-memory buddy list that answers the layer's COM interfaces from plain containers,
 * and records buddy removals and moves rather than carrying them out. A Session owns one List, one
 * Prefs and a map of users keyed by normalized screen name, and through the List it owns every
 * Group. Groups hold counted references to their users, while each user keeps raw pointers back to
 * its groups. Tests build the list with Session::AddGroup and Session::AddBuddy, then read
 * Group::added, removed and moves and List::groupMoves to see what the caller asked for.
 * Screen-name lookups go through Normalized, while group names compare exactly.
 */
#include "tests/buddylist/FakeAccList.h"

#include <algorithm>
#include <cwctype>

using namespace AIMCC;

namespace fake {

namespace {

// A null BSTR reads as an empty string; the length comes from SysStringLen, so embedded null
// characters are kept.
std::wstring FromBstr(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// Returns a newly allocated BSTR of exactly the string's length, which the receiver must free.
BSTR ToBstr(const std::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

} // namespace

// Drops only plain spaces and lower-cases the rest with towlower, so "Bob Demo" and "bobdemo" both
// become "bobdemo"; tabs and other whitespace stay.
std::wstring Normalized(const std::wstring& name)
{
    std::wstring out;
    for (wchar_t c : name) {
        if (c != L' ')
            out += static_cast<wchar_t>(std::towlower(c));
    }
    return out;
}

// --- User ---

User::User(const std::wstring& screenName) : name(screenName), normalized(Normalized(screenName))
{
    // Name, presence and user class are set up front, so a fresh user, such as one made by
    // Session::GetUser, reads as an offline buddy with no class flags instead of empty values.
    Set(AccUserProp::Name, screenName);
    Set(AccUserProp::Presence, AccPresence::Offline);
    Set(AccUserProp::UserClass, 0L);
}

HRESULT User::get_GroupCount(long* count)
{
    *count = static_cast<long>(groups.size());
    return S_OK;
}

// Out-of-range indexes fail with E_INVALIDARG; on success the returned group carries an added
// reference for the caller to release.
HRESULT User::GetGroup(long index, IAccGroup** group)
{
    if (index < 0 || index >= static_cast<long>(groups.size()))
        return E_INVALIDARG;
    *group = groups[static_cast<size_t>(index)];
    (*group)->AddRef();
    return S_OK;
}

// Replaces both status properties together: the text is wrapped in an Item under its Content
// property, and an empty link clears any link left from an earlier call so the new text never
// pairs with a stale address.
void User::SetStatusMessage(const std::wstring& text, const std::wstring& link)
{
    ComPtr<Item> message;
    *message.ReleaseAndGetAddressOf() = new Item();
    message->Set(AccBartProp::Content, text);
    SetObject(AccUserProp::StatusText, message.Get());
    if (!link.empty()) {
        ComPtr<Item> address;
        *address.ReleaseAndGetAddressOf() = new Item();
        address->Set(AccBartProp::Content, link);
        SetObject(AccUserProp::StatusLink, address.Get());
    } else {
        Clear(AccUserProp::StatusLink);
    }
}

// --- Group ---

Group::Group(const std::wstring& groupName, bool offline) : name(groupName)
{
    SetFlag(AccGroupProp::Expanded, true);
    SetFlag(AccGroupProp::IsOfflineGroup, offline);
}

// Computes the two group properties kept outside the property table. OnlineCount counts buddies
// whose presence is neither Offline nor -1, so a group with an online, an away and an offline
// buddy gives 2. Any other id leaves value untouched and still returns S_OK.
HRESULT Group::Unlisted(long id, VARIANT* value)
{
    if (id == AccGroupProp::OnlineCount) {
        long online = 0;
        for (const ComPtr<User>& user : buddies) {
            const long state = user->GetLong(AccUserProp::Presence);
            if (state != AccPresence::Offline && state != -1)
                ++online;
        }
        value->vt = VT_I4;
        value->lVal = online;
        return S_OK;
    }
    if (id == AccGroupProp::Name) {
        value->vt = VT_BSTR;
        value->bstrVal = ToBstr(name);
    }
    return S_OK;
}

HRESULT Group::get_Name(BSTR* out)
{
    *out = ToBstr(name);
    return S_OK;
}

// A null BSTR gives the group an empty name; the property table is not touched, so only get_Name
// and Unlisted see the change.
HRESULT Group::put_Name(BSTR text)
{
    name = FromBstr(text);
    return S_OK;
}

HRESULT Group::get_BuddyCount(long* count)
{
    *count = static_cast<long>(buddies.size());
    return S_OK;
}

// Out-of-range indexes fail with E_INVALIDARG; the returned user carries an added reference.
HRESULT Group::GetBuddyByIndex(long index, IAccUser** user)
{
    if (index < 0 || index >= static_cast<long>(buddies.size()))
        return E_INVALIDARG;
    *user = buddies[static_cast<size_t>(index)].Get();
    (*user)->AddRef();
    return S_OK;
}

// Compares normalized names and scans without stopping, so if a user sits in the group twice the
// last index wins; no match gives -1 with S_OK.
HRESULT Group::GetBuddyIndex(BSTR screenName, long* index)
{
    const std::wstring wanted = Normalized(FromBstr(screenName));
    *index = -1;
    for (size_t i = 0; i < buddies.size(); ++i) {
        if (buddies[i]->normalized == wanted)
            *index = static_cast<long>(i);
    }
    return S_OK;
}

// Every call is recorded in added, even with a null out pointer. A user is produced only when both
// the out pointer and session are set: an existing user of that name is returned as it stands
// without being put in this group, and only a newly made one is added here as offline. The
// position is ignored.
HRESULT Group::AddBuddy(BSTR screenName, long, IAccUser** user)
{
    added.push_back(FromBstr(screenName));
    if (user && session) {
        User* made = session->FindUser(FromBstr(screenName));
        if (!made)
            made = session->AddBuddy(this, FromBstr(screenName), AccPresence::Offline);
        *user = made;
        made->AddRef();
    }
    return S_OK;
}

// Only recorded; buddies and the user's groups stay as they are.
HRESULT Group::RemoveBuddy(BSTR screenName)
{
    removed.push_back(FromBstr(screenName));
    return S_OK;
}

// Only recorded, with the target kept as a raw pointer; nothing moves.
HRESULT Group::MoveBuddy(BSTR screenName, IAccGroup* target, long position)
{
    moves.push_back({FromBstr(screenName), target, position});
    return S_OK;
}

// Keeps both sides in step: the group takes a counted reference and the user a raw back-pointer.
// There is no duplicate check, so adding twice gives two entries on each side.
void Group::Add(User* user)
{
    buddies.emplace_back(user);
    user->groups.push_back(this);
}

// Takes out every entry for this user on both sides.
void Group::Remove(User* user)
{
    buddies.erase(std::remove_if(buddies.begin(), buddies.end(), [&](const ComPtr<User>& u) { return u.Get() == user; }),
                  buddies.end());
    user->groups.erase(std::remove(user->groups.begin(), user->groups.end(), this), user->groups.end());
}

// --- List ---

HRESULT List::get_GroupCount(long* count)
{
    *count = static_cast<long>(groups.size());
    return S_OK;
}

HRESULT List::GetGroupByIndex(long index, IAccGroup** group)
{
    if (index < 0 || index >= static_cast<long>(groups.size()))
        return E_INVALIDARG;
    *group = groups[static_cast<size_t>(index)].Get();
    (*group)->AddRef();
    return S_OK;
}

// Unlike buddy lookups the name must match exactly, case and spaces included; a miss sets null and
// returns S_FALSE rather than an error.
HRESULT List::GetGroupByName(BSTR name, IAccGroup** group)
{
    *group = nullptr;
    const std::wstring wanted = FromBstr(name);
    for (const ComPtr<Group>& g : groups) {
        if (g->name == wanted) {
            *group = g.Get();
            g->AddRef();
            return S_OK;
        }
    }
    return S_FALSE;
}

// Goes through Session::AddGroup, so an existing group of that name is handed back instead of a
// second one; the position is ignored and new groups go to the end.
HRESULT List::InsertGroup(BSTR name, long, IAccGroup** group)
{
    Group* made = session->AddGroup(FromBstr(name));
    if (group) {
        *group = made;
        made->AddRef();
    }
    return S_OK;
}

// Removal is neither carried out nor recorded.
HRESULT List::RemoveGroup(IAccGroup*)
{
    return S_OK;
}

// Records the group's name and requested position; a group not in this list leaves no record.
HRESULT List::MoveGroup(IAccGroup* group, long position)
{
    for (const ComPtr<Group>& g : groups) {
        if (g.Get() == group)
            groupMoves.emplace_back(g->name, position);
    }
    return S_OK;
}

// True if any group holds a buddy whose normalized name matches, e.g. "BOB DEMO" finds "Bob Demo".
HRESULT List::HoldsBuddy(BSTR screenName, VARIANT_BOOL* holds)
{
    *holds = VARIANT_FALSE;
    const std::wstring wanted = Normalized(FromBstr(screenName));
    for (const ComPtr<Group>& g : groups) {
        for (const ComPtr<User>& u : g->buddies) {
            if (u->normalized == wanted)
                *holds = VARIANT_TRUE;
        }
    }
    return S_OK;
}

// --- Prefs ---

HRESULT Prefs::GetValue(BSTR name, VARIANT* value)
{
    // Initialised first so a caller reading a missing preference sees VT_EMPTY along with
    // ACC_E_PREFERENCE_NOT_SET.
    VariantInit(value);
    auto found = values.find(FromBstr(name));
    if (found == values.end())
        return ACC_E_PREFERENCE_NOT_SET;
    value->vt = VT_BSTR;
    value->bstrVal = ToBstr(found->second);
    return S_OK;
}

HRESULT Prefs::SetValue(BSTR name, VARIANT value)
{
    // Only string values are stored; any other variant type is refused and leaves the map
    // unchanged.
    if (value.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    values[FromBstr(name)] = FromBstr(value.bstrVal);
    return S_OK;
}

HRESULT Prefs::Reset(BSTR name)
{
    // Erasing a name that was never set is allowed and still succeeds.
    values.erase(FromBstr(name));
    return S_OK;
}

// --- Session ---

Session::Session(const std::wstring& name) : identity(name)
{
    *list.ReleaseAndGetAddressOf() = new List();
    // The back-pointer lets List::InsertGroup create groups through this session.
    list->session = this;
    *prefs.ReleaseAndGetAddressOf() = new Prefs();
}

Session::~Session()
{
    // Users hold raw pointers to groups; clearing them lets a user still referenced elsewhere
    // after the session goes report no groups instead of pointing at groups that may already be
    // released.
    for (auto& entry : users)
        entry.second->groups.clear();
}

// An exact name match returns the existing group and leaves its offline flag as it was; a new
// group gets the session back-pointer and goes to the end of the list.
Group* Session::AddGroup(const std::wstring& name, bool offline)
{
    for (const ComPtr<Group>& g : list->groups) {
        if (g->name == name)
            return g.Get();
    }
    ComPtr<Group> group;
    *group.ReleaseAndGetAddressOf() = new Group(name, offline);
    group->session = this;
    list->groups.push_back(group);
    return group.Get();
}

User* Session::FindUser(const std::wstring& name)
{
    // The key is normalized, so "bob demo" finds a user added as "Bob Demo".
    auto found = users.find(Normalized(name));
    return found == users.end() ? nullptr : found->second.Get();
}

// One User per normalized name: a repeated call reuses it but overwrites its presence and user
// class with the new values. A null group leaves the user outside every group; otherwise
// Group::Add appends it, even when it is already there.
User* Session::AddBuddy(Group* group, const std::wstring& name, long presence, unsigned long flags)
{
    User* user = FindUser(name);
    if (!user) {
        ComPtr<User> made;
        *made.ReleaseAndGetAddressOf() = new User(name);
        users[Normalized(name)] = made;
        user = made.Get();
    }
    user->Set(AccUserProp::Presence, presence);
    user->Set(AccUserProp::UserClass, static_cast<long>(flags));
    if (group)
        group->Add(user);
    return user;
}

HRESULT Session::get_Identity(BSTR* name)
{
    *name = ToBstr(identity);
    return S_OK;
}

HRESULT Session::get_Prefs(IAccPreferences** out)
{
    *out = prefs.Get();
    prefs->AddRef();
    return S_OK;
}

HRESULT Session::get_BuddyList(IAccBuddyList** out)
{
    *out = list.Get();
    list->AddRef();
    return S_OK;
}

// Never fails for a name: an unknown one becomes an offline user in no group, stored so later
// lookups return the same object.
HRESULT Session::GetUser(BSTR name, IAccUser** user)
{
    User* found = FindUser(FromBstr(name));
    if (!found)
        found = AddBuddy(nullptr, FromBstr(name), AccPresence::Offline);
    *user = found;
    found->AddRef();
    return S_OK;
}

// Same exact-name match, and S_FALSE on a miss, as List::GetGroupByName.
HRESULT Session::GetGroup(BSTR name, IAccGroup** group)
{
    return list->GetGroupByName(name, group);
}

} // namespace fake
