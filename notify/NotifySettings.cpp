/*
 * Reads an account's notification settings and each buddy's own masks from the ini, then builds
 * the plain ToastRequest a toast shows. A buddy's stored value replaces the account-wide "Buddies"
 * or "Misc" value rather than adding to it. DecideBuddyToast filters a change by the mobile rule
 * and then by the mask. The two request builders put the same sentence both into plain text for
 * drawing and into escaped markup for the page.
 */
#include "notify/NotifySettings.h"

#include "aim/AccountSettings.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "html/HtmlSanitizer.h"
#include "html/HtmlScan.h"

namespace {

constexpr wchar_t kNotifyGroup[] = L"Settings.NOTIFY";
constexpr wchar_t kPerBuddyEvents[] = L"Settings.NOTIFY.PB";
constexpr wchar_t kPerBuddyMessages[] = L"Settings.NOTIFY.PM";

// Message flags of a message carrying pictures or files.
constexpr long kMessageWithItems = 1 | 2 | 4;
constexpr int kChatKind = 2;

// Language strings.
constexpr UINT kSignedOnText = 537;       // 537-544: events 1-8
constexpr UINT kPersonalMessageText = 549;
constexpr UINT kFeedText = 550;
constexpr UINT kSaysText = 557;
constexpr UINT kMessageWithItemsText = 558;

// The key is the buddy's compacted screen name in the account's section of `group`; with no such
// key the caller's account-wide value `def` comes back.
UINT PerBuddyMask(const CIni& ini, const wchar_t* group, const std::wstring& account, const std::wstring& buddy,
                  UINT def)
{
    const std::wstring section = AccountSection(group, account);
    const std::wstring key = CompactScreenName(buddy);
    return ini.GetUInt(section.c_str(), key.c_str(), def);
}

UINT SentenceOf(BuddyEvent event)
{
    switch (event) {
    case BuddyEvent::PersonalMessage:
        return kPersonalMessageText;
    case BuddyEvent::Feed:
        return kFeedText;
    default:
        // Events 1-8 take consecutive strings from kSignedOnText: event 3 gives 537 + 3 - 1 = 539.
        return kSignedOnText + static_cast<UINT>(event) - 1;
    }
}

std::wstring BuddyLink(const wchar_t* kind, const std::wstring& account, const std::wstring& buddy)
{
    return std::wstring(L"vlm://") + kind + L"/" + account + L"/" + buddy;
}

std::wstring ShownName(const std::wstring& buddy, const std::wstring& friendlyName)
{
    return friendlyName.empty() ? buddy : friendlyName;
}

} // namespace

UINT ToastDurationFromSetting(int value)
{
    // 5000 is kept; 0, a negative value or 700000 becomes 10000.
    return value >= 1 && value <= static_cast<int>(kMaxToastDuration) ? static_cast<UINT>(value)
                                                                       : kDefaultToastDuration;
}

NotifySettings ReadNotifySettings(const CIni& ini, const std::wstring& account)
{
    NotifySettings s;
    s.corner = ToastCornerFromSetting(ReadAccountInt(ini, kNotifyGroup, account, L"Position", 3));
    s.durationMs = ToastDurationFromSetting(
        ReadAccountInt(ini, kNotifyGroup, account, L"Duration", static_cast<int>(kDefaultToastDuration)));
    s.buddies = ReadAccountUInt(ini, kNotifyGroup, account, L"Buddies", 0);
    s.misc = ReadAccountUInt(ini, kNotifyGroup, account, L"Misc", 0);
    // Only a stored 1 switches these on; a stored 2 reads as off.
    s.disableOnFullScreen = ReadAccountInt(ini, kNotifyGroup, account, L"DisableOnFSWnd", 0) == 1;
    s.disableAll = ReadAccountInt(ini, kNotifyGroup, account, L"DisableAll", 0) == 1;
    return s;
}

UINT ToastEventMask(const CIni& ini, const std::wstring& account, const std::wstring& buddy)
{
    return PerBuddyMask(ini, kPerBuddyEvents, account, buddy,
                        ReadAccountUInt(ini, kNotifyGroup, account, L"Buddies", 0));
}

bool IsToastEventEnabled(const CIni& ini, int event, const std::wstring& account, const std::wstring& buddy)
{
    // The range is checked before the cast, so no number outside 1-10 becomes a BuddyEvent.
    if (buddy.empty() || event < 1 || event > 10)
        return false;
    return IsBuddyEventEnabled(ToastEventMask(ini, account, buddy), static_cast<BuddyEvent>(event));
}

bool IsMessageToastEnabledFor(const CIni& ini, const std::wstring& account, const std::wstring& buddy, int kind)
{
    if (buddy.empty())
        return false;
    const UINT misc = ReadNotifySettings(ini, account).misc;
    // A chat ignores the buddy's own value and follows "Misc" alone.
    if (kind == kChatKind)
        return (misc & kNotifyChatMessage) != 0;
    // A buddy whose own value is 0 gets no toast even when "Misc" is 2.
    return (PerBuddyMask(ini, kPerBuddyMessages, account, buddy, misc) & kNotifyNewIm) != 0;
}

BuddyEvent DecideBuddyToast(const BuddyChange& change, bool showMobileBuddies, UINT mask)
{
    const BuddyEvent event = DecideBuddyEvent(change);
    if (event == BuddyEvent::None)
        return BuddyEvent::None;
    // The mobile check reads the buddy's flags as they are after the change.
    if (!showMobileBuddies && IsMobileClass(static_cast<unsigned long>(change.after.flags)))
        return BuddyEvent::None;
    return IsBuddyEventEnabled(mask, event) ? event : BuddyEvent::None;
}

ToastRequest BuddyToastRequest(BuddyEvent event, const std::wstring& account, const std::wstring& buddy,
                               const std::wstring& friendlyName)
{
    ToastRequest r;
    r.kind = static_cast<int>(event);
    r.account = account;
    r.buddy = buddy;
    r.friendlyName = friendlyName;
    r.title = ShownName(buddy, friendlyName);
    // The plain sentence takes the title as it stands. The page's version escapes the title and
    // adds bold and a line break, so markup in a buddy's name shows as text.
    r.text = FormatLangString(SentenceOf(event), {r.title});
    r.infoHtml = FormatLangString(SentenceOf(event), {L"<b>" + EscapeHtml(r.title) + L"</b><br />"});
    r.infoLink = BuddyLink(L"IM", account, buddy);
    r.iconLink = BuddyLink(L"BI", account, buddy);
    return r;
}

ToastRequest MessageToastRequest(const std::wstring& account, const std::wstring& buddy,
                                 const std::wstring& friendlyName, const std::wstring& html, long flags)
{
    ToastRequest r;
    r.kind = kToastNewIm;
    r.account = account;
    r.buddy = buddy;
    r.friendlyName = friendlyName;
    r.title = ShownName(buddy, friendlyName);
    const std::wstring body =
        (flags & kMessageWithItems) ? LoadLangString(kMessageWithItemsText) : HtmlToPlainText(html);
    r.text = FormatLangString(kSaysText, {r.title, L"\n" + body});
    // The body is escaped as well as the title. No icon link is set, because NotifyPageFor gives a
    // new-IM toast the fixed message picture without one.
    r.infoHtml = FormatLangString(kSaysText, {L"<b>" + EscapeHtml(r.title) + L"</b>", L"<br>" + EscapeHtml(body)});
    r.infoLink = BuddyLink(L"IM", account, buddy);
    return r;
}
