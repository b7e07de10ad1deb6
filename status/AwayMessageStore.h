// CAwayMessageStore: the user's library of away messages for one account,
// kept in the settings file and nowhere else, so that the editor, the status
// menu and the quick away window always see the same messages.
//
// Every section is the account's own ("Settings.AwayMsgs.Cats.JohnSmith"):
//   .Cats      "0", "1", ... consecutive: the category names, in menu order
//   .NoCat     title = text of a message without category
//   .Cat.<c>   title = text of a message of category c
//   .Default   one line: category (empty for none) = title of the default
// A message's text is its HTML stored as the UTF-16 bytes in the store's
// binary form, so that line breaks and any character survive the file.
//
// Titles and category names become keys and section names of the file, so
// a name the file cannot hold ("=", "[", "]", a line break, a leading ";",
// blanks or quotes at its ends) or a name over 64 characters is refused,
// never cut or stored half. The file compares names without regard to
// case, and so does the library: "Lunch" and "lunch" are one title.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class CIni;

constexpr size_t kMaxAwayNameLength = 64;

enum class AwayNameProblem {
    None,
    Empty,
    TooLong,
    Unstorable,
};

// What keeps `name` from being a title or a category name.
AwayNameProblem CheckAwayName(const std::wstring& name);

// One stored message: its category ("" for none) and its title.
struct AwayMessageRef {
    std::wstring category;
    std::wstring title;
};

bool SameAwayName(const std::wstring& a, const std::wstring& b);

class CAwayMessageStore {
public:
    // `identity`: the account's screen name; without one the plain
    // sections are used.
    CAwayMessageStore(const CIni& ini, std::wstring identity);

    // The category names in their order.
    std::vector<std::wstring> Categories() const;
    // The index of `category` in Categories(), or -1.
    int CategoryIndex(const std::wstring& category) const;
    // The titles of a category ("" for the messages without one), as the
    // file lists them.
    std::vector<std::wstring> Titles(const std::wstring& category) const;
    bool HasMessage(const AwayMessageRef& message) const;
    // The message's HTML; false when it is missing or not a whole text.
    bool ReadText(const AwayMessageRef& message, std::wstring& html) const;

    // The category's number in ".Cats": the one it has, or the first free
    // one, where it is written. -1 when the name is refused or the write
    // failed. An empty name stands for "no category" and answers -1 too.
    int EnsureCategory(const std::wstring& category) const;
    // Writes the message under its title, its category made to exist first.
    // False (nothing written) for a refused name or a failed write.
    bool WriteMessage(const AwayMessageRef& message, const std::wstring& html) const;
    // Removes the message; the default stops pointing at it.
    bool DeleteMessage(const AwayMessageRef& message) const;

    // ".Cats" rewritten as `order`, numbered from 0.
    bool WriteCategories(const std::vector<std::wstring>& order) const;
    // Swaps category `index` with its neighbour before (-1) or after (+1).
    bool MoveCategory(int index, int step) const;
    // `keepMessages` false: the category goes with all its messages. True:
    // its messages move to those without category; a title that is there
    // already gets "_1" (or the next free number) added. Either way ".Cats"
    // stays consecutive and the default follows its message or is cleared.
    bool DeleteCategory(const std::wstring& category, bool keepMessages) const;
    // Every message without category goes.
    bool DeleteUncategorized() const;
    // The category takes a new name, keeping its place and its messages.
    // False when the new name is refused or already names a category.
    bool RenameCategory(const std::wstring& from, const std::wstring& to) const;

    // The default message, when one is set (it may name a message that no
    // longer exists; ReadText then fails).
    std::optional<AwayMessageRef> Default() const;
    bool SetDefault(const AwayMessageRef& message) const;
    bool ClearDefault() const;

    // The section of a category ("" for none) and the store's other sections.
    std::wstring MessageSection(const std::wstring& category) const;
    std::wstring CategoriesSection() const;
    std::wstring DefaultSection() const;

private:
    // The title free in the uncategorized section for a message moving
    // there: `title` itself, else title + "_n" with the lowest free n, cut
    // so that it stays within the limit.
    std::wstring FreeUncategorizedTitle(const std::wstring& title) const;
    bool MoveMessage(const AwayMessageRef& from, const AwayMessageRef& to) const;

    const CIni& ini_;
    std::wstring identity_;
};

// The HTML of a message as the store keeps it, and back: the UTF-16 code
// units as bytes. An odd number of bytes is no text.
std::vector<BYTE> AwayTextBytes(const std::wstring& html);
bool AwayTextFromBytes(const std::vector<BYTE>& bytes, std::wstring& html);
