/*
 * Keeps what the session knows of one user and serves it through the COM property calls. ApplyInfo
 * and SetOffline fold a server report into the fields and return the ids of the properties that
 * changed, for the session to raise as events. GetProperty derives values at read time, such as
 * idle and online seconds from the clock. Alias, note and blocked edits go through the session,
 * and a refused alias or note save leaves the old value. A detached object (null session, as
 * Snapshot makes) still answers reads, but cannot save or start requests.
 */
#include "aimcc/src/User.h"

#include "aimcc/src/BartItem.h"
#include "aimcc/src/BuddyList.h"
#include "aimcc/src/Session.h"

#include <shlwapi.h>

#include <algorithm>
#include <ctime>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

// Limits of the server's stored buddy attributes.
const long kAliasLimit = 64;
const long kNoteLimit = 128;

// Seconds since 1970 from the C clock, the same scale as the server's sign-on time, so their
// difference is the time online.
int64_t UnixNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

// The session may be null, as in Snapshot's copy; every use of session_ below is guarded.
CAccUser::CAccUser(CAccSession* session, std::wstring screenName) : session_(session), name_(std::move(screenName)) {}

HRESULT STDMETHODCALLTYPE CAccUser::QueryInterface(REFIID riid, void** object)
{
    // QISearch needs the table to end with a zeroed entry, which the trailing {} supplies.
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccUser, IAccUser), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccUser::get_GroupCount(long* count)
{
    // The groups are looked up in the session's list on each call rather than cached, so the count
    // follows list edits; with no session or no list it is 0.
    return CountOfList(count, [&] { return GroupsHoldingThis(); });
}

HRESULT STDMETHODCALLTYPE CAccUser::GetGroup(long index, IAccGroup** group)
{
    return ItemOfList(index, group, [&] { return GroupsHoldingThis(); });
}

std::vector<CAccGroup*> CAccUser::GroupsHoldingThis() const
{
    if (!session_ || !session_->BuddyList())
        return {};
    return session_->BuddyList()->GroupsHolding(this);
}

ComPtr<CAccUser> CAccUser::Snapshot() const
{
    ComPtr<CAccUser> copy;
    *copy.ReleaseAndGetAddressOf() = new CAccUser(nullptr, name_);
    copy->presence_ = presence_;
    copy->userClass_ = userClass_;
    copy->idleMinutes_ = idleMinutes_;
    copy->idleSince_ = idleSince_;
    copy->signOnTime_ = signOnTime_;
    copy->capabilities_ = capabilities_;
    copy->hasStatusText_ = hasStatusText_;
    copy->statusText_ = statusText_;
    copy->hasStatusLink_ = hasStatusLink_;
    copy->statusLink_ = statusLink_;
    // The BartRef map and capability list are copied by value; the profile and away-message
    // ComPtrs are shared with this object, not duplicated.
    copy->items_ = items_;
    copy->alias_ = alias_;
    copy->note_ = note_;
    copy->blocked_ = blocked_;
    copy->feedReadTime_ = feedReadTime_;
    copy->profile_ = profile_;
    copy->awayMessage_ = awayMessage_;
    return copy;
}

std::vector<long> CAccUser::ApplyInfo(const UserInfo& info)
{
    std::vector<long> changed;
    // An empty name in the report keeps the current one.
    if (!info.screenName.empty())
        name_ = info.screenName;
    // Away outranks idle. An idle time of 0 minutes still counts as idle because only an empty
    // optional means not idle: away=false with idleMinutes=0 gives Idle, while no idleMinutes
    // gives Available.
    long presence = info.away ? AccPresence::Away : info.idleMinutes ? AccPresence::Idle : AccPresence::Available;
    if (presence != presence_) {
        // An away message fetched earlier may no longer be the one set.
        if (presence_ == AccPresence::Away || presence == AccPresence::Away)
            awayMessage_.Reset();
        presence_ = presence;
        changed.push_back(AccUserProp::Presence);
    }
    if (info.userClass != userClass_) {
        userClass_ = info.userClass;
        changed.push_back(AccUserProp::UserClass);
    }
    if (info.signOnTime != signOnTime_) {
        signOnTime_ = info.signOnTime;
        changed.push_back(AccUserProp::OnlineTime);
    }
    // idleSince_ restarts only when the minute count differs, so a report repeating 5 minutes
    // keeps the clock running from the earlier report instead of resetting it.
    if (info.idleMinutes != idleMinutes_) {
        idleMinutes_ = info.idleMinutes;
        idleSince_ = GetTickCount64();
        changed.push_back(AccUserProp::IdleTime);
    }
    if (info.capabilities != capabilities_) {
        capabilities_ = info.capabilities;
        changed.push_back(AccUserProp::Capabilities);
    }
    if (info.hasStatusText != hasStatusText_ || info.statusText != statusText_) {
        hasStatusText_ = info.hasStatusText;
        statusText_ = info.statusText;
        changed.push_back(AccUserProp::StatusText);
    }
    if (info.hasStatusLink != hasStatusLink_ || info.statusLink != statusLink_) {
        hasStatusLink_ = info.hasStatusLink;
        statusLink_ = info.statusLink;
        changed.push_back(AccUserProp::StatusLink);
    }
    // Collapses the report to one item per type, so duplicates cannot produce two change ids.
    std::map<long, BartRef> items;
    for (const BartRef& item : info.items)
        items.emplace(item.type, item);   // the first of a type counts
    // A new type, or one whose hash differs, yields the id AccBartPropertyBase + type; a change in
    // flags alone yields no id, though the new flags are still stored below.
    for (const auto& [type, item] : items) {
        auto old = items_.find(type);
        if (old == items_.end() || old->second.hash != item.hash)
            changed.push_back(AccBartPropertyBase + type);
    }
    // Types present before but missing from the report are reported too, as removals.
    for (const auto& [type, item] : items_)
        if (!items.count(type))
            changed.push_back(AccBartPropertyBase + type);
    // The whole map is replaced, so removed types disappear and changed flags are kept.
    items_ = std::move(items);
    return changed;
}

std::vector<long> CAccUser::SetOffline()
{
    std::vector<long> changed;
    // Only presence, idle, status text and link, and items produce ids here; sign-on time, class
    // and capabilities are cleared silently. Alias, note, blocked flag and profile survive going
    // offline.
    if (presence_ != AccPresence::Offline) {
        presence_ = AccPresence::Offline;
        changed.push_back(AccUserProp::Presence);
    }
    if (idleMinutes_) {
        idleMinutes_.reset();
        changed.push_back(AccUserProp::IdleTime);
    }
    if (hasStatusText_) {
        hasStatusText_ = false;
        statusText_.clear();
        changed.push_back(AccUserProp::StatusText);
    }
    if (hasStatusLink_) {
        hasStatusLink_ = false;
        statusLink_.clear();
        changed.push_back(AccUserProp::StatusLink);
    }
    for (const auto& item : items_)
        changed.push_back(AccBartPropertyBase + item.first);
    items_.clear();
    signOnTime_ = 0;
    userClass_ = 0;
    capabilities_.clear();
    awayMessage_.Reset();
    return changed;
}

bool CAccUser::SetItem(long type, const std::optional<BartRef>& item)
{
    auto old = items_.find(type);
    if (!item) {
        if (old == items_.end())
            return false;
        items_.erase(old);
        return true;
    }
    // Compares type, flags and hash, so unlike ApplyInfo a change in flags alone counts as a
    // change.
    if (old != items_.end() && old->second == *item)
        return false;
    items_[type] = *item;
    return true;
}

void CAccUser::SetBuddyDetails(const std::wstring& alias, const std::wstring& note)
{
    // Overwrites both values, empty ones included.
    alias_ = alias;
    note_ = note;
}

void CAccUser::MergeBuddyDetails(const std::wstring& alias, const std::wstring& note)
{
    // For example, alias "Bob" with an empty note changes the alias and keeps the old note.
    if (!alias.empty())
        alias_ = alias;
    if (!note.empty())
        note_ = note;
}

void CAccUser::SetText(long property, ComPtr<IAccIm> text)
{
    // Any other property id is ignored. Once a text is stored, GetProperty returns it instead of
    // ACC_E_PENDING.
    if (property == AccUserProp::Profile)
        profile_ = std::move(text);
    else if (property == AccUserProp::AwayMessage)
        awayMessage_ = std::move(text);
}

HRESULT CAccUser::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccUserProp::Session:
        // A detached copy returns S_OK without writing to value.
        return session_ ? CVariant::Object(session_->Dispatch()).CopyTo(value) : S_OK;
    case AccUserProp::Name:
        return CVariant::Text(name_).CopyTo(value);
    case AccUserProp::Alias:
        return CVariant::Text(alias_).CopyTo(value);
    case AccUserProp::Presence:
        return CVariant::Int(presence_).CopyTo(value);
    case AccUserProp::UserClass:
        return CVariant::Int(static_cast<long>(userClass_)).CopyTo(value);
    case AccUserProp::Blocked:
        return CVariant::Bool(blocked_).CopyTo(value);
    case AccUserProp::OnlineTime: {
        // Counts only while online with a known sign-on time: a sign-on time of 1000 read at 1600
        // gives 600. A clock behind the server clamps to 0.
        int64_t seconds = signOnTime_ > 0 && Online() ? UnixNow() - signOnTime_ : 0;
        return CVariant::Int(static_cast<long>(seconds > 0 ? seconds : 0)).CopyTo(value);
    }
    case AccUserProp::IdleTime: {
        // The server reports whole minutes when the idle time starts or
        // changes; in between it grows with the clock. Someone idle for
        // less than a second still reads as idle: 0 is "not idle".
        long seconds = 0;
        if (idleMinutes_)
            seconds = std::max(1L, *idleMinutes_ * 60 + static_cast<long>((GetTickCount64() - idleSince_) / 1000));
        return CVariant::Int(seconds).CopyTo(value);
    }
    case AccUserProp::Note:
        return CVariant::Text(note_).CopyTo(value);
    case AccUserProp::OnBuddyList:
        return CVariant::Bool(session_ && session_->BuddyList() && session_->BuddyList()->Holds(name_)).CopyTo(value);
    case AccUserProp::Feed:
        return CVariant::Int(0).CopyTo(value);
    case AccUserProp::FeedReadTime:
        return feedReadTime_.CopyTo(value);
    case AccUserProp::Profile:
        // Pending until a fetch through StartRequest has stored the text with SetText.
        if (!profile_)
            return ACC_E_PENDING;
        return CVariant::Object(profile_.Get()).CopyTo(value);
    case AccUserProp::AwayMessage:
        // When not away, there is no away message: S_OK with value unwritten.
        if (presence_ != AccPresence::Away)
            return S_OK;
        if (!awayMessage_)
            return ACC_E_PENDING;
        return CVariant::Object(awayMessage_.Get()).CopyTo(value);
    case AccUserProp::Capabilities:
        return CVariant::TextArray(capabilities_).CopyTo(value);
    case AccUserProp::SecurityInfo:
        return ACC_E_PENDING;
    case AccUserProp::StatusText:
    case AccUserProp::StatusLink: {
        const bool isText = id == AccUserProp::StatusText;
        if (!(isText ? hasStatusText_ : hasStatusLink_))
            return S_OK;
        // The status text and link property ids are AccBartPropertyBase plus their item type, the
        // same mapping the stored items use.
        return CVariant::Object(
                   CAccBartItem::Inline(session_, id - AccBartPropertyBase, isText ? statusText_ : statusLink_).Get())
            .CopyTo(value);
    }
    case AccUserProp::BuddyIcon:
    case AccUserProp::ArriveSound:
    case AccUserProp::DepartSound:
    case AccUserProp::Wallpaper:
    case AccUserProp::ImSound:
    case AccUserProp::FlashWallpaper:
    case AccUserProp::ImmersiveWallpaper:
    case AccUserProp::SmileySet: {
        // Looks up by the same offset ApplyInfo used for change ids. A missing item gives S_OK
        // with value unwritten.
        auto item = items_.find(id - AccBartPropertyBase);
        if (item == items_.end())
            return S_OK;
        return CVariant::Object(CAccBartItem::Data(session_, item->second, name_).Get()).CopyTo(value);
    }
    case AccUserProp::AliasLimit:
        return CVariant::Int(kAliasLimit).CopyTo(value);
    case AccUserProp::NoteLimit:
        return CVariant::Int(kNoteLimit).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CAccUser::PutProperty(long id, const VARIANT& value)
{
    switch (id) {
    case AccUserProp::Alias:
    case AccUserProp::Note: {
        std::wstring text;
        if (!VariantToText(value, text))
            return DISP_E_TYPEMISMATCH;
        long limit = id == AccUserProp::Alias ? kAliasLimit : kNoteLimit;
        // The limit counts UTF-16 code units: a 65-unit alias gets E_INVALIDARG.
        if (static_cast<long>(text.size()) > limit)
            return E_INVALIDARG;
        std::wstring& field = id == AccUserProp::Alias ? alias_ : note_;
        if (field == text)
            return S_FALSE;
        std::wstring previous = field;
        // The new value is set before the session is asked to save, and restored if the save
        // fails. A detached object keeps it without saving.
        field = text;
        // A buddy's alias and note live in the server's list.
        HRESULT hr = session_ ? session_->SaveBuddyDetails(this) : S_OK;
        if (FAILED(hr)) {
            field = previous;
            return hr;
        }
        return S_OK;
    }
    case AccUserProp::Blocked: {
        bool flag = false;
        if (!VariantToBool(value, flag))
            return DISP_E_TYPEMISMATCH;
        if (!session_)
            return E_UNEXPECTED;
        // blocked_ is not written here; SetBlocked's result is returned, and the flag changes only
        // through SetBlockedFlag.
        if (flag == blocked_)
            return S_FALSE;
        // The flag follows from the privacy settings, which this edits.
        return session_->SetBlocked(this, flag);
    }
    case AccUserProp::FeedReadTime: {
        CVariant date;
        // Any value that coerces to VT_DATE is accepted; it is kept on this object only and not
        // sent through the session.
        if (FAILED(VariantChangeType(date.Out(), const_cast<VARIANT*>(&value), 0, VT_DATE)))
            return DISP_E_TYPEMISMATCH;
        feedReadTime_ = date;
        return S_OK;
    }
    default:
        return CAccObject::PutProperty(id, value);
    }
}

HRESULT CAccUser::StartRequest(long id, long* requestId)
{
    if (!session_)
        return E_UNEXPECTED;
    switch (id) {
    case AccUserProp::Profile:
    case AccUserProp::AwayMessage:
        // These texts come from the server; the session answers later with the request id it hands
        // out.
        return session_->RequestUserText(this, id, requestId);
    case AccUserProp::SecurityInfo:
    case AccUserProp::StatusText:
    case AccUserProp::StatusLink:
    case AccUserProp::BuddyIcon:
    case AccUserProp::ArriveSound:
    case AccUserProp::DepartSound:
    case AccUserProp::Wallpaper:
    case AccUserProp::ImSound:
    case AccUserProp::FlashWallpaper:
    case AccUserProp::ImmersiveWallpaper:
    case AccUserProp::SmileySet: {
        // Expression items come with presence, so the item itself is there
        // at once (its bytes are the item's own request); security
        // information is not offered, which the answer's result says.
        long request = session_->NextRequestId();
        HRESULT result = id == AccUserProp::SecurityInfo ? E_NOTIMPL : S_OK;
        CVariant answer;
        if (SUCCEEDED(result))
            GetProperty(id, answer.Out());
        // The event is raised before *requestId is written, so a listener sees the id before the
        // caller does. An absent item gives an empty answer with S_OK.
        session_->Raise(AccEvent::UserRequestDone, {CVariant::Object(session_->Dispatch()), CVariant::Object(this),
                                                    CVariant::Int(id), CVariant::Int(request), CVariant::Int(result),
                                                    answer});
        *requestId = request;
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

} // namespace AIMCC
