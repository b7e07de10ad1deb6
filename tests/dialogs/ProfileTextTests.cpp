// The profile editor's rules on plain text: the page colour of a stored
// profile and the account's length limit.
#include "dialogs/ProfileText.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileTextTest, ThePageColourComesFromTheBodyTag)
{
    struct Case {
        const wchar_t* xhtml;
        const wchar_t* color; // null: none
    } cases[] = {
        {L"<html><body bgcolor=\"#FFEECC\"><p>Hi</p></body></html>", L"#FFEECC"},
        {L"<html><body bgcolor=#102030>Hi</body></html>", L"#102030"},
        {L"<HTML><BODY BGCOLOR=\"red\">Hi</BODY></HTML>", L"red"},
        {L"<body bgcolor=\"#FFFFFF\" text=\"#000000\">x</body>", L"#FFFFFF"},
        {L"<body bgcolor=#ABCDEF/>", L"#ABCDEF"},
        {L"<html><body>no colour</body></html>", nullptr},
        {L"<body text=\"#000000\" bgcolor=\"#FFFFFF\">the marker is the tag's start</body>", nullptr},
        {L"<body bgcolor=\"\">empty</body>", nullptr},
        {L"<body bgcolor=\"#FFFFFF", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::wstring> color = ProfileBackgroundColor(c.xhtml);
        if (c.color) {
            ASSERT_TRUE(color.has_value()) << c.xhtml;
            EXPECT_EQ(c.color, *color) << c.xhtml;
        } else {
            EXPECT_FALSE(color.has_value()) << c.xhtml;
        }
    }
}

TEST(ProfileTextTest, TheLimitCountsTwoForEachCharacter)
{
    struct Case {
        std::optional<long> limit;
        size_t characters;
        bool fits;
    } cases[] = {
        {1024, 512, true},   // exactly half the limit
        {1024, 513, false},  // one character more
        {1024, 0, true},
        {1025, 512, true},
        {0, 0, true},
        {0, 1, false},
        {-1, 0, false},      // a nonsense limit takes nothing
        {std::nullopt, 100000, true}, // no limit reported: any length
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, ProfileFitsLimit(c.limit, c.characters))
            << (c.limit ? *c.limit : -99) << " / " << c.characters;
}

} // namespace
