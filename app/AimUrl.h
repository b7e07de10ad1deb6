// What an aim: link or one of the client's own vlm:// links asks for, read
// from the text alone. Links come from web pages, other programs and
// buddies' messages, so nothing here trusts them: texts are bounded, decoded
// once, and a screen name must look like one before an action is made.
#pragma once

#include <string>
#include <vector>

// One action a link asks for, carried out once a buddy list is there.
struct PendingAction {
    enum class Kind { AddBuddy = 1, OpenIm = 2, JoinChat = 3 };
    Kind kind = Kind::OpenIm;
    // AddBuddy: the group (may be empty) and the screen name.
    // OpenIm: the message (may be empty) and the screen name.
    // JoinChat: the room, the exchange and the instance as given (either may
    // be empty).
    std::wstring group;
    std::wstring message;
    std::wstring screenName;
    std::wstring room;
    std::wstring exchange;
    std::wstring instance;
    // The user agreed already (an action that waits for another round is
    // not asked about twice), and how many rounds it has waited.
    bool agreed = false;
    int rounds = 0;
};

// The longest link taken at all, and the most buddies one addbuddy link adds.
constexpr size_t kAimUrlLimit = 2048;
constexpr size_t kAimUrlBuddyLimit = 50;

// The actions an "aim:" link asks for, in order: none for an unknown or empty
// command, a missing required parameter, an implausible screen name or a
// link longer than kAimUrlLimit.
std::vector<PendingAction> ParseAimUrl(const std::wstring& url);

// Whether `name` can be a screen name: 1 to 97 characters of letters, digits,
// blanks and the "@._-" of mail-style names, not all blanks.
bool IsPlausibleScreenName(const std::wstring& name);

// A "vlm://IM/<account>/<buddy>", "vlm://BI/..." or "vlm://ML/<account>" link.
struct InternalLink {
    enum class Kind { None, Im, BuddyInfo, Mail };
    Kind kind = Kind::None;
    std::wstring account;
    std::wstring buddy;
};
// Kind::None for anything else, including links of 8 characters or fewer
// and names that cannot be screen names.
InternalLink ParseInternalLink(const std::wstring& link);
