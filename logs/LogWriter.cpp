/*
 * Writes the logs under a root folder that it asks its RootSource for lazily and then caches. Each
 * message or buddy event rereads the account's settings from the ini file, and the buddy's own
 * mask, to decide whether to log. Nothing is written until HaveRoot has found a root. The Common
 * style sheets and picture are ensured once per root before the first write. A message goes to a
 * day folder: the first message of a day writes the header as session 1, and later sessions take
 * their number from the header. Buddy events go to the buddy's IM folder, with a header of their
 * own and an Events.xml file.
 */
#include "logs/LogWriter.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/StringConv.h"
#include "logs/LogFile.h"

#include <cwchar>

namespace {

// The account's own sections are derived from these groups by AccountSection.
const wchar_t kLogsGroup[] = L"Settings.LOGS";
const wchar_t kBuddyMaskGroup[] = L"Settings.LOGS.PB";

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    // Trailing separators are removed so paths built by adding "\\Logs" never get a doubled
    // separator; a root made only of separators becomes empty and counts as no root.
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Fills a template with escaped values and gives the UTF-8 bytes of the
// file; empty when the template is missing.
std::string FillLogTemplate(const wchar_t* name, const wchar_t* type, std::initializer_list<std::wstring> inserts)
{
    // Values are inserted as given; callers escape them, except the message body, which is already
    // an XML fragment.
    const std::wstring pattern = LoadLogTemplate(name, type);
    if (pattern.empty())
        return {};
    return WideToUtf8(FillInserts(pattern, inserts));
}

// Only the string "0" means left to right; any other value, an empty one included, gives "rtol".
std::wstring TextDirection() { return LoadLangString(IDS_READING_DIRECTION) == L"0" ? L"ltor" : L"rtol"; }

std::wstring EscapedLangString(UINT id) { return XmlEscape(LoadLangString(id)); }

bool WriteCommonTemplate(const std::wstring& path, const wchar_t* name, std::initializer_list<UINT> labels)
{
    // An existing style sheet is never written again, even when the language has changed.
    if (PathExists(path))
        return true;
    std::vector<std::wstring> values;
    for (UINT id : labels)
        values.push_back(EscapedLangString(id));
    // Three labels are expected; fewer would make at() throw. The reading direction is always the
    // fourth insert.
    const std::string bytes =
        FillLogTemplate(name, L"XSL", {values.at(0), values.at(1), values.at(2), TextDirection()});
    return !bytes.empty() && WriteNewFile(path, bytes);
}

bool CopyMediaResource(const std::wstring& path, const wchar_t* name, const wchar_t* type)
{
    if (PathExists(path))
        return true;
    HMODULE module = MediaModule();
    HRSRC resource = module ? FindResourceW(module, name, type) : nullptr;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!data || size == 0)
        return false;
    // The resource bytes are written unchanged.
    return WriteNewFile(path, std::string_view(static_cast<const char*>(data), size));
}

}  // namespace

UINT LogSettings::GlobalMask() const
{
    // Only the event bits of the account's Buddies value count. The conversation bit comes from
    // LogIMs alone, not from Buddies.
    return (buddies & kAllBuddyEventsMask) | (logIms ? BuddyEventBit(BuddyEvent::LogConversations) : 0);
}

LogSettings LogSettings::Read(const CIni& ini, const std::wstring& account)
{
    LogSettings settings;
    // Only the value 1 turns a setting on; 2 or any other value leaves it off.
    settings.logIms = ReadAccountUInt(ini, kLogsGroup, account, L"LogIMs", 0) == 1;
    settings.logSentFiles = ReadAccountUInt(ini, kLogsGroup, account, L"LogSentDIMFiles", 0) == 1;
    settings.logReceivedFiles = ReadAccountUInt(ini, kLogsGroup, account, L"LogRecvDIMFiles", 0) == 1;
    settings.logChatRooms = ReadAccountUInt(ini, kLogsGroup, account, L"LogChatRooms", 0) == 1;
    settings.buddies = ReadAccountUInt(ini, kLogsGroup, account, L"Buddies", 0);
    return settings;
}

UINT BuddyLogMask(const CIni& ini, const LogSettings& settings, const std::wstring& account,
                  const std::wstring& buddy)
{
    const std::wstring section = AccountSection(kBuddyMaskGroup, account);
    const std::wstring key = WithoutSpaces(buddy);
    // A name made only of spaces has no key, so the account's global mask applies.
    if (key.empty())
        return settings.GlobalMask();
    // Like every account setting, a buddy's mask falls back to the plain
    // section when the account's own has none.
    std::wstring value = ini.GetString(section.c_str(), key.c_str(), L"");
    if (value.empty())
        value = ini.GetString(kBuddyMaskGroup, key.c_str(), L"");
    // Accepts 1 to 10 digits only, so "-1" or "12a" fall back to the global mask. "0" is a valid
    // mask that turns off everything for the buddy.
    if (value.empty() || value.size() > 10 || value.find_first_not_of(L"0123456789") != std::wstring::npos)
        return settings.GlobalMask();
    const unsigned long long mask = std::wcstoull(value.c_str(), nullptr, 10);
    // Ten digits can exceed 32 bits; "4294967296" falls back to the global mask.
    return mask > 0xFFFFFFFFull ? settings.GlobalMask() : static_cast<UINT>(mask);
}

bool WriteBuddyLogMask(const CIni& ini, const std::wstring& account, const std::wstring& buddy,
                       std::optional<UINT> mask)
{
    const std::wstring section = AccountSection(kBuddyMaskGroup, account);
    const std::wstring key = WithoutSpaces(buddy);
    if (key.empty())
        return false;
    // Deleting the key lets the buddy fall back to the plain section and then to the global mask.
    // Writes go only to the account's own section.
    if (!mask)
        return ini.DeleteKey(section.c_str(), key.c_str());
    return ini.WriteUInt(section.c_str(), key.c_str(), *mask);
}

std::wstring LoadLogTemplate(const wchar_t* name, const wchar_t* type)
{
    HMODULE module = MediaModule();
    HRSRC resource = module ? FindResourceW(module, name, type) : nullptr;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!data || size == 0)
        return {};
    // Templates may be kept as UTF-16 (with its byte order mark) or UTF-8.
    if (size >= 2 && static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(data + 2), (size - 2) / sizeof(wchar_t));
    std::string_view text(data, size);
    // A UTF-8 byte order mark is stripped. Text without any mark is read as UTF-8.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.remove_prefix(3);
    return Utf8ToWide(text);
}

// The root is not read here; HaveRoot reads it on first use.
CLogWriter::CLogWriter(RootSource source) : source_(std::move(source)) {}

void CLogWriter::ReadRootFolder()
{
    // An empty answer, or no source, leaves root_ unset, so the next HaveRoot asks again.
    root_.reset();
    std::wstring root = source_ ? WithoutTrailingBackslash(source_()) : std::wstring();
    if (!root.empty())
        root_ = std::move(root);
}

std::wstring CLogWriter::Root()
{
    return HaveRoot() ? *root_ : std::wstring();
}

bool CLogWriter::HaveRoot()
{
    // Once found, the root is kept until ReadRootFolder is called again.
    if (!root_)
        ReadRootFolder();
    return root_.has_value();
}

namespace {

bool IsEnabledBy(const LogSettings& settings, BuddyEvent event, const std::wstring& account,
                 const std::wstring& buddy)
{
    const UINT mask = BuddyLogMask(Settings(), settings, account, buddy);
    // Conversations need both the account's LogIMs and the buddy's conversation bit, so a buddy
    // mask with that bit still logs nothing while LogIMs is off.
    if (event == BuddyEvent::LogConversations)
        return settings.logIms && (mask & BuddyEventBit(event)) != 0;
    return IsBuddyEventEnabled(mask, event);
}

bool ConversationLoggedBy(const LogSettings& settings, int kind, const std::wstring& account,
                          const std::wstring& party)
{
    // Chats go by the account's LogChatRooms only; the party and the buddy masks play no part.
    if (kind == LogConversationKind::Chat)
        return settings.logChatRooms;
    return IsEnabledBy(settings, BuddyEvent::LogConversations, account, party);
}

}  // namespace

bool CLogWriter::IsEnabled(BuddyEvent event, const std::wstring& account, const std::wstring& buddy) const
{
    // The settings are read anew on every call, so a change in the ini file applies to the next
    // event.
    return IsEnabledBy(LogSettings::Read(Settings(), account), event, account, buddy);
}

bool CLogWriter::ShouldLogConversation(int kind, const std::wstring& account, const std::wstring& party) const
{
    return ConversationLoggedBy(LogSettings::Read(Settings(), account), kind, account, party);
}

std::wstring CLogWriter::DayFolder(int kind, const std::wstring& account, const std::wstring& party,
                                   const std::wstring& room, const SYSTEMTIME& local)
{
    if (!HaveRoot())
        return {};
    const std::wstring user = SafePathComponent(WithoutSpaces(account));
    const std::wstring day = DayFolderName(local);
    // Without its date the day's header would land in the buddy's folder,
    // where the event log's header lives.
    if (day.empty())
        return {};
    // Chats go under "Logs\<account>\Chat\<room>\<day>\" and other conversations under
    // "Logs\<account>\IM\<party>\<day>\". Spaces are removed from the account and the party but
    // not from the room.
    if (kind == LogConversationKind::Chat)
        return *root_ + L"\\Logs\\" + user + L"\\Chat\\" + SafePathComponent(room) + L"\\" + day + L"\\";
    return *root_ + L"\\Logs\\" + user + L"\\IM\\" + SafePathComponent(WithoutSpaces(party)) + L"\\" + day + L"\\";
}

std::wstring CLogWriter::BuddyFolder(const std::wstring& account, const std::wstring& buddy)
{
    if (!HaveRoot())
        return {};
    // The event log lives in the party's IM folder itself, the parent of that buddy's day folders.
    return *root_ + L"\\Logs\\" + SafePathComponent(WithoutSpaces(account)) + L"\\IM\\"
        + SafePathComponent(WithoutSpaces(buddy)) + L"\\";
}

bool CLogWriter::WriteDayHeader(const std::wstring& folder, const LoggedMessage& message, const std::wstring& party)
{
    const std::string header = FillLogTemplate(
        L"Log.xml", L"XML",
        {XmlEscape(message.accountName), XmlEscape(party), XmlEscape(ShortDateText(message.local))});
    return !header.empty() && ReplaceFileContents(folder + L"Log.xml", header);
}

bool CLogWriter::LogMessage(const LoggedMessage& message, LogSession& session, std::wstring* filesFolder)
{
    if (!HaveRoot())
        return false;
    const bool fromSender = !message.senderName.empty();
    // The folder is named after the other party; a sent message's sender is
    // the account itself.
    const bool received = (message.flags & MessageLogFlags::Received) != 0;
    // For a received message the folder takes the sender's name when there is one; otherwise it
    // takes the conversation's remote name.
    const std::wstring party = received && fromSender ? message.senderName : message.remoteName;
    const LogSettings settings = LogSettings::Read(Settings(), message.accountName);
    if (!ConversationLoggedBy(settings, message.kind, message.accountName, party))
        return false;
    // The common files come before the first day folder under a root.
    EnsureCommonFilesOnce();
    const std::wstring folder = DayFolder(message.kind, message.accountName, party, message.roomName, message.local);
    if (folder.empty())
        return false;
    if (!PathExists(folder + L"Log.xml")) {
        CreateFolderPath(folder);
        if (!WriteDayHeader(folder, message, party))
            return false;
        // A new day starts at session 1, whatever session the caller held before.
        session = {1, folder};
    } else if (session.id == 0 || session.dayFolder != folder) {
        // A new number is taken when the caller has no session yet, or when its session belongs to
        // another folder, as after midnight. A session {3, same folder} keeps writing as 3.
        session = {AllocateSessionId(folder), folder};
    }

    if (message.kind == LogConversationKind::DirectIm && (settings.logSentFiles || settings.logReceivedFiles)) {
        const std::wstring files = folder + L"Files\\";
        CreateFolderPath(files);
        // The caller gets the Files folder whenever either file setting is on, also for a
        // direction whose files are not logged.
        if (filesFolder)
            *filesFolder = files;
    }

    EmbeddedFiles embedded;
    embedded.count = message.attachmentCount;
    embedded.paths = message.files;
    // Pictures become links only in the direction whose files are copied: received ones with
    // LogRecvDIMFiles, sent ones with LogSentDIMFiles.
    embedded.link = (received && settings.logReceivedFiles)
        || ((message.flags & MessageLogFlags::Sent) && settings.logSentFiles);
    const std::wstring body = CleanMessageBody(message.html, embedded);

    std::wstring senderName;
    std::wstring senderDisplay;
    if (message.flags & MessageLogFlags::System) {
        // a notice of the program: nobody sent it
    } else if (message.flags & MessageLogFlags::Sent) {
        senderName = message.accountName;
        senderDisplay = message.accountDisplayName.empty() ? message.accountName : message.accountDisplayName;
    } else {
        // A received message without a sender name is credited to the remote party. The alias is
        // used only together with the sender's own name.
        senderName = fromSender ? message.senderName : message.remoteName;
        senderDisplay = fromSender && !message.senderAlias.empty() ? message.senderAlias : senderName;
    }
    // The inserts are, in order: session number, local time, UTC stamp, sender kind, sender name,
    // display name and body. The body is not escaped again.
    const std::string record = FillLogTemplate(
        L"Sessions.xml", L"XML",
        {std::to_wstring(session.id), XmlEscape(TimeText(message.local)), UtcStamp(message.local),
         SenderKind(message.flags), XmlEscape(senderName), XmlEscape(senderDisplay), body});
    return !record.empty() && AppendXmlRecord(folder + L"Sessions.xml", "Sessions", record);
}

bool CLogWriter::LogBuddyEvent(BuddyEvent event, const std::wstring& account, const std::wstring& buddy)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LogBuddyEvent(event, account, buddy, now);
}

bool CLogWriter::LogBuddyEvent(BuddyEvent event, const std::wstring& account, const std::wstring& buddy,
                               const SYSTEMTIME& local)
{
    // None and LogConversations are not events for the event log. Whether the buddy's mask enables
    // the event is left to the caller, as OnBuddyChanged checks it.
    if (event == BuddyEvent::None || event == BuddyEvent::LogConversations || !HaveRoot())
        return false;
    EnsureCommonFilesOnce();
    const std::wstring folder = BuddyFolder(account, buddy);
    // The folder is created before the header check, so the Events.xml append below also has a
    // folder.
    CreateFolderPath(folder);
    if (!PathExists(folder + L"Log.xml")) {
        // The event header is written only when missing, and never updated afterwards.
        const std::string header = FillLogTemplate(L"EventLog.xml", L"XML", {XmlEscape(account), XmlEscape(buddy)});
        if (header.empty() || !ReplaceFileContents(folder + L"Log.xml", header))
            return false;
    }
    const std::string record =
        FillLogTemplate(L"Events.xml", L"XML",
                        {XmlEscape(TimeText(local)), XmlEscape(ShortDateText(local)), UtcStamp(local),
                         std::to_wstring(static_cast<int>(event))});
    return !record.empty() && AppendXmlRecord(folder + L"Events.xml", "Events", record);
}

BuddyEvent DecideBuddyEvent(const BuddyChange& change)
{
    // Changes to the account's own entry, to hidden buddies, or from a prior state whose presence
    // is -1 are not logged.
    if (change.isSelf || change.hidden || change.before.presence == -1)
        return BuddyEvent::None;
    if (!IsRecordingAccount(change.accounts, change.self))
        return BuddyEvent::None;
    // A personal message is dropped when the change marks it as not readable.
    const BuddyEvent event = ClassifyBuddyChange(change.property, change.before, change.after);
    if (event == BuddyEvent::PersonalMessage && !change.messageReadable)
        return BuddyEvent::None;
    return event;
}

BuddyEvent CLogWriter::OnBuddyChanged(const BuddyChange& change)
{
    const BuddyEvent event = DecideBuddyEvent(change);
    if (event == BuddyEvent::None || !IsEnabled(event, change.account, change.buddy))
        return BuddyEvent::None;
    // An event is returned only when it was written; a failed write reports None.
    return LogBuddyEvent(event, change.account, change.buddy) ? event : BuddyEvent::None;
}

void CLogWriter::EnsureCommonFiles()
{
    if (!HaveRoot())
        return;
    const std::wstring common = *root_ + L"\\Common\\";
    CreateFolderPath(common);
    // Each style sheet takes three language strings and the reading direction. The results are
    // ignored, so a missing template does not stop logging.
    WriteCommonTemplate(common + L"LogStyle.xsl", L"LogStyle.xsl", {448, 449, 450});
    WriteCommonTemplate(common + L"EventLogStyle.xsl", L"EventLogStyle.xsl", {703, 448, 702});
    CopyMediaResource(common + L"Attach.png", L"Attach.png", L"PNG");
}

void CLogWriter::EnsureCommonFilesOnce()
{
    // Checks root_ directly because its callers have already called HaveRoot. The root is marked
    // done even when a write failed, so there is no retry until the root changes.
    if (root_ && commonFilesRoot_ != *root_) {
        EnsureCommonFiles();
        commonFilesRoot_ = *root_;
    }
}

bool CLogWriter::GetBuddyMonthFolder(const std::wstring& account, const std::wstring& buddy, std::wstring& path)
{
    if (!HaveRoot())
        return false;
    std::wstring folder;
    if (account.empty() || buddy.empty()) {
        // Without an account or a buddy the folder is "<root>\Logs", with no trailing backslash.
        folder = *root_ + L"\\Logs";
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::wstring month = MonthFolderName(now);
        if (month.empty())
            return false;
        // Otherwise it is the current month's folder of the buddy's event-log folder, for example
        // "...\IM\<buddy>\<year>\<month>\".
        folder = BuddyFolder(account, buddy) + month + L"\\";
    }
    // Only an existing folder shorter than MAX_PATH is given; on false `path` is left untouched.
    if (folder.size() >= MAX_PATH || !PathExists(folder))
        return false;
    path = folder;
    return true;
}
