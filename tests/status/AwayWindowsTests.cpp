// The away-message editor as a real window over a real settings file, its
// message editor the plain-text stand-in it becomes where no HTML engine
// loads the page: saving (and refusing), the lists, the context menus with
// their questions answered by the test, the placement.
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/StringConv.h"
#include "base/WindowPlacement.h"
#include "status/AwayMessageStore.h"
#include "status/EditAwayMsgWnd.h"
#include "status/QuickAwayMsgWnd.h"
#include "tests/common/TestSupport.h"
#include "tests/html/FakeBrowser.h"
#include "tests/html/HtmlTestSupport.h"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <string>
#include <vector>

namespace {

using Titles = std::vector<std::wstring>;

std::vector<std::wstring> g_boxes;
// The button RecordBox reports as pressed. Tests set it to IDCANCEL, IDNO or IDYES before a
// command that asks a question, and SetUp puts it back to IDOK.
int g_answer = IDOK;

// Installed through SetMessageBoxFunction, so no real box appears: it records the text and answers
// with g_answer, ignoring the owner window and the style flags.
int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return g_answer;
}

std::wstring WindowText(HWND window)
{
    // One more than the reported length leaves room for the NUL that GetWindowTextW writes; the
    // string is then cut to the count actually copied, which excludes that NUL.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> ListTexts(HWND list)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < ListBox_GetCount(list); ++i) {
        // Sized like WindowText: room for the NUL, then trimmed to the copied length.
        std::wstring text(static_cast<size_t>(ListBox_GetTextLen(list, i)) + 1, L'\0');
        text.resize(static_cast<size_t>(ListBox_GetText(list, i, text.data())));
        texts.push_back(text);
    }
    return texts;
}

// Returns the item data of each row. The tests below expect 0 on the rows for Work and its
// message, and -1 on the rows for messages without a category.
std::vector<LRESULT> ListMarkers(HWND list)
{
    std::vector<LRESULT> markers;
    for (int i = 0; i < ListBox_GetCount(list); ++i)
        markers.push_back(ListBox_GetItemData(list, i));
    return markers;
}

class AwayEditorTest : public HtmlTest {
protected:
    void SetUp() override
    {
        // With every fake browser failing to navigate, the editor falls back to its plain text
        // box, which Open then checks through PlainText.
        HtmlTest::SetUp();
        // No HTML engine: the editor is the plain text box.
        FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
        // Only the path is set here: the file is created once something is written, which lets the
        // refusal test check that no file exists.
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // Loaded only as a data file, so none of its code runs. The module is handed to
        // SetMediaModule until TearDown clears it.
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media.get());
        g_boxes.clear();
        g_answer = IDOK;
        SetMessageBoxFunction(&RecordBox);
    }

    void TearDown() override
    {
        // Destroys the editor before the settings path and hooks are cleared, so anything it does
        // while closing still reaches this test's file and hooks.
        editor.reset();
        SetMessageBoxFunction(nullptr);
        FakeBrowserRegistration::SetConfigure(nullptr);
        Settings().SetPath(nullptr);
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
    // returning void, and this helper returns a reference.
    CEditAwayMsgWnd& Open()
    {
        editor = std::make_unique<CEditAwayMsgWnd>();
        EXPECT_TRUE(editor->Open(nullptr));
        EXPECT_TRUE(editor->Editor() && editor->Editor()->PlainText());
        return *editor;
    }

    // Returns Save's own result. It is false when Save refuses, and then the only trace of the
    // attempt is what RecordBox collected.
    bool SaveAs(const std::wstring& category, const std::wstring& title, const std::wstring& text)
    {
        editor->SetFields(category, title);
        editor->Editor()->SetMessageText(text);
        return editor->Save();
    }

    HWND Item(int id) const { return GetDlgItem(editor->Hwnd(), id); }
    std::wstring Text(const std::wstring& category, const std::wstring& title) const
    {
        std::wstring html;
        return store.ReadText({category, title}, html) ? html : L"<unreadable>";
    }

    TempFolder folder;
    ScopedModule media;
    // Uses the same settings with an empty account name; the reads through it below find what the
    // editor, opened with no account, saved.
    CAwayMessageStore store{Settings(), L""};
    std::unique_ptr<CEditAwayMsgWnd> editor;
};

TEST_F(AwayEditorTest, SavingStoresTheTypedMessageUnderItsTitle)
{
    CEditAwayMsgWnd& window = Open();
    ASSERT_TRUE(SaveAs(L"Work", L"Meeting", L"In a meeting\nback at 3"));
    ASSERT_TRUE(SaveAs(L"", L"Gone", L"gone <home>"));
    EXPECT_TRUE(g_boxes.empty());
    // Plain text is stored as HTML: the newline became <BR> and the whole text is wrapped in HTML
    // and BODY tags.
    EXPECT_EQ(L"<HTML><BODY>In a meeting<BR>back at 3</BODY></HTML>", Text(L"Work", L"Meeting"));
    // The angle brackets of typed text are escaped, so they cannot become tags.
    EXPECT_EQ(L"<HTML><BODY>gone &lt;home&gt;</BODY></HTML>", Text(L"", L"Gone"));

    // The category list ends with the row for the messages without one.
    EXPECT_EQ((Titles{L"Work", LoadLangString(IDS_UNCATEGORIZED)}),
              ListTexts(Item(CEditAwayMsgWnd::kCategoryList)));
    EXPECT_EQ((std::vector<LRESULT>{0, -1}), ListMarkers(Item(CEditAwayMsgWnd::kCategoryList)));
    EXPECT_EQ((Titles{L"Meeting", L"Gone"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));
    EXPECT_EQ((std::vector<LRESULT>{0, -1}), ListMarkers(Item(CEditAwayMsgWnd::kMessageList)));

    // Choosing a message shows it again; saving it under the same title
    // (in another case) replaces it.
    window.StartNew();
    // Row 0 of the message list is Work's Meeting, so both fields and the editor are filled from
    // it.
    window.ShowMessage(0);
    EXPECT_EQ(L"Meeting", WindowText(Item(CEditAwayMsgWnd::kTitleField)));
    EXPECT_EQ(L"Work", WindowText(Item(CEditAwayMsgWnd::kCategoryField)));
    std::wstring shown;
    ASSERT_TRUE(window.Editor()->GetMessageHtml(&shown));
    EXPECT_EQ(Text(L"Work", L"Meeting"), shown);
    // "work" and "MEETING" match the stored names without regard to case, so the existing message
    // is replaced and the list keeps two rows.
    ASSERT_TRUE(SaveAs(L"work", L"MEETING", L"moved"));
    EXPECT_EQ(L"<HTML><BODY>moved</BODY></HTML>", Text(L"Work", L"Meeting"));
    EXPECT_EQ((Titles{L"Meeting", L"Gone"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));
}

TEST_F(AwayEditorTest, SavingRefusesWhatCannotBeStoredWithAReason)
{
    Open();
    struct Case {
        const wchar_t* category;
        std::wstring title;
        std::wstring box;
    } cases[] = {
        {L"", L"  ", LoadLangString(IDS_AWAY_TITLE_MISSING)},
        {L"", L"a=b", FormatLangString(IDS_AWAY_NAME_UNSTORABLE, {L"a=b", L"64"})},
        {L"", L";note", FormatLangString(IDS_AWAY_NAME_UNSTORABLE, {L";note", L"64"})},
        {L"[x]", L"t", FormatLangString(IDS_AWAY_NAME_UNSTORABLE, {L"[x]", L"64"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.title));
        g_boxes.clear();
        // Each refusal shows exactly one box. A title of spaces counts as missing, and the other
        // names are reported with the 64-character limit.
        EXPECT_FALSE(SaveAs(c.category, c.title, L"text"));
        EXPECT_EQ((Titles{c.box}), g_boxes);
    }
    // The field takes no more than a title may have.
    SetWindowTextW(Item(CEditAwayMsgWnd::kTitleField), L"");
    // Seventy typed characters stop at 64, the longest title CheckAwayName accepts.
    for (int i = 0; i < 70; ++i)
        SendMessageW(Item(CEditAwayMsgWnd::kTitleField), WM_CHAR, L'x', 0);
    EXPECT_EQ(64, GetWindowTextLengthW(Item(CEditAwayMsgWnd::kTitleField)));
    EXPECT_FALSE(FileExists(folder.File(L"Velmora.ini"))) << "nothing was written";
}

TEST_F(AwayEditorTest, TheCategoryMenuMovesListsAndDeletes)
{
    CEditAwayMsgWnd& window = Open();
    // Sets up categories A and B plus an uncategorized message whose title clashes with B's, for
    // the keep-messages deletion below.
    ASSERT_TRUE(SaveAs(L"A", L"a1", L"1"));
    ASSERT_TRUE(SaveAs(L"B", L"b1", L"2"));
    ASSERT_TRUE(SaveAs(L"", L"b1", L"3"));

    // Up is grey on the first row, down on the last category; the row
    // without category moves neither way.
    auto grey = [&](int row, UINT command) {
        // Each call builds its own menu and destroys it after reading, so only the chosen row's
        // state is seen.
        HMENU menu = window.BuildCategoryMenu(row);
        const bool greyed = (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
        DestroyMenu(menu);
        return greyed;
    };
    // Row 0 is A, row 1 is B (the last category) and row 2 is the uncategorized row.
    EXPECT_TRUE(grey(0, CEditAwayMsgWnd::kCategoryUp));
    EXPECT_FALSE(grey(0, CEditAwayMsgWnd::kCategoryDown));
    EXPECT_FALSE(grey(1, CEditAwayMsgWnd::kCategoryUp));
    EXPECT_TRUE(grey(1, CEditAwayMsgWnd::kCategoryDown));
    EXPECT_TRUE(grey(2, CEditAwayMsgWnd::kCategoryUp));
    EXPECT_TRUE(grey(2, CEditAwayMsgWnd::kCategoryDown));

    // B moves above A, so row 1 becomes A for the next two commands.
    window.RunCategoryCommand(1, CEditAwayMsgWnd::kCategoryUp);
    EXPECT_EQ((Titles{L"B", L"A"}), store.Categories());
    window.RunCategoryCommand(1, CEditAwayMsgWnd::kCategoryListOnly);
    EXPECT_EQ((Titles{L"a1"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));
    // The list then shows every message: B's, then A's, then the one without a category.
    window.RunCategoryCommand(1, CEditAwayMsgWnd::kCategoryListAll);
    EXPECT_EQ((Titles{L"b1", L"a1", L"b1"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));

    // Cancel keeps the category; No keeps its message under a free title.
    g_answer = IDCANCEL;
    window.RunCategoryCommand(0, CEditAwayMsgWnd::kCategoryDelete);
    EXPECT_EQ((Titles{LoadLangString(IDS_DELETE_CATEGORY_QUESTION)}), g_boxes);
    EXPECT_EQ((Titles{L"B", L"A"}), store.Categories());
    g_answer = IDNO;
    // Row 0 is still B. On No its b1 moves to the uncategorized messages, where b1 is taken, so it
    // becomes b1_1.
    window.RunCategoryCommand(0, CEditAwayMsgWnd::kCategoryDelete);
    EXPECT_EQ((Titles{L"A"}), store.Categories());
    EXPECT_EQ(L"<HTML><BODY>2</BODY></HTML>", Text(L"", L"b1_1"));
    EXPECT_EQ((Titles{L"a1", L"b1", L"b1_1"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));
    // Yes takes the messages with it; OK on the last row deletes those
    // without category.
    g_answer = IDYES;
    // Row 0 is now A, and it goes together with a1.
    window.RunCategoryCommand(0, CEditAwayMsgWnd::kCategoryDelete);
    EXPECT_TRUE(store.Categories().empty());
    EXPECT_TRUE(store.Titles(L"A").empty());
    g_boxes.clear();
    g_answer = IDOK;
    // With no categories left, row 0 is the uncategorized row, which asks a different question and
    // deletes those messages on OK.
    window.RunCategoryCommand(0, CEditAwayMsgWnd::kCategoryDelete);
    EXPECT_EQ((Titles{LoadLangString(IDS_DELETE_UNCATEGORIZED_QUESTION)}), g_boxes);
    EXPECT_TRUE(store.Titles(L"").empty());
    EXPECT_TRUE(ListTexts(Item(CEditAwayMsgWnd::kMessageList)).empty());
}

TEST_F(AwayEditorTest, TheMessageMenuSetsTheDefaultAndDeletes)
{
    CEditAwayMsgWnd& window = Open();
    ASSERT_TRUE(SaveAs(L"Work", L"Lunch", L"1"));
    ASSERT_TRUE(SaveAs(L"", L"Gone", L"2"));
    // Row 0 is Work's Lunch and row 1 is Gone.
    window.RunMessageCommand(1, CEditAwayMsgWnd::kMessageSetDefault);
    ASSERT_TRUE(store.Default());
    EXPECT_EQ(L"", store.Default()->category);
    EXPECT_EQ(L"Gone", store.Default()->title);
    window.RunMessageCommand(0, CEditAwayMsgWnd::kMessageSetDefault);
    EXPECT_EQ(L"Work", store.Default()->category);

    // Deleting the message that is the default also clears the default.
    window.RunMessageCommand(0, CEditAwayMsgWnd::kMessageDelete);
    EXPECT_EQ((Titles{L"Gone"}), ListTexts(Item(CEditAwayMsgWnd::kMessageList)));
    EXPECT_TRUE(store.Titles(L"Work").empty());
    EXPECT_FALSE(store.Default());

    // A category renamed from the category field keeps its messages.
    ASSERT_TRUE(SaveAs(L"Work", L"Lunch", L"1"));
    // The new name is taken from the category field, and the empty title does not matter to the
    // rename.
    window.SetFields(L"Office", L"");
    window.RunCategoryCommand(0, CEditAwayMsgWnd::kCategoryRename);
    EXPECT_EQ((Titles{L"Office"}), store.Categories());
    EXPECT_EQ(L"<HTML><BODY>1</BODY></HTML>", Text(L"Office", L"Lunch"));
}

TEST_F(AwayEditorTest, ClosingKeepsThePlacement)
{
    CEditAwayMsgWnd& window = Open();
    MoveWindow(window.Hwnd(), 40, 50, 640, 450, TRUE);
    // Closing destroys the window (Hwnd becomes null) and writes its placement under EditAwayMsg.
    SendMessageW(window.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, window.Hwnd());
    WINDOWPLACEMENT placement = {};
    ASSERT_TRUE(ReadWindowPlacement(Settings(), L"EditAwayMsg", placement));
    EXPECT_EQ(40, placement.rcNormalPosition.left);
    // The width is right minus left: 680 - 40 = 640.
    EXPECT_EQ(640, placement.rcNormalPosition.right - placement.rcNormalPosition.left);

    // Opened again, it comes back there.
    ASSERT_TRUE(window.Open(nullptr));
    RECT rect = {};
    GetWindowRect(window.Hwnd(), &rect);
    EXPECT_EQ(40, rect.left);
    // The height survives as well: bottom - top = 450.
    EXPECT_EQ(450, rect.bottom - rect.top);
}

} // namespace
