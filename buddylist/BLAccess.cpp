/*
 * Wraps the AIM layer's COM getters so that each failure reaches the caller as one plain value: an
 * empty string, a null ComPtr, an empty vector or -1. Each function takes a null session or group
 * and returns that empty value without calling the layer.
 */
#include "buddylist/BLAccess.h"

namespace bl {

using namespace AIMCC;

std::wstring GroupName(IAccGroup* group)
{
    ScopedBstr name;
    if (!group || FAILED(group->get_Name(name.Receive())))
        return {};
    return name.Text();
}

std::wstring SessionIdentity(IAccSession* session)
{
    ScopedBstr name;
    if (!session || FAILED(session->get_Identity(name.Receive())))
        return {};
    return name.Text();
}

// The HRESULT is not checked here; callers test the returned pointer instead.
ComPtr<IAccBuddyList> BuddyListOf(IAccSession* session)
{
    ComPtr<IAccBuddyList> list;
    if (session)
        session->get_BuddyList(list.GetAddressOf());
    return list;
}

ComPtr<IAccGroup> GroupByName(IAccSession* session, const std::wstring& name)
{
    ComPtr<IAccGroup> group;
    ComPtr<IAccBuddyList> list = BuddyListOf(session);
    if (list) {
        ScopedBstr key(name);
        // Only S_OK counts, so a success code such as S_FALSE is also treated as not found.
        if (list->GetGroupByName(key.get(), group.GetAddressOf()) != S_OK)
            group.Reset();
    }
    if (!group) {
        // The layer's own offline group is listed but not found by name.
        for (const ComPtr<IAccGroup>& listed : GroupsOf(session)) {
            if (GroupName(listed.Get()) == name)
                return listed;
        }
    }
    return group;
}

ComPtr<IAccUser> UserByName(IAccSession* session, const std::wstring& screenName)
{
    ComPtr<IAccUser> user;
    if (session) {
        ScopedBstr key(screenName);
        if (FAILED(session->GetUser(key.get(), user.GetAddressOf())))
            user.Reset();
    }
    return user;
}

std::vector<ComPtr<IAccGroup>> GroupsOf(IAccSession* session)
{
    std::vector<ComPtr<IAccGroup>> groups;
    ComPtr<IAccBuddyList> list = BuddyListOf(session);
    long count = 0;
    if (!list || FAILED(list->get_GroupCount(&count)))
        return groups;
    for (long i = 0; i < count; ++i) {
        ComPtr<IAccGroup> group;
        // An index whose call fails or yields null is skipped, so the vector can hold fewer than
        // `count` groups.
        if (SUCCEEDED(list->GetGroupByIndex(i, group.GetAddressOf())) && group)
            groups.push_back(group);
    }
    return groups;
}

long BuddyIndex(IAccGroup* group, const std::wstring& screenName)
{
    long index = -1;
    if (!group)
        return -1;
    ScopedBstr key(screenName);
    if (FAILED(group->GetBuddyIndex(key.get(), &index)))
        return -1;
    return index;
}

} // namespace bl
