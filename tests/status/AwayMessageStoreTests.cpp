// The away-message library on a real settings file: what it writes is read
// back through the file, and the file's own text is looked at where the
// layout is what matters (consecutive category numbers, the default's
// empty key).
#include "base/Ini.h"
#include "base/StringConv.h"
#include "status/AwayMessageStore.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Titles = std::vector<std::wstring>;

class AwayMessageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ini.SetPath(file.c_str()); }

    std::string Raw() const { return ReadFileBytes(file); }
    std::wstring Text(const std::wstring& category, const std::wstring& title) const
    {
        std::wstring html;
        return store.ReadText({category, title}, html) ? html : L"<unreadable>";
    }

    TempFolder folder;
    std::wstring file = folder.File(L"Velmora.ini");
    CIni ini;
    CAwayMessageStore store{ini, L"Alice Demo"};
};

TEST_F(AwayMessageStoreTest, MessagesGoToTheirCategoriesSectionsPerAccount)
{
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Meeting"}, L"<b>In a meeting</b>"));
    ASSERT_TRUE(store.WriteMessage({L"Home", L"Dinner"}, L"Eating"));
    ASSERT_TRUE(store.WriteMessage({L"", L"Gone"}, L"Just gone"));
    // A category differing only in case is the one there is: the file's
    // section names ignore case.
    ASSERT_TRUE(store.WriteMessage({L"WORK", L"Call"}, L"On the phone"));

    EXPECT_EQ((Titles{L"Work", L"Home"}), store.Categories());
    EXPECT_EQ((Titles{L"Meeting", L"Call"}), store.Titles(L"Work"));
    EXPECT_EQ(L"<b>In a meeting</b>", Text(L"Work", L"Meeting"));
    EXPECT_EQ(L"Just gone", Text(L"", L"Gone"));
    const std::string raw = Raw();
    EXPECT_NE(std::string::npos, raw.find("[Settings.AwayMsgs.Cats.AliceDemo]\r\n0=Work\r\n1=Home\r\n")) << raw;
    EXPECT_NE(std::string::npos, raw.find("[Settings.AwayMsgs.Cat.Work.AliceDemo]")) << raw;
    EXPECT_NE(std::string::npos, raw.find("[Settings.AwayMsgs.NoCat.AliceDemo]\r\nGone=4A007500")) << raw;

    // Another account has a library of its own.
    const CAwayMessageStore bob(ini, L"Bob");
    EXPECT_TRUE(bob.Categories().empty());
    EXPECT_TRUE(bob.Titles(L"").empty());
}

TEST_F(AwayMessageStoreTest, TextsComeBackWhole)
{
    const std::wstring texts[] = {
        L"line one\r\nline two\nthree",
        L"semi; colon = equals [brackets]",
        L"\u00e9t\u00e9 \u65e5\u672c \U0001F600",
        std::wstring(1024, L'x'),
    };
    for (const std::wstring& html : texts) {
        ASSERT_TRUE(store.WriteMessage({L"", L"m"}, html));
        EXPECT_EQ(html, Text(L"", L"m"));
    }
    // A value that is not whole UTF-16 (an odd number of bytes) is no text.
    ini.WriteString(L"Settings.AwayMsgs.NoCat.AliceDemo", L"odd", L"414243");
    std::wstring html;
    EXPECT_FALSE(store.ReadText({L"", L"odd"}, html));
}

TEST_F(AwayMessageStoreTest, NamesTheFileCannotHoldAreRefusedAndNothingIsWritten)
{
    struct Case {
        std::wstring name;
        AwayNameProblem problem;
    } cases[] = {
        {L"", AwayNameProblem::Empty},
        {L"a=b", AwayNameProblem::Unstorable},
        {L"a]b", AwayNameProblem::Unstorable},
        {L"[a", AwayNameProblem::Unstorable},
        {L";a", AwayNameProblem::Unstorable},
        {L"a\r\nb", AwayNameProblem::Unstorable},
        {L"a\nb", AwayNameProblem::Unstorable},
        {L"a\tb", AwayNameProblem::Unstorable},
        {L" a", AwayNameProblem::Unstorable},
        {L"a ", AwayNameProblem::Unstorable},
        {L"\"a\"", AwayNameProblem::Unstorable},
        {std::wstring(65, L'x'), AwayNameProblem::TooLong},
        {std::wstring(64, L'x'), AwayNameProblem::None},
        {L"a;b \"c\" d", AwayNameProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(c.problem, CheckAwayName(c.name));
        const bool storable = c.problem == AwayNameProblem::None;
        EXPECT_EQ(storable, store.WriteMessage({L"", c.name}, L"as title"));
        // An empty category is no category at all, and takes anything.
        if (!c.name.empty()) {
            EXPECT_EQ(storable, store.WriteMessage({c.name, L"t"}, L"as category"));
        }
        if (storable) {
            EXPECT_EQ(L"as title", Text(L"", c.name));
            EXPECT_EQ(L"as category", Text(c.name, L"t"));
        }
    }
    // Only the storable names reached the file.
    EXPECT_EQ((Titles{std::wstring(64, L'x'), L"a;b \"c\" d"}), store.Categories());
    EXPECT_EQ((Titles{std::wstring(64, L'x'), L"a;b \"c\" d"}), store.Titles(L""));
}

TEST_F(AwayMessageStoreTest, TheDefaultComesBackWithAndWithoutCategory)
{
    EXPECT_FALSE(store.Default());
    ASSERT_TRUE(store.SetDefault({L"Work", L"Meeting"}));
    ASSERT_TRUE(store.Default());
    EXPECT_EQ(L"Work", store.Default()->category);
    EXPECT_EQ(L"Meeting", store.Default()->title);

    // Without category the key is empty, and the file lists no such key:
    // the default is read from the section's line.
    ASSERT_TRUE(store.SetDefault({L"", L"Gone"}));
    EXPECT_NE(std::string::npos, Raw().find("[Settings.AwayMsgs.Default.AliceDemo]\r\n=Gone\r\n")) << Raw();
    ASSERT_TRUE(store.Default());
    EXPECT_EQ(L"", store.Default()->category);
    EXPECT_EQ(L"Gone", store.Default()->title);

    // Deleting the default message clears it.
    ASSERT_TRUE(store.WriteMessage({L"", L"Gone"}, L"x"));
    ASSERT_TRUE(store.DeleteMessage({L"", L"Gone"}));
    EXPECT_FALSE(store.Default());
    EXPECT_TRUE(store.Titles(L"").empty());
}

TEST_F(AwayMessageStoreTest, DeletingACategoryWithItsMessagesKeepsTheNumbersConsecutive)
{
    for (const wchar_t* category : {L"A", L"B", L"C"})
        ASSERT_TRUE(store.WriteMessage({category, L"m"}, category));
    ASSERT_TRUE(store.SetDefault({L"B", L"m"}));

    ASSERT_TRUE(store.DeleteCategory(L"b", false));
    EXPECT_EQ((Titles{L"A", L"C"}), store.Categories());
    EXPECT_NE(std::string::npos, Raw().find("0=A\r\n1=C\r\n")) << Raw();
    EXPECT_EQ(std::string::npos, Raw().find("Cat.B.")) << Raw();
    EXPECT_FALSE(store.Default()) << "the default went with its category";
    EXPECT_TRUE(store.Titles(L"").empty());
}

TEST_F(AwayMessageStoreTest, DeletingACategoryButKeepingItsMessagesRenamesClashes)
{
    const std::wstring longTitle(64, L'L');
    ASSERT_TRUE(store.WriteMessage({L"", L"Lunch"}, L"old lunch"));
    ASSERT_TRUE(store.WriteMessage({L"", L"lunch_1"}, L"older lunch"));
    ASSERT_TRUE(store.WriteMessage({L"", longTitle}, L"long old"));
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Lunch"}, L"work lunch"));
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Meeting"}, L"meeting"));
    ASSERT_TRUE(store.WriteMessage({L"Work", longTitle}, L"long new"));
    ASSERT_TRUE(store.WriteMessage({L"Home", L"Dinner"}, L"dinner"));
    ASSERT_TRUE(store.SetDefault({L"Work", L"Lunch"}));

    ASSERT_TRUE(store.DeleteCategory(L"Work", true));
    EXPECT_EQ((Titles{L"Home"}), store.Categories());
    EXPECT_NE(std::string::npos, Raw().find("[Settings.AwayMsgs.Cats.AliceDemo]\r\n0=Home\r\n")) << Raw();
    // "_1" is taken (in another case), so the lunch became "_2"; the long
    // title was cut to make room for its number.
    const std::wstring longMoved = std::wstring(62, L'L') + L"_1";
    EXPECT_EQ(L"old lunch", Text(L"", L"Lunch"));
    EXPECT_EQ(L"older lunch", Text(L"", L"lunch_1"));
    EXPECT_EQ(L"work lunch", Text(L"", L"Lunch_2"));
    EXPECT_EQ(L"meeting", Text(L"", L"Meeting"));
    EXPECT_EQ(L"long old", Text(L"", longTitle));
    EXPECT_EQ(L"long new", Text(L"", longMoved));
    EXPECT_EQ(AwayNameProblem::None, CheckAwayName(longMoved));
    EXPECT_EQ(L"dinner", Text(L"Home", L"Dinner"));
    // The default followed its message.
    ASSERT_TRUE(store.Default());
    EXPECT_EQ(L"", store.Default()->category);
    EXPECT_EQ(L"Lunch_2", store.Default()->title);
}

TEST_F(AwayMessageStoreTest, CategoriesMoveAndRename)
{
    for (const wchar_t* category : {L"A", L"B", L"C"})
        ASSERT_TRUE(store.WriteMessage({category, L"m"}, category));
    ASSERT_TRUE(store.SetDefault({L"C", L"m"}));

    EXPECT_TRUE(store.MoveCategory(2, -1));
    EXPECT_EQ((Titles{L"A", L"C", L"B"}), store.Categories());
    EXPECT_FALSE(store.MoveCategory(0, -1));
    EXPECT_FALSE(store.MoveCategory(2, 1));
    EXPECT_EQ((Titles{L"A", L"C", L"B"}), store.Categories());

    ASSERT_TRUE(store.RenameCategory(L"C", L"Sea"));
    EXPECT_EQ((Titles{L"A", L"Sea", L"B"}), store.Categories());
    EXPECT_EQ(L"C", Text(L"Sea", L"m"));
    EXPECT_EQ(std::string::npos, Raw().find("Cat.C.")) << Raw();
    ASSERT_TRUE(store.Default());
    EXPECT_EQ(L"Sea", store.Default()->category);
    // A change of case only keeps the section.
    ASSERT_TRUE(store.RenameCategory(L"sea", L"SEA"));
    EXPECT_EQ(L"C", Text(L"SEA", L"m"));
    // Onto another category's name, or a name the file cannot hold: refused.
    EXPECT_FALSE(store.RenameCategory(L"SEA", L"a"));
    EXPECT_FALSE(store.RenameCategory(L"SEA", L"x=y"));
    EXPECT_FALSE(store.RenameCategory(L"missing", L"Z"));
    EXPECT_EQ((Titles{L"A", L"SEA", L"B"}), store.Categories());
}

TEST_F(AwayMessageStoreTest, DeletingTheUncategorizedMessagesLeavesTheCategories)
{
    ASSERT_TRUE(store.WriteMessage({L"", L"a"}, L"1"));
    ASSERT_TRUE(store.WriteMessage({L"Work", L"b"}, L"2"));
    ASSERT_TRUE(store.SetDefault({L"", L"a"}));
    ASSERT_TRUE(store.DeleteUncategorized());
    EXPECT_TRUE(store.Titles(L"").empty());
    EXPECT_EQ(L"2", Text(L"Work", L"b"));
    EXPECT_FALSE(store.Default());
}

} // namespace
