// The buddy list's way to the AIM layer's objects: its groups and users by
// name and index. Numbered properties and preferences are read through
// aim/AccValues; the list reads properties by AccRead::Exact, so that a value
// of another type than the one it draws from is the default.
#pragma once

#include "aim/AccValues.h"
#include "aimcc/include/AccCore.h"
#include "base/ComTypes.h"

#include <wrl/client.h>

#include <string>
#include <vector>

namespace bl {

using Microsoft::WRL::ComPtr;

std::wstring GroupName(AIMCC::IAccGroup* group);
std::wstring SessionIdentity(AIMCC::IAccSession* session);
ComPtr<AIMCC::IAccBuddyList> BuddyListOf(AIMCC::IAccSession* session);
ComPtr<AIMCC::IAccGroup> GroupByName(AIMCC::IAccSession* session, const std::wstring& name);
ComPtr<AIMCC::IAccUser> UserByName(AIMCC::IAccSession* session, const std::wstring& screenName);
// The groups of the buddy list in its order.
std::vector<ComPtr<AIMCC::IAccGroup>> GroupsOf(AIMCC::IAccSession* session);
// The index of the buddy in the group; -1 when it is not listed.
long BuddyIndex(AIMCC::IAccGroup* group, const std::wstring& screenName);

} // namespace bl
