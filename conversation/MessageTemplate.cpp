/*
 * Turns one conversation message into the HTML block the view shows. CMessageSequence::Choose
 * picks the template file from the message's kind and the kind last passed to Shown, and skips
 * tracking messages and repeated outgoing identifiers. FillMessageTemplate or FillHeaderTemplate
 * then build a list of placeholders and hand it to FillPlaceholders. Names, screen names, icon
 * paths and stamps are escaped as they go in, and the two body values go in as given.
 */
#include "conversation/MessageTemplate.h"

#include "base/Duration.h"
#include "base/LangStrings.h"
#include "html/HtmlSanitizer.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace {

// Identifiers of strings for LoadLangString and FormatLangString.
constexpr UINT kAutoResponseSuffix = 223;
constexpr UINT kOfflineSuffix = 255;
constexpr UINT kOfflineAge = 273;

constexpr wchar_t kTrackingPrefix[] = L"<trackbuddy>";

// A name as a block shows it: with the note that the message was an
// automatic reply or waited on the server.
std::wstring DecoratedName(const std::wstring& value, UINT flags)
{
    std::wstring text = value;
    // The offline note comes first, then the automatic-reply note, each after a space.
    if (flags & kMessageOffline)
        text += L" " + LoadLangString(kOfflineSuffix);
    if (flags & kMessageAutoResponse)
        text += L" " + LoadLangString(kAutoResponseSuffix);
    return text;
}

const std::wstring& DisplayName(const ChatParty& party)
{
    // Returns a reference into party, which stays valid only as long as party does.
    return party.name.empty() ? party.screenName : party.name;
}

bool ToTicks(const SYSTEMTIME& time, ULONGLONG* ticks)
{
    FILETIME file = {};
    if (!SystemTimeToFileTime(&time, &file))
        return false;
    *ticks = (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    return true;
}

} // namespace

TemplateChoice CMessageSequence::Choose(const ChatMessage& message)
{
    TemplateChoice choice;
    switch (message.kind) {
    case MessageKind::Outgoing:
        // Only a real identifier can say two reports are the same message.
        if (!message.id.empty() && message.id == lastOutgoingId_)
            return choice;
        if (!message.id.empty())
            lastOutgoingId_ = message.id;
        // lastShown_ starts at Notification's value 0, so the first message from either side opens
        // a block with a "New" template; Choose never changes lastShown_ itself.
        choice.isNext = lastShown_ == static_cast<int>(MessageKind::Outgoing);
        choice.file = choice.isNext ? L"OutgoingNext.htm" : L"OutgoingNew.htm";
        break;
    case MessageKind::Incoming:
        if (IsTrackingMessage(message.text))
            return choice;
        choice.isNext = lastShown_ == static_cast<int>(MessageKind::Incoming);
        choice.file = choice.isNext ? L"IncomingNext.htm" : L"IncomingNew.htm";
        break;
    case MessageKind::Notification:
        // A notification never continues a block, and once Shown records it, the next message from
        // either side starts a new block.
        choice.file = L"Notification.htm";
        break;
    }
    choice.show = true;
    return choice;
}

bool IsTrackingMessage(const std::wstring& text)
{
    const size_t length = wcslen(kTrackingPrefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), kTrackingPrefix, length) == 0;
}

std::wstring FillPlaceholders(const std::wstring& templateText,
                              const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    std::wstring out;
    out.reserve(templateText.size());
    size_t i = 0;
    while (i < templateText.size()) {
        const size_t dollar = templateText.find(L'$', i);
        if (dollar == std::wstring::npos) {
            out.append(templateText, i, std::wstring::npos);
            break;
        }
        out.append(templateText, i, dollar - i);
        // The first entry in vector order whose name matches at this "$" wins; a name that would
        // run past the end of the template does not match.
        const auto match = std::find_if(values.begin(), values.end(), [&](const auto& value) {
            return templateText.compare(dollar, value.first.size(), value.first) == 0;
        });
        if (match == values.end()) {
            // An unmatched "$" is copied alone and scanning resumes right after it, so "$5" stays
            // as written, and in "$$name$" the first "$" is kept while "$name$" is still filled.
            out.push_back(L'$');
            i = dollar + 1;
        } else {
            out += match->second;
            i = dollar + match->first.size();
        }
    }
    return out;
}

std::wstring MessageTimeText(const SYSTEMTIME& time)
{
    wchar_t text[80] = {};
    if (!GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, text, ARRAYSIZE(text)))
        return std::wstring();
    return text;
}

std::wstring OfflineAgeText(const SYSTEMTIME& sent, const SYSTEMTIME& now)
{
    ULONGLONG sentTicks = 0;
    ULONGLONG nowTicks = 0;
    // At least a second: a sender's clock ahead of ours gives no negative
    // age, and the sentence never lacks its duration.
    ULONGLONG seconds = 1;
    if (ToTicks(sent, &sentTicks) && ToTicks(now, &nowTicks) && nowTicks > sentTicks)
        seconds = std::max<ULONGLONG>(1, (nowTicks - sentTicks) / 10000000ULL);
    std::wstring age;
    FormatDuration(static_cast<int>(std::min<ULONGLONG>(seconds, INT_MAX)), age, true, true);
    return FormatLangString(kOfflineAge, {age});
}

bool TemplateWantsPlainBody(const std::wstring& templateText)
{
    return templateText.find(L"$plainmessage$") != std::wstring::npos;
}

std::wstring FillMessageTemplate(const std::wstring& templateText, const ChatMessage& message,
                                 const SYSTEMTIME& now)
{
    std::vector<std::pair<std::wstring, std::wstring>> values;
    values.emplace_back(L"$message$", message.body);
    values.emplace_back(L"$plainmessage$", message.plainBody);

    const bool incoming = message.kind == MessageKind::Incoming;
    values.emplace_back(L"$timestamp$", EscapeHtml(MessageStampText(message, now)));

    if (message.kind == MessageKind::Notification) {
        // A notification has no sender, so these placeholders become empty rather than staying as
        // text.
        for (const wchar_t* name : {L"$screenname$", L"$name$", L"$buddyicon$"})
            values.emplace_back(name, std::wstring());
    } else {
        const ChatParty& sender = message.sender;
        values.emplace_back(L"$screenname$", EscapeHtml(DecoratedName(sender.screenName, message.flags)));
        values.emplace_back(L"$name$", EscapeHtml(DecoratedName(DisplayName(sender), message.flags)));
        const wchar_t* fallback = incoming ? kRemoteUserPicture : kLocalUserPicture;
        values.emplace_back(L"$buddyicon$", EscapeHtml(sender.iconPath.empty() ? fallback : sender.iconPath));
        // Without this entry, "$remotenameclass$" matches nothing and stays in the output as
        // written.
        if (incoming && message.remoteNameIndex >= 0)
            values.emplace_back(L"$remotenameclass$", L"remoteName" + std::to_wstring(message.remoteNameIndex));
    }
    return FillPlaceholders(templateText, values);
}

std::wstring MessageStampText(const ChatMessage& message, const SYSTEMTIME& now)
{
    const bool offlineIncoming = message.kind == MessageKind::Incoming && (message.flags & kMessageOffline);
    // Only an incoming offline message shows its age; an outgoing one with the offline flag shows
    // its time.
    return offlineIncoming ? OfflineAgeText(message.time, now) : MessageTimeText(message.time);
}

PlainMessage PlainMessageOf(const ChatMessage& message, const SYSTEMTIME& now)
{
    PlainMessage plain;
    plain.stamp = MessageStampText(message, now);
    if (message.kind != MessageKind::Notification)
        plain.name = DecoratedName(DisplayName(message.sender), message.flags);
    plain.text = HtmlToPlainText(std::wstring_view(message.body));
    return plain;
}

std::wstring FillHeaderTemplate(const std::wstring& templateText, const ChatParty& local, const ChatParty& remote,
                                const SYSTEMTIME& now)
{
    // "in" names the remote party and "out" the local one; a party without an icon gets the
    // theme's default picture.
    return FillPlaceholders(
        templateText,
        {
            {L"$screennamein$", EscapeHtml(remote.screenName)},
            {L"$screennameout$", EscapeHtml(local.screenName)},
            {L"$namein$", EscapeHtml(DisplayName(remote))},
            {L"$nameout$", EscapeHtml(DisplayName(local))},
            {L"$timestamp$", EscapeHtml(MessageTimeText(now))},
            {L"$buddyiconin$", EscapeHtml(remote.iconPath.empty() ? kRemoteUserPicture : remote.iconPath)},
            {L"$buddyiconout$", EscapeHtml(local.iconPath.empty() ? kLocalUserPicture : local.iconPath)},
        });
}
