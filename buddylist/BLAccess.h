// The buddy list's way to the AIM layer's objects: its groups, users and
// preferences by name and index. Numbered properties are read through
// aim/AccValues; the buddy list reads them by AccRead::Exact (a value of
// another type is the default), under the short names below.
#pragma once

#include "aim/AccValues.h"
#include "aimcc/include/AccCore.h"
#include "base/ComTypes.h"

#include <wrl/client.h>

#include <string>
#include <vector>

namespace bl {

using Microsoft::WRL::ComPtr;

// The COM value owners of base/ComTypes.h under the names the buddy list's
// panes use: Get() is value(), Out() is Receive().
class CVariant : public ScopedVariant {
public:
    VARIANT* Out() { return Receive(); }
    const VARIANT& Get() const { return value(); }
};

class CBstr : public ScopedBstr {
public:
    explicit CBstr(const std::wstring& text) : ScopedBstr(text) {}
    BSTR Get() const { return get(); }
};

inline HRESULT ReadProperty(AIMCC::IAccObject* object, long id, CVariant& value)
{
    return ReadVariant(object, id, value);
}
inline long ReadLong(AIMCC::IAccObject* object, long id, long def)
{
    return LongOr(object, id, def, AccRead::Exact);
}
inline bool ReadBool(AIMCC::IAccObject* object, long id, bool def)
{
    return FlagOr(object, id, def, AccRead::Exact);
}
inline std::wstring ReadText(AIMCC::IAccObject* object, long id)
{
    return ::ReadText(object, id, AccRead::Exact);
}
inline std::vector<std::wstring> ReadTextArray(AIMCC::IAccObject* object, long id)
{
    return ReadTextList(object, id);
}
using ::ReadObject;

std::wstring GroupName(AIMCC::IAccGroup* group);
std::wstring SessionIdentity(AIMCC::IAccSession* session);
ComPtr<AIMCC::IAccBuddyList> BuddyListOf(AIMCC::IAccSession* session);
ComPtr<AIMCC::IAccGroup> GroupByName(AIMCC::IAccSession* session, const std::wstring& name);
ComPtr<AIMCC::IAccUser> UserByName(AIMCC::IAccSession* session, const std::wstring& screenName);
// The groups of the buddy list in its order.
std::vector<ComPtr<AIMCC::IAccGroup>> GroupsOf(AIMCC::IAccSession* session);
// The index of the buddy in the group; -1 when it is not listed.
long BuddyIndex(AIMCC::IAccGroup* group, const std::wstring& screenName);

// A preference of the session read as a boolean ("-1"/"0" text, a bool or
// a number); `def` when unreadable.
bool ReadPreferenceBool(AIMCC::IAccSession* session, const wchar_t* name, bool def);
long ReadPreferenceLong(AIMCC::IAccSession* session, const wchar_t* name, long def);
HRESULT WritePreferenceBool(AIMCC::IAccSession* session, const wchar_t* name, bool value);

} // namespace bl
