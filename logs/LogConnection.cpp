/*
 * Turns conversations and buddy changes from the AIMCC layer into the LoggedMessage and
 * BuddyChange records that a single CLogWriter, made on first use by LogWriter, writes out.
 * Messages go through DescribeMessage and then LogMessage; buddy changes go through
 * DescribeBuddyChange, which gathers every connection's sign-on and buddy-list state for the
 * multi-account rule, and then OnBuddyChanged. The log folder comes from SignedOnLogRoot, which
 * stays empty until a connection is online, and is read again when the folder preference changes.
 * RegisterBuddyEventLog adds or removes the one file-level observer behind both.
 */
#include "logs/LogConnection.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "aim/ConnectionObserver.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "base/ComTypes.h"

#include <oleauto.h>

namespace {

BuddyState StateOf(AIMCC::IAccUser* user)
{
    BuddyState state;
    // -1 is used when presence cannot be read, the same value BuddyState starts with.
    state.presence = LongOr(user, AIMCC::AccUserProp::Presence, -1);
    state.flags = LongOr(user, AIMCC::AccUserProp::UserClass, 0);
    state.idleSeconds = LongOr(user, AIMCC::AccUserProp::IdleTime, 0);
    return state;
}

// Whether the presence message object the property holds yields its text:
// the status text must be a non-empty string, the other object readable.
bool MessageReadable(AIMCC::IAccUser* user, long property)
{
    const Microsoft::WRL::ComPtr<AIMCC::IAccObject> object = ReadObject<AIMCC::IAccObject>(user, property);
    ScopedVariant text;
    return object && SUCCEEDED(ReadVariant(object.Get(), AIMCC::AccBartProp::Content, text))
        && (property != AIMCC::AccUserProp::StatusText
            || (text.value().vt == VT_BSTR && SysStringLen(text.value().bstrVal) > 0));
}

bool ListsBuddy(CAIMConnection* connection, const std::wstring& buddy)
{
    AIMCC::IAccSession* session = connection->Session();
    Microsoft::WRL::ComPtr<AIMCC::IAccBuddyList> list;
    // A missing session or buddy list, or a failed query, counts as the buddy not being listed.
    if (!session || FAILED(session->get_BuddyList(&list)) || !list)
        return false;
    ScopedBstr name(buddy);
    VARIANT_BOOL holds = VARIANT_FALSE;
    return name.get() && SUCCEEDED(list->HoldsBuddy(name.get(), &holds)) && holds == VARIANT_TRUE;
}

// The message's HTML; the layer converts from whatever type it arrived in.
std::wstring MessageHtml(AIMCC::IAccIm* message)
{
    // HTML is tried before XHTML and the first conversion that yields a string wins; the result is
    // an empty string when neither does.
    for (const wchar_t* type : {L"text/html", L"application/xhtml+xml"}) {
        ScopedBstr mime(type);
        ScopedBstr text;
        // A failed BSTR allocation counts as a failed conversion, so the loop moves on to the next
        // type.
        const HRESULT hr = mime.get() ? message->GetConvertedText(mime.get(), text.Receive()) : E_OUTOFMEMORY;
        if (SUCCEEDED(hr) && text.get())
            return text.Text();
    }
    return {};
}

SYSTEMTIME MessageTime(AIMCC::IAccIm* message)
{
    SYSTEMTIME time;
    // The message's own time is used when it has one, otherwise the local clock.
    if (ReadTime(message, AIMCC::AccImProp::Time, time, AccRead::Exact))
        return time;
    GetLocalTime(&time);
    return time;
}

}  // namespace

std::wstring SignedOnLogRoot()
{
    for (const auto& connection : Connections()) {
        // An online connection only decides whether any folder is returned; the folder itself is
        // read from the shared settings.
        if (connection && connection->State() == AIMCC::AccState::Online) {
            // Until the user chooses a folder the logs go to the data
            // folder, beside the settings they belong to.
            std::wstring root;
            if (!CPreferenceStore(Settings()).ReadValue(L"aimcc.folders.logs", root) || root.empty())
                root = DataFolder();
            return root;
        }
    }
    return {};
}

CLogWriter::CLogWriter() : CLogWriter(SignedOnLogRoot) {}

CLogWriter& LogWriter()
{
    // Built once, on the first call, and shared by every logging function here.
    static CLogWriter writer;
    return writer;
}

LoggedMessage DescribeMessage(const std::wstring& account, AIMCC::IAccImSession* conversation,
                              AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT flags,
                              const std::vector<std::wstring>& files)
{
    LoggedMessage logged;
    logged.accountName = account;
    // The display name starts out as the account name.
    logged.accountDisplayName = account;
    if (sender) {
        logged.senderName = ReadText(sender, AIMCC::AccUserProp::Name);
        logged.senderAlias = ReadText(sender, AIMCC::AccUserProp::Alias);
    }
    // The conversation counts as an IM conversation when its mode cannot be read.
    logged.kind = static_cast<int>(LongOr(conversation, AIMCC::AccImSessionProp::Mode, LogConversationKind::Im));
    logged.remoteName = ReadText(conversation, AIMCC::AccImSessionProp::RemoteName);
    logged.roomName = ReadText(conversation, AIMCC::AccImSessionProp::RoomName);
    logged.files = files;
    logged.flags = flags;
    // Without a message, the time is now and html stays empty for the caller to fill in, as
    // notices do.
    if (!message) {
        GetLocalTime(&logged.local);
        return logged;
    }
    logged.html = MessageHtml(message);
    logged.attachmentCount = LongOr(message, AIMCC::AccImProp::ItemCount, 0);
    logged.local = MessageTime(message);
    return logged;
}

bool LogConversationMessage(const std::wstring& account, AIMCC::IAccImSession* conversation,
                            AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT flags,
                            const std::vector<std::wstring>& files, LogSession& session, std::wstring* filesFolder)
{
    // A missing conversation or message writes nothing and returns false.
    if (!conversation || !message)
        return false;
    return LogWriter().LogMessage(DescribeMessage(account, conversation, message, sender, flags, files), session,
                                  filesFolder);
}

bool LogConversationNotice(const std::wstring& account, AIMCC::IAccImSession* conversation,
                           const std::wstring& html, LogSession& session)
{
    if (!conversation)
        return false;
    // A notice carries the System flag and no sender, and its HTML is set after it has been
    // described.
    LoggedMessage notice = DescribeMessage(account, conversation, nullptr, nullptr, MessageLogFlags::System, {});
    notice.html = html;
    return LogWriter().LogMessage(notice, session);
}

std::optional<LoggedMessage> DescribeFrozenRealTimeText(const std::wstring& account,
                                                        AIMCC::IAccImSession* conversation, AIMCC::IAccUser* buddy,
                                                        const std::wstring& html)
{
    if (!conversation || html.empty())
        return std::nullopt;
    Microsoft::WRL::ComPtr<AIMCC::IAccIm> message;
    const ScopedBstr text(html);
    const ScopedBstr mime(L"text/html");
    // The HTML is wrapped in a new message object so that DescribeMessage can read it like any
    // received message.
    if (FAILED(conversation->CreateIm(text.get(), mime.get(), message.GetAddressOf())) || !message)
        return std::nullopt;
    LoggedMessage logged = DescribeMessage(account, conversation, message.Get(), buddy, MessageLogFlags::Received, {});
    // The fragments were shown as they came; the text has no sending time of its own.
    GetLocalTime(&logged.local);
    return logged;
}

bool LogFrozenRealTimeText(const std::wstring& account, AIMCC::IAccImSession* conversation,
                           AIMCC::IAccUser* buddy, const std::wstring& html, LogSession& session)
{
    const std::optional<LoggedMessage> logged = DescribeFrozenRealTimeText(account, conversation, buddy, html);
    return logged && LogWriter().LogMessage(*logged, session);
}

void RereadLogRoot()
{
    LogWriter().ReadRootFolder();
}

bool DescribeBuddyChange(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now, long property,
                         BuddyChange& change)
{
    if (!connection || !now)
        return false;
    change = BuddyChange();
    change.account = connection->Identity();
    change.buddy = ReadText(now, AIMCC::AccUserProp::Name);
    change.property = property;
    change.before = StateOf(before);
    change.after = StateOf(now);
    change.isSelf = SameScreenName(change.account, change.buddy);
    // A blocked buddy counts as hidden unless bit 0x400 is set in its flags.
    change.hidden = LongOr(now, AIMCC::AccUserProp::Blocked, 0) != 0 && (change.after.flags & 0x400) == 0;
    if (property == AIMCC::AccUserProp::StatusText || property == BuddyProperty::PresenceMessage)
        change.messageReadable = MessageReadable(now, property);
    const auto& connections = Connections();
    bool found = false;
    // The listings follow the order of Connections(), which is the order IsRecordingAccount relies
    // on; a null connection counts as not signed on.
    for (size_t i = 0; i < connections.size(); ++i) {
        CAIMConnection* account = connections[i].Get();
        AccountListing listing;
        listing.signedOn = account && account->State() == AIMCC::AccState::Online;
        listing.listsBuddy = listing.signedOn && ListsBuddy(account, change.buddy);
        if (account == connection) {
            change.self = i;
            found = true;
        }
        change.accounts.push_back(listing);
    }
    if (!found)
        change.accounts = {AccountListing{true, true}};
    return true;
}

BuddyEvent LogBuddyChange(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                          long property)
{
    BuddyChange change;
    if (!DescribeBuddyChange(connection, before, now, property, change))
        return BuddyEvent::None;
    return LogWriter().OnBuddyChanged(change);
}

namespace {

// The log as one of the connections' observers: buddy events when the
// account logs any, and the log folder when its preference changes.
class CConnectionLog : public IConnectionObserver {
public:
    void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                        long property) override
    {
        // The Buddies setting of this account decides whether anything is logged, and it is off
        // unless it has been set.
        if (ReadAccountUInt(Settings(), L"Settings.LOGS", connection->Identity(), L"Buddies", 0) != 0)
            LogBuddyChange(connection, before, now, property);
    }
    void OnPreferenceChanged(CAIMConnection*, const std::wstring& name) override
    {
        // The preference name is compared ordinally and without regard to case.
        if (CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), L"aimcc.folders.logs", -1, TRUE)
            == CSTR_EQUAL)
            RereadLogRoot();
    }
};

// There is one observer for the whole process, so registering and unregistering always refer to
// the same object.
CConnectionLog g_connectionLog;

} // namespace

void RegisterBuddyEventLog(bool registered)
{
    if (registered)
        SubscribeToConnections(&g_connectionLog);
    else
        UnsubscribeFromConnections(&g_connectionLog);
}
