#include "app/AimUrl.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr size_t kScreenNameLimit = 97;
// Room and group names past this are no names the network takes.
constexpr size_t kNameLimit = 100;
// A longer message is cut to this many characters rather than refused.
constexpr size_t kMessageLimit = 1024;

void ReplaceAll(std::wstring& text, const wchar_t* what, const wchar_t* with)
{
    const size_t whatLength = wcslen(what);
    const size_t withLength = wcslen(with);
    // The search resumes past the inserted text, so a replacement is never read again; replacing
    // "%2B" in "a%2B%2B" gives "a++".
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + withLength))
        text.replace(at, whatLength, with);
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// A value used as a name: no control characters (a line break would start a
// second line in a log or a title), and bounded.
bool IsPlainName(const std::wstring& text, size_t limit)
{
    if (text.size() > limit)
        return false;
    for (wchar_t c : text) {
        // Refuses C0 controls, DEL, and the bidirectional embedding, override and isolate marks,
        // which can reorder the shown text; an empty text passes.
        if (c < 0x20 || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    return true;
}

// The parameters after "?": read one at a time up to the next "&"; an empty
// one ends the list. A later occurrence of a parameter replaces an earlier.
struct Parameter {
    // Matched case-insensitively at the start of a parameter, so it includes the "=".
    const wchar_t* prefix;
    std::wstring* value;
};

void ReadParameters(std::wstring rest, const std::vector<Parameter>& known)
{
    while (!rest.empty()) {
        const size_t amp = rest.find(L'&');
        const std::wstring current = rest.substr(0, amp);
        // With no "&" left, the whole remainder is the last parameter.
        rest = amp == std::wstring::npos ? std::wstring() : rest.substr(amp + 1);
        if (current.empty())
            return;
        for (const Parameter& parameter : known) {
            // The first matching entry wins, unknown parameters are skipped, and values are not
            // trimmed here. In "a=1&&screenname=x" the empty parameter between the ampersands
            // stops the reading, so screenname is never set.
            if (StartsWithNoCase(current, parameter.prefix)) {
                *parameter.value = current.substr(wcslen(parameter.prefix));
                break;
            }
        }
    }
}

void AddBuddies(const std::wstring& parameters, std::vector<PendingAction>& actions)
{
    std::wstring names;
    std::wstring group;
    // The three spellings of the names parameter share one string, so whichever comes last in the
    // link is used.
    ReadParameters(parameters, {{L"screenname=", &names},
                                {L"listofscreennames=", &names},
                                {L"screennames=", &names},
                                {L"groupname=", &group}});
    group = Trim(group);
    // A bad group drops every buddy of the link, not just the group.
    if (!IsPlainName(group, kNameLimit))
        return;
    size_t start = 0;
    while (start <= names.size() && actions.size() < kAimUrlBuddyLimit) {
        const size_t comma = names.find(L',', start);
        const std::wstring piece =
            Trim(names.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (piece.empty())
            break;
        if (IsPlausibleScreenName(piece)) {
            PendingAction action;
            action.kind = PendingAction::Kind::AddBuddy;
            action.group = group;
            action.screenName = piece;
            actions.push_back(action);
        }
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
}

void OpenIm(const std::wstring& parameters, std::vector<PendingAction>& actions)
{
    std::wstring name;
    std::wstring message;
    ReadParameters(parameters, {{L"screenname=", &name}, {L"message=", &message}});
    name = Trim(name);
    if (!IsPlausibleScreenName(name))
        return;
    PendingAction action;
    action.kind = PendingAction::Kind::OpenIm;
    action.screenName = name;
    // The message only fills the editor as plain text; the user sends it.
    action.message = message.substr(0, kMessageLimit);
    actions.push_back(action);
}

void JoinChat(const std::wstring& parameters, std::vector<PendingAction>& actions)
{
    std::wstring room;
    std::wstring exchange;
    std::wstring instance;
    ReadParameters(parameters, {{L"roomname=", &room}, {L"exchange=", &exchange}, {L"instance=", &instance}});
    room = Trim(room);
    // The room is required; exchange and instance are optional, since an empty text passes
    // isNumber.
    if (room.empty() || !IsPlainName(room, kNameLimit))
        return;
    auto isNumber = [](const std::wstring& text) {
        if (text.size() > 5)
            return false;
        for (wchar_t c : text) {
            if (!iswdigit(c))
                return false;
        }
        return true;
    };
    if (!isNumber(exchange) || !isNumber(instance))
        return;
    PendingAction action;
    action.kind = PendingAction::Kind::JoinChat;
    action.room = room;
    action.exchange = exchange;
    action.instance = instance;
    actions.push_back(action);
}

} // namespace

bool IsPlausibleScreenName(const std::wstring& name)
{
    if (name.empty() || name.size() > kScreenNameLimit)
        return false;
    bool hasCharacter = false;
    for (wchar_t c : name) {
        if (c == L' ')
            continue;
        const bool ascii = c < 0x80;
        // Only ASCII reaches iswalnum, so letters beyond ASCII are refused whatever the locale.
        if (!ascii || !(iswalnum(c) || c == L'@' || c == L'.' || c == L'_' || c == L'-'))
            return false;
        hasCharacter = true;
    }
    return hasCharacter;
}

std::vector<PendingAction> ParseAimUrl(const std::wstring& url)
{
    std::vector<PendingAction> actions;
    if (url.size() > kAimUrlLimit || !StartsWithNoCase(url, L"aim:"))
        return actions;
    // Decoded once, in this order and no further: a "%2B" that became "+"
    // stays a "+".
    std::wstring text = url.substr(4);
    // "+" becomes a blank before "%2B" becomes "+", so only encoded pluses survive, and other
    // percent escapes stay as written. "aim:goim?screenname=Bob+Smith&message=Hi%2B" gives the
    // name "Bob Smith" and the message "Hi+".
    ReplaceAll(text, L"+", L" ");
    ReplaceAll(text, L"%20", L" ");
    ReplaceAll(text, L"%2B", L"+");
    ReplaceAll(text, L"%2b", L"+");
    const size_t question = text.find(L'?');
    const std::wstring command = text.substr(0, question);
    const std::wstring parameters = question == std::wstring::npos ? std::wstring() : text.substr(question + 1);
    if (_wcsicmp(command.c_str(), L"addbuddy") == 0)
        AddBuddies(parameters, actions);
    else if (_wcsicmp(command.c_str(), L"goim") == 0)
        OpenIm(parameters, actions);
    else if (_wcsicmp(command.c_str(), L"gochat") == 0)
        JoinChat(parameters, actions);
    return actions;
}

InternalLink ParseInternalLink(const std::wstring& link)
{
    InternalLink parsed;
    if (link.size() <= 8 || link.size() > kAimUrlLimit || !StartsWithNoCase(link, L"vlm://"))
        return parsed;
    const std::wstring kind = link.substr(6, 2);
    if (link[8] != L'/')
        return parsed;
    const std::wstring rest = link.substr(9);
    if (_wcsicmp(kind.c_str(), L"ML") == 0) {
        if (!IsPlausibleScreenName(rest))
            return parsed;
        parsed.kind = InternalLink::Kind::Mail;
        parsed.account = rest;
        return parsed;
    }
    const bool im = _wcsicmp(kind.c_str(), L"IM") == 0;
    if (!im && _wcsicmp(kind.c_str(), L"BI") != 0)
        return parsed;
    const size_t slash = rest.find(L'/');
    if (slash == std::wstring::npos)
        return parsed;
    const std::wstring account = rest.substr(0, slash);
    const std::wstring buddy = rest.substr(slash + 1);
    if (!IsPlausibleScreenName(account) || !IsPlausibleScreenName(buddy))
        return parsed;
    parsed.kind = im ? InternalLink::Kind::Im : InternalLink::Kind::BuddyInfo;
    parsed.account = account;
    parsed.buddy = buddy;
    return parsed;
}
