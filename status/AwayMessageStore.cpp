/*
 * Keeps one account's away messages in the settings file, in sections whose names AccountSection
 * builds from a fixed base and the identity. Every title and category name passes CheckAwayName
 * before it becomes a key or a section name. A message's text is stored as its UTF-16 code units
 * in binary form. Categories are the consecutive keys "0", "1", ... of one section, and the
 * default is the single line of another. Deleting or renaming a category first moves its messages,
 * then moves or clears the default, and rewrites the category list last.
 */
#include "status/AwayMessageStore.h"

#include "aim/AccountSettings.h"
#include "base/Ini.h"

#include <algorithm>

namespace {

constexpr wchar_t kCategoriesBase[] = L"Settings.AwayMsgs.Cats";
constexpr wchar_t kUncategorizedBase[] = L"Settings.AwayMsgs.NoCat";
constexpr wchar_t kCategoryBase[] = L"Settings.AwayMsgs.Cat.";
constexpr wchar_t kDefaultBase[] = L"Settings.AwayMsgs.Default";

bool IsBlank(wchar_t c)
{
    // Only space and tab count as blanks here; the file drops them at a name's ends.
    return c == L' ' || c == L'\t';
}

} // namespace

AwayNameProblem CheckAwayName(const std::wstring& name)
{
    if (name.empty())
        return AwayNameProblem::Empty;
    if (name.size() > kMaxAwayNameLength)
        return AwayNameProblem::TooLong;
    // The file reads "[" and "]" as a section's brackets, "=" as the end of
    // a key and ";" at a line's start as a comment; it drops blanks and
    // quotes around what it reads, so such a name would come back changed.
    if (name.find_first_of(L"=[]") != std::wstring::npos || name.front() == L';' || IsBlank(name.front())
        || IsBlank(name.back()) || name.front() == L'"' || name.back() == L'"')
        return AwayNameProblem::Unstorable;
    // A tab anywhere, a line break, or any other code below the space would break the key's line,
    // so it is refused.
    for (wchar_t c : name) {
        if (c < L' ')
            return AwayNameProblem::Unstorable;
    }
    return AwayNameProblem::None;
}

bool SameAwayName(const std::wstring& a, const std::wstring& b)
{
    // An ordinal comparison that ignores case and does not depend on the locale: "Lunch" and
    // "LUNCH" are equal.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
           == CSTR_EQUAL;
}

std::vector<BYTE> AwayTextBytes(const std::wstring& html)
{
    std::vector<BYTE> bytes;
    bytes.reserve(html.size() * 2);
    for (wchar_t c : html) {
        // The low byte comes first: L'A' (0x0041) becomes 0x41, 0x00. A surrogate pair is two code
        // units and so four bytes.
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    return bytes;
}

bool AwayTextFromBytes(const std::vector<BYTE>& bytes, std::wstring& html)
{
    // An odd count cannot hold whole code units, so the call returns false and `html` is left as
    // it was.
    if (bytes.size() % 2 != 0)
        return false;
    html.clear();
    html.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2)
        html += static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
    return true;
}

CAwayMessageStore::CAwayMessageStore(const CIni& ini, std::wstring identity)
    : ini_(ini), identity_(std::move(identity))
{
}

std::wstring CAwayMessageStore::MessageSection(const std::wstring& category) const
{
    // "" selects the NoCat base. "Work" gives the base "Settings.AwayMsgs.Cat.Work", which
    // AccountSection combines with the identity.
    return category.empty() ? AccountSection(kUncategorizedBase, identity_)
                            : AccountSection(kCategoryBase + category, identity_);
}

std::wstring CAwayMessageStore::CategoriesSection() const
{
    return AccountSection(kCategoriesBase, identity_);
}

std::wstring CAwayMessageStore::DefaultSection() const
{
    return AccountSection(kDefaultBase, identity_);
}

std::vector<std::wstring> CAwayMessageStore::Categories() const
{
    const std::wstring section = CategoriesSection();
    std::vector<std::wstring> names;
    // Reads "0", "1", ... until the first missing key, so a gap ends the list: keys 0, 1 and 3
    // yield two names.
    for (int k = 0;; ++k) {
        const std::wstring key = std::to_wstring(k);
        if (!ini_.KeyExists(section.c_str(), key.c_str()))
            break;
        names.push_back(ini_.GetString(section.c_str(), key.c_str()));
    }
    return names;
}

int CAwayMessageStore::CategoryIndex(const std::wstring& category) const
{
    const std::vector<std::wstring> names = Categories();
    for (size_t k = 0; k < names.size(); ++k) {
        if (SameAwayName(names[k], category))
            return static_cast<int>(k);
    }
    return -1;
}

std::vector<std::wstring> CAwayMessageStore::Titles(const std::wstring& category) const
{
    // A non-empty name that fails the check has no section of its own, so no titles are returned.
    // "" stands for the uncategorized messages.
    if (!category.empty() && CheckAwayName(category) != AwayNameProblem::None)
        return {};
    return ini_.KeyNames(MessageSection(category).c_str());
}

bool CAwayMessageStore::HasMessage(const AwayMessageRef& message) const
{
    if (CheckAwayName(message.title) != AwayNameProblem::None)
        return false;
    if (!message.category.empty() && CheckAwayName(message.category) != AwayNameProblem::None)
        return false;
    return ini_.KeyExists(MessageSection(message.category).c_str(), message.title.c_str());
}

bool CAwayMessageStore::ReadText(const AwayMessageRef& message, std::wstring& html) const
{
    if (!HasMessage(message))
        return false;
    const std::vector<BYTE> bytes = ini_.GetBinary(MessageSection(message.category).c_str(), message.title.c_str());
    // An empty stored value reads as false, just like a missing one.
    return !bytes.empty() && AwayTextFromBytes(bytes, html);
}

int CAwayMessageStore::EnsureCategory(const std::wstring& category) const
{
    if (CheckAwayName(category) != AwayNameProblem::None)
        return -1;
    const std::wstring section = CategoriesSection();
    // With 0=Work and 1=Home, "home" answers 1, and "Play" is written at the first free key "2",
    // which is returned.
    for (int k = 0;; ++k) {
        const std::wstring key = std::to_wstring(k);
        if (!ini_.KeyExists(section.c_str(), key.c_str()))
            return ini_.WriteString(section.c_str(), key.c_str(), category.c_str()) ? k : -1;
        // Section names ignore case, so "Work" and "work" would share one
        // section: they are one category.
        if (SameAwayName(ini_.GetString(section.c_str(), key.c_str()), category))
            return k;
    }
}

bool CAwayMessageStore::WriteMessage(const AwayMessageRef& message, const std::wstring& html) const
{
    if (CheckAwayName(message.title) != AwayNameProblem::None)
        return false;
    // The category is listed in ".Cats" before its section gets a message. If that step fails,
    // nothing is written.
    if (!message.category.empty() && EnsureCategory(message.category) < 0)
        return false;
    const std::vector<BYTE> bytes = AwayTextBytes(html);
    const std::wstring section = MessageSection(message.category);
    return ini_.WriteBinary(section.c_str(), message.title.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CAwayMessageStore::DeleteMessage(const AwayMessageRef& message) const
{
    if (!HasMessage(message))
        return false;
    // The default is cleared before the key goes, so it never names the deleted message. Both
    // names are compared ignoring case.
    const std::optional<AwayMessageRef> def = Default();
    if (def && SameAwayName(def->category, message.category) && SameAwayName(def->title, message.title))
        ClearDefault();
    return ini_.DeleteKey(MessageSection(message.category).c_str(), message.title.c_str());
}

bool CAwayMessageStore::WriteCategories(const std::vector<std::wstring>& order) const
{
    const std::wstring section = CategoriesSection();
    // The whole section is dropped first, so a stale higher key cannot remain: going from three
    // names to two leaves no "2".
    ini_.DeleteSection(section.c_str());
    bool written = true;
    for (size_t k = 0; k < order.size(); ++k)
        written = ini_.WriteString(section.c_str(), std::to_wstring(k).c_str(), order[k].c_str()) && written;
    return written;
}

bool CAwayMessageStore::MoveCategory(int index, int step) const
{
    std::vector<std::wstring> names = Categories();
    const int target = index + step;
    // A neighbour that does not exist, for example index 0 with step -1, returns false and writes
    // nothing.
    if (index < 0 || target < 0 || index >= static_cast<int>(names.size()) || target >= static_cast<int>(names.size()))
        return false;
    std::swap(names[static_cast<size_t>(index)], names[static_cast<size_t>(target)]);
    return WriteCategories(names);
}

std::wstring CAwayMessageStore::FreeUncategorizedTitle(const std::wstring& title) const
{
    const std::wstring section = MessageSection(L"");
    // A title that is not yet taken is returned unchanged.
    if (!ini_.KeyExists(section.c_str(), title.c_str()))
        return title;
    for (int n = 1;; ++n) {
        const std::wstring suffix = L"_" + std::to_wstring(n);
        // The cut leaves room for the suffix: a 64-character title keeps 62 characters plus "_1".
        // "_10" cuts one character more.
        std::wstring candidate = title.substr(0, kMaxAwayNameLength - suffix.size());
        // A cut must not leave a blank at the end, which the file would drop.
        while (!candidate.empty() && IsBlank(candidate.back()))
            candidate.pop_back();
        candidate += suffix;
        if (!ini_.KeyExists(section.c_str(), candidate.c_str()))
            return candidate;
    }
}

bool CAwayMessageStore::MoveMessage(const AwayMessageRef& from, const AwayMessageRef& to) const
{
    // Copies the bytes to the new key; the source key stays. Both callers delete the old section
    // afterwards.
    const std::vector<BYTE> bytes = ini_.GetBinary(MessageSection(from.category).c_str(), from.title.c_str());
    return ini_.WriteBinary(MessageSection(to.category).c_str(), to.title.c_str(), bytes.data(),
                            static_cast<DWORD>(bytes.size()));
}

bool CAwayMessageStore::DeleteCategory(const std::wstring& category, bool keepMessages) const
{
    const int index = CategoryIndex(category);
    if (index < 0)
        return false;
    std::vector<std::wstring> names = Categories();
    // The name is used as stored, in its own case, since the caller may give it in another case.
    const std::wstring stored = names[static_cast<size_t>(index)];
    const std::optional<AwayMessageRef> def = Default();
    // Noted before anything moves, because the move changes where the default's message lives.
    const bool defaultHere = def && !def->category.empty() && SameAwayName(def->category, stored);
    bool done = true;
    if (keepMessages) {
        for (const std::wstring& title : Titles(stored)) {
            // The free title is chosen before each move, so an uncategorized "Lunch" already there
            // makes the moved one "Lunch_1".
            const AwayMessageRef moved{L"", FreeUncategorizedTitle(title)};
            if (!MoveMessage({stored, title}, moved)) {
                done = false;
                continue;
            }
            // The default follows its message to the new title.
            if (defaultHere && SameAwayName(def->title, title))
                SetDefault(moved);
        }
        // A message that could not move keeps its category rather than
        // going with it.
        if (!done)
            return false;
    }
    if (defaultHere && !keepMessages)
        ClearDefault();
    // Only a name that passes the check has its section deleted. The entry leaves ".Cats" either
    // way.
    if (CheckAwayName(stored) == AwayNameProblem::None)
        ini_.DeleteSection(MessageSection(stored).c_str());
    // Removing index 1 of Work, Home, Play writes 0=Work, 1=Play, so the keys stay consecutive.
    names.erase(names.begin() + index);
    return WriteCategories(names);
}

bool CAwayMessageStore::DeleteUncategorized() const
{
    const std::optional<AwayMessageRef> def = Default();
    // The default is cleared only when it named an uncategorized message.
    if (def && def->category.empty())
        ClearDefault();
    return ini_.DeleteSection(MessageSection(L"").c_str());
}

bool CAwayMessageStore::RenameCategory(const std::wstring& from, const std::wstring& to) const
{
    const int index = CategoryIndex(from);
    if (index < 0 || CheckAwayName(to) != AwayNameProblem::None)
        return false;
    const int existing = CategoryIndex(to);
    // Another category already has the new name. The same index means only this category's own
    // case is changing.
    if (existing >= 0 && existing != index)
        return false;
    std::vector<std::wstring> names = Categories();
    const std::wstring stored = names[static_cast<size_t>(index)];
    // The exact same name: there is nothing to write.
    if (stored == to)
        return true;
    if (!SameAwayName(stored, to)) {
        // Only a change of case keeps the section; otherwise the messages
        // move to the section of the new name before the old one goes.
        for (const std::wstring& title : Titles(stored)) {
            if (!MoveMessage({stored, title}, {to, title}))
                return false;
        }
        ini_.DeleteSection(MessageSection(stored).c_str());
    }
    const std::optional<AwayMessageRef> def = Default();
    // The default keeps its title and takes the new category name.
    if (def && !def->category.empty() && SameAwayName(def->category, stored))
        SetDefault({to, def->title});
    names[static_cast<size_t>(index)] = to;
    return WriteCategories(names);
}

std::optional<AwayMessageRef> CAwayMessageStore::Default() const
{
    // The key of a default without category is empty, and an empty key is
    // not among the key names the file lists; the section's lines are.
    const std::wstring section = DefaultSection();
    const DWORD needed = ini_.GetSection(section.c_str(), nullptr, 0);
    // The first call only sizes the buffer. Zero from it means there is no default line to read.
    if (needed == 0)
        return std::nullopt;
    std::wstring lines(needed, L'\0');
    ini_.GetSection(section.c_str(), lines.data(), needed);
    // c_str() stops at the first null, so only the first line, "category=title", is kept. "=Lunch"
    // gives ("", "Lunch"); "Work=Lunch" gives ("Work", "Lunch").
    const std::wstring first = lines.c_str();
    const size_t equals = first.find(L'=');
    if (equals == std::wstring::npos)
        return std::nullopt;
    AwayMessageRef message{first.substr(0, equals), first.substr(equals + 1)};
    if (message.title.empty())
        return std::nullopt;
    return message;
}

bool CAwayMessageStore::SetDefault(const AwayMessageRef& message) const
{
    if (CheckAwayName(message.title) != AwayNameProblem::None)
        return false;
    if (!message.category.empty() && CheckAwayName(message.category) != AwayNameProblem::None)
        return false;
    const std::wstring section = DefaultSection();
    // The section is emptied first, so it always holds the single line that Default() reads.
    ini_.DeleteSection(section.c_str());
    // The category is the key (empty for none) and the title is the value.
    return ini_.WriteString(section.c_str(), message.category.c_str(), message.title.c_str());
}

bool CAwayMessageStore::ClearDefault() const
{
    return ini_.DeleteSection(DefaultSection().c_str());
}
