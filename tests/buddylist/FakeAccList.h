// A buddy list of plain in-process objects with the AIM layer's interfaces,
// just enough for the pane: an account, its groups and buddies, their
// numbered properties, and a record of what the pane asked the list to do.
#pragma once

#include "aimcc/include/AccCore.h"
#include "tests/common/FakeAccObject.h"

#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

namespace fake {

using Microsoft::WRL::ComPtr;

// A layer object of the list: numbered properties a test sets or the pane
// writes, and the requests the pane sent for values still on the network. A property never set reads as an empty value.
template <typename Interface>
class Object : public CFakeAccObject<Interface> {
public:
    // Stores the value through Set, so a later read of the same id returns it; always succeeds.
    HRESULT STDMETHODCALLTYPE put_Property(long id, VARIANT value) override
    {
        this->Set(id, value);
        return S_OK;
    }
    // Nothing is fetched. The id is appended to requests, and the request number is its 1-based
    // place there, so the third call gets 3. A null request pointer still records the id.
    HRESULT STDMETHODCALLTYPE RequestProperty(long id, long* request) override
    {
        requests.push_back(id);
        if (request)
            *request = static_cast<long>(requests.size());
        return S_OK;
    }

    // Requested ids in call order, repeats included.
    std::vector<long> requests;

protected:
    // Hook for ids with nothing stored; this default leaves the value as it is and reports
    // success, and Group overrides it to compute values.
    HRESULT Unlisted(long, VARIANT*) override { return S_OK; }
};

class Group;

// Holds one status text or link under its Content property; it has no children, so GetChild fails
// for every index and Load does nothing.
class Item : public Object<AIMCC::IAccBartItem> {
public:
    HRESULT STDMETHODCALLTYPE Load() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ChildCount(long* count) override { *count = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetChild(long, AIMCC::IAccBartItem**) override { return E_INVALIDARG; }
};

// One object per normalized screen name in a Session, shared by every group that holds it.
class User : public Object<AIMCC::IAccUser> {
public:
    explicit User(const std::wstring& name);
    HRESULT STDMETHODCALLTYPE get_GroupCount(long* count) override;
    HRESULT STDMETHODCALLTYPE GetGroup(long index, AIMCC::IAccGroup** group) override;

    // A status message (and link) as the layer gives them: items whose
    // property 6 is the text.
    void SetStatusMessage(const std::wstring& text, const std::wstring& link = L"");
    // The spelling first given to the constructor; lookups use normalized instead.
    std::wstring name;
    std::wstring normalized; // the name as lookups compare it (Normalized)
    // Raw back-pointers filled by Group::Add: groups own their users, not the other way round, so
    // the two never keep each other alive.
    std::vector<Group*> groups;
};

// One MoveBuddy call as it arrived; target is held without a reference.
struct MoveCall {
    std::wstring buddy;
    AIMCC::IAccGroup* target;
    long position;
};

// A group of the list: its buddies are real objects, while AddBuddy, RemoveBuddy and MoveBuddy
// calls are also logged for tests to read.
class Group : public Object<AIMCC::IAccGroup> {
public:
    Group(const std::wstring& name, bool offline);
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_BuddyCount(long* count) override;
    HRESULT STDMETHODCALLTYPE GetBuddyByIndex(long index, AIMCC::IAccUser** user) override;
    HRESULT STDMETHODCALLTYPE GetBuddyIndex(BSTR screenName, long* index) override;
    HRESULT STDMETHODCALLTYPE AddBuddy(BSTR screenName, long position, AIMCC::IAccUser** user) override;
    HRESULT STDMETHODCALLTYPE RemoveBuddy(BSTR screenName) override;
    HRESULT STDMETHODCALLTYPE MoveBuddy(BSTR screenName, AIMCC::IAccGroup* target, long position) override;

    void Add(User* user);
    void Remove(User* user);

    // Kept apart from the property table; get_Name, put_Name and Unlisted read and write it.
    std::wstring name;
    // This order gives the indexes of GetBuddyByIndex and GetBuddyIndex.
    std::vector<ComPtr<User>> buddies;
    // MoveBuddy calls in order; buddies does not change.
    std::vector<MoveCall> moves;
    std::vector<std::wstring> added;   // AddBuddy calls
    std::vector<std::wstring> removed; // RemoveBuddy calls
    // Set by Session::AddGroup; while it is null, AddBuddy only records its calls.
    class Session* session = nullptr;

protected:
    HRESULT Unlisted(long id, VARIANT* value) override;
};

// The account's list of groups: InsertGroup adds to groups, while MoveGroup is only logged and
// RemoveGroup does nothing.
class List : public Object<AIMCC::IAccBuddyList> {
public:
    HRESULT STDMETHODCALLTYPE get_GroupCount(long* count) override;
    HRESULT STDMETHODCALLTYPE GetGroupByIndex(long index, AIMCC::IAccGroup** group) override;
    HRESULT STDMETHODCALLTYPE GetGroupByName(BSTR name, AIMCC::IAccGroup** group) override;
    HRESULT STDMETHODCALLTYPE InsertGroup(BSTR name, long position, AIMCC::IAccGroup** group) override;
    HRESULT STDMETHODCALLTYPE RemoveGroup(AIMCC::IAccGroup* group) override;
    HRESULT STDMETHODCALLTYPE MoveGroup(AIMCC::IAccGroup* group, long position) override;
    HRESULT STDMETHODCALLTYPE HoldsBuddy(BSTR screenName, VARIANT_BOOL* holds) override;

    // Order in which AddGroup first made them, which is the index order of GetGroupByIndex.
    std::vector<ComPtr<Group>> groups;
    // One pair of group name and position per MoveGroup call.
    std::vector<std::pair<std::wstring, long>> groupMoves;
    // Set by the Session constructor; InsertGroup calls through it, so a List made on its own
    // cannot insert.
    class Session* session = nullptr;
};

// Preferences as a map of strings; names never set read as not set.
class Prefs : public Object<AIMCC::IAccPreferences> {
public:
    HRESULT STDMETHODCALLTYPE GetValue(BSTR name, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(BSTR name, VARIANT value) override;
    // There are no defaults, so every name reports not set.
    HRESULT STDMETHODCALLTYPE GetDefaultValue(BSTR, VARIANT*) override { return AIMCC::ACC_E_PREFERENCE_NOT_SET; }
    HRESULT STDMETHODCALLTYPE Reset(BSTR name) override;
    // Names as given, compared exactly.
    std::map<std::wstring, std::wstring> values;
};

// The account: owns the list, the preferences and every user, and answers the session calls the
// pane makes; the rest return E_NOTIMPL.
class Session : public Object<AIMCC::IAccSession> {
public:
    explicit Session(const std::wstring& identity);
    // Clears every user's group pointers before the members are released.
    ~Session() override;

    // The account's group, made when missing; `offline` marks the layer's
    // group of offline buddies.
    Group* AddGroup(const std::wstring& name, bool offline = false);
    // A buddy in a group, with its presence and user-class flags.
    User* AddBuddy(Group* group, const std::wstring& name, long presence, unsigned long flags = 0);
    // Looks up by normalized name and returns null when absent; it never creates a user.
    User* FindUser(const std::wstring& name);

    HRESULT STDMETHODCALLTYPE get_Identity(BSTR* name) override;
    // The identity is fixed at construction, so renaming fails.
    HRESULT STDMETHODCALLTYPE put_Identity(BSTR) override { return E_UNEXPECTED; }
    // Reports online at all times, including after SignOff.
    HRESULT STDMETHODCALLTYPE get_State(long* state) override { *state = AIMCC::AccState::Online; return S_OK; }
    HRESULT STDMETHODCALLTYPE SignOn(BSTR) override { return E_NOTIMPL; }
    // SignOff has no effect; the state stays online.
    HRESULT STDMETHODCALLTYPE SignOff() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_PrefsHook(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_PrefsHook(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ClientInfo(AIMCC::IAccClientInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Prefs(AIMCC::IAccPreferences** prefs) override;
    HRESULT STDMETHODCALLTYPE get_Security(AIMCC::IAccSecurity**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BuddyList(AIMCC::IAccBuddyList** list) override;
    HRESULT STDMETHODCALLTYPE GetUser(BSTR name, AIMCC::IAccUser** user) override;
    HRESULT STDMETHODCALLTYPE GetGroup(BSTR name, AIMCC::IAccGroup** group) override;
    HRESULT STDMETHODCALLTYPE CreateImSession(BSTR, long, AIMCC::IAccImSession**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateChatRoom(BSTR, long, long, AIMCC::IAccImSession**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR, BSTR, AIMCC::IAccIm**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFileStream(BSTR, AIMCC::IAccStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendFile(BSTR, BSTR, AIMCC::IAccFileXfer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestFileShare(BSTR, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenServerUrl(BSTR, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBartItem(long, BSTR, AIMCC::IAccBartItem**) override { return E_NOTIMPL; }
    // Every capability reads as unsupported.
    HRESULT STDMETHODCALLTYPE HasCapability(BSTR, VARIANT_BOOL* supported) override
    {
        *supported = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPlugins(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMenuItems(long, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InvokeMenuItem(long, long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MenuItemsDone(long) override { return E_NOTIMPL; }
    // Any action is accepted without doing anything.
    HRESULT STDMETHODCALLTYPE InvokeIdentityAction(long) override { return S_OK; }

    // Returned by get_Identity as given, not normalized.
    std::wstring identity;
    // Made in the constructor and never replaced, so get_BuddyList and get_Prefs hand out the same
    // objects each time.
    ComPtr<List> list;
    ComPtr<Prefs> prefs;
    // A user stays here after leaving every group, so FindUser still finds it.
    std::map<std::wstring, ComPtr<User>> users; // by compact lower-case name
};

// Screen names compare without case and spaces.
std::wstring Normalized(const std::wstring& name);

} // namespace fake
