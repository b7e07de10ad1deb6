// The own buddy icon: which pictures may be one, the recent list, what each
// item of the picker menu leads to, the grid inside the menu, and the menu
// itself tracked by keyboard and mouse.
#include "dialogs/BuddyIconPickerMenu.h"
#include "dialogs/OwnBuddyIcon.h"

#include "aim/AccValues.h"
#include "base/LangIds.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/common/PictureFiles.h"

#include <gdiplus.h>

#include <functional>

namespace {

// Starts GDI+ for each test on top of the shared dialog setup and shuts it down before that setup
// is torn down.
class BuddyIconPickerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr));
    }
    void TearDown() override
    {
        Gdiplus::GdiplusShutdown(gdiplus_);
        DialogTest::TearDown();
    }

    // Reads the raw RecentIcons value at an index, without the checks RecentIcon applies to what
    // it returns.
    static std::wstring Recent(int index)
    {
        return Settings().GetString(L"RecentIcons", std::to_wstring(index).c_str());
    }

    ULONG_PTR gdiplus_ = 0;
};

std::wstring Lang(UINT id)
{
    return LoadLangString(id);
}

// Sides of 15 to 64 pixels fit while 14 and 65 are refused, and 7168 bytes fit while 7169 is too
// large; a file that is no picture, a missing file and a folder all count as WrongSize.
TEST_F(BuddyIconPickerTest, APictureIsAnIconOnlyWithinTheSizeAndByteLimits)
{
    const struct {
        const wchar_t* name;
        int width;
        int height;
        size_t bytes;
        IconFileVerdict verdict;
    } cases[] = {
        {L"14x20.gif", 14, 20, 100, IconFileVerdict::WrongSize},
        {L"15x15.gif", 15, 15, 100, IconFileVerdict::Fits},
        {L"64x64-full.gif", 64, 64, 7168, IconFileVerdict::Fits},
        {L"64x64-over.gif", 64, 64, 7169, IconFileVerdict::TooLarge},
        {L"65x30.gif", 65, 30, 100, IconFileVerdict::WrongSize},
        // A huge picture in a small file is refused by its header, never decoded.
        {L"huge.gif", 30000, 30000, 200, IconFileVerdict::WrongSize},
    };
    for (const auto& c : cases) {
        WriteGifHeader(folder.File(c.name), c.width, c.height, c.bytes);
        EXPECT_EQ(c.verdict, JudgeIconFile(folder.File(c.name))) << c.name;
    }
    WriteFileBytes(folder.File(L"notes.gif"), "no picture here");
    EXPECT_EQ(IconFileVerdict::WrongSize, JudgeIconFile(folder.File(L"notes.gif")));
    EXPECT_EQ(IconFileVerdict::WrongSize, JudgeIconFile(folder.File(L"missing.gif")));
    EXPECT_EQ(IconFileVerdict::WrongSize, JudgeIconFile(folder.Path()));

    // The user is told which rule the picture broke.
    EXPECT_FALSE(CheckIconFile(nullptr, folder.File(L"14x20.gif")));
    EXPECT_FALSE(CheckIconFile(nullptr, folder.File(L"64x64-over.gif")));
    EXPECT_TRUE(CheckIconFile(nullptr, folder.File(L"64x64-full.gif")));
    // Only the two refusals produce boxes, in the order the checks ran; the accepted file adds
    // none.
    EXPECT_EQ((std::vector<std::wstring>{Lang(IDS_ICON_SIZE_REFUSED), Lang(IDS_ICON_FILE_TOO_LARGE)}), Boxes());
}

// AddRecentIcon puts each path at index 0 and keeps repeats; after eight more adds, 7.gif is first
// and 0.gif is eighth, both copies of a.gif have fallen off, and no ninth key is left.
TEST_F(BuddyIconPickerTest, TheRecentListKeepsEightNewestFirstWithRepeats)
{
    AddRecentIcon(L"C:\\pics\\a.gif");
    AddRecentIcon(L"C:\\pics\\a.gif");
    EXPECT_EQ(L"C:\\pics\\a.gif", Recent(0));
    EXPECT_EQ(L"C:\\pics\\a.gif", Recent(1));
    for (int i = 0; i < 8; ++i)
        AddRecentIcon(L"C:\\pics\\" + std::to_wstring(i) + L".gif");
    EXPECT_EQ(L"C:\\pics\\7.gif", RecentIcon(0));
    EXPECT_EQ(L"C:\\pics\\0.gif", RecentIcon(7));
    EXPECT_FALSE(Settings().KeyExists(L"RecentIcons", L"8"));

    // A path too long to be a file name is not offered.
    Settings().WriteString(L"RecentIcons", L"3", (L"C:\\" + std::wstring(300, L'x') + L".gif").c_str());
    EXPECT_EQ(L"", RecentIcon(3));

    ClearRecentIcons();
    EXPECT_FALSE(Settings().SectionExists(L"RecentIcons"));
    EXPECT_EQ(L"", RecentIcon(0));
}

// Choose runs a menu item without tracking the menu; the last argument is the grid cell, -1 where
// no cell applies.
TEST_F(BuddyIconPickerTest, EachMenuItemLeadsToItsResultAndPath)
{
    ASSERT_TRUE(WriteGif(folder.File(L"new.gif"), 48, RGB(0, 128, 0)));
    WriteGifHeader(folder.File(L"small.gif"), 14, 20, 100);
    // old.gif is never written: choosing it from the grid only needs the recent entry.
    AddRecentIcon(folder.File(L"old.gif"));

    std::wstring offered;
    CBuddyIconPickerMenu picker;
    // Replaces the file dialog: it reports a cancel while offered is empty, and otherwise hands
    // offered back as the chosen path.
    picker.SetBrowseDialog([&](HWND, std::wstring* path) {
        if (offered.empty())
            return false;
        *path = offered;
        return true;
    });

    EXPECT_EQ(CBuddyIconPickerMenu::kRecentChosen, picker.Choose(nullptr, CBuddyIconPickerMenu::kGridItem, 0));
    EXPECT_EQ(folder.File(L"old.gif"), picker.Path());
    // An empty cell chooses no icon; a click between cells chooses nothing.
    EXPECT_EQ(CBuddyIconPickerMenu::kRecentChosen, picker.Choose(nullptr, CBuddyIconPickerMenu::kGridItem, 5));
    EXPECT_EQ(L"", picker.Path());
    EXPECT_EQ(CBuddyIconPickerMenu::kNothing, picker.Choose(nullptr, CBuddyIconPickerMenu::kGridItem, -1));
    EXPECT_EQ(CBuddyIconPickerMenu::kIconRemoved, picker.Choose(nullptr, CBuddyIconPickerMenu::kNoIconItem, -1));
    EXPECT_EQ(L"", picker.Path());

    // Browsing: cancelled, refused, accepted.
    EXPECT_EQ(CBuddyIconPickerMenu::kNothing, picker.Choose(nullptr, CBuddyIconPickerMenu::kBrowseItem, -1));
    offered = folder.File(L"small.gif");
    // small.gif is 14x20, so browsing to it shows the size refusal and returns kNothing.
    EXPECT_EQ(CBuddyIconPickerMenu::kNothing, picker.Choose(nullptr, CBuddyIconPickerMenu::kBrowseItem, -1));
    EXPECT_EQ(std::vector<std::wstring>{Lang(IDS_ICON_SIZE_REFUSED)}, Boxes());
    EXPECT_EQ(folder.File(L"old.gif"), Recent(0)) << "a refused picture is not remembered";
    offered = folder.File(L"new.gif");
    // An accepted file becomes the path and goes to the front of the recent list, pushing old.gif
    // to index 1.
    EXPECT_EQ(CBuddyIconPickerMenu::kNewFile, picker.Choose(nullptr, CBuddyIconPickerMenu::kBrowseItem, -1));
    EXPECT_EQ(offered, picker.Path());
    EXPECT_EQ(offered, Recent(0));
    EXPECT_EQ(folder.File(L"old.gif"), Recent(1));

    EXPECT_EQ(CBuddyIconPickerMenu::kNothing, picker.Choose(nullptr, CBuddyIconPickerMenu::kClearRecentItem, -1));
    EXPECT_FALSE(Settings().SectionExists(L"RecentIcons"));
}

// With the layer's cache set to the temp folder, setting from me.gif makes the own icon preference
// hold exactly the file's bytes as hex; an empty path clears it.
TEST_F(BuddyIconPickerTest, SettingTheIconHandsTheFileToTheLayerAndAnEmptyPathRemovesIt)
{
    ASSERT_TRUE(WriteGif(folder.File(L"me.gif"), 48, RGB(200, 0, 0)));
    const std::string file = ReadFileBytes(folder.File(L"me.gif"));
    ASSERT_FALSE(file.empty());
    ASSERT_LE(file.size(), kMaxIconFileBytes);

    // The layer keeps its copy of the icon in its cache: the test's folder.
    ASSERT_HRESULT_SUCCEEDED(WritePreference(session.Get(), L"aimcc.folders.bartCache",
                                             ScopedVariant(folder.Path()).value()));
    ASSERT_TRUE(SetBuddyIconFromFile(nullptr, session.Get(), kOwnBuddyIconPreference, folder.File(L"me.gif")));
    EXPECT_EQ(HexText(file), OwnIconHex(session.Get()));
    EXPECT_TRUE(SetBuddyIconFromFile(nullptr, session.Get(), kOwnBuddyIconPreference, L""));
    EXPECT_EQ(L"", OwnIconHex(session.Get()));

    // A file grown past the limit since it was chosen, or gone, is refused aloud.
    WriteGifHeader(folder.File(L"grown.gif"), 48, 48, kMaxIconFileBytes + 1);
    EXPECT_FALSE(SetBuddyIconFromFile(nullptr, session.Get(), kOwnBuddyIconPreference, folder.File(L"grown.gif")));
    EXPECT_FALSE(SetBuddyIconFromFile(nullptr, session.Get(), kOwnBuddyIconPreference, folder.File(L"gone.gif")));
    EXPECT_EQ(2u, Boxes().size());
    for (const std::wstring& box : Boxes())
        EXPECT_EQ(Lang(IDS_ICON_NOT_CHANGED), box);
}

// The expected cells fit 53-pixel steps after a 5-pixel margin, four across and two down:
// (200,100) gives column (200-5)/53 = 3 and row (100-5)/53 = 1, so cell 4 + 3 = 7, while (220,10)
// lands in column 4 and (10,112) in row 2, both outside the grid, and (2,2) is in the margin.
TEST_F(BuddyIconPickerTest, TheGridPlacesEightCellsAndShowsTheProgramIconForMissingPictures)
{
    const struct {
        POINT point;
        int cell;
    } hits[] = {
        {{5, 5}, 0},    {{57, 57}, 0},   {{58, 10}, 1},   {{5 + 53 * 3 + 20, 40}, 3},
        {{10, 58}, 4},  {{200, 100}, 7}, {{2, 2}, -1},    {{220, 10}, -1},
        {{10, 112}, -1},
    };
    for (const auto& hit : hits)
        EXPECT_EQ(hit.cell, CListMenu::CellAt(hit.point)) << hit.point.x << "," << hit.point.y;

    // one.gif is added last and so fills cell 0 with its picture; missing.gif in cell 1 and the
    // empty cells 2 to 7 all show the program icon.
    ASSERT_TRUE(WriteGif(folder.File(L"one.gif"), 32, RGB(0, 0, 255)));
    AddRecentIcon(folder.File(L"missing.gif"));
    AddRecentIcon(folder.File(L"one.gif"));
    CListMenu grid;
    grid.Load(nullptr);
    EXPECT_FALSE(grid.ShowsStandIn(0));
    for (int cell = 1; cell < CListMenu::kCells; ++cell)
        EXPECT_TRUE(grid.ShowsStandIn(cell)) << cell;
    ClearRecentIcons();
    grid.Load(nullptr);
    for (int cell = 0; cell < CListMenu::kCells; ++cell)
        EXPECT_TRUE(grid.ShowsStandIn(cell)) << cell;
}

// The menu itself, tracked for real: steps run from a timer inside the
// menu's own loop, with the menu's window found by its class.
std::function<bool(HWND)> g_menuStep;

// Runs on a thread timer, which the menu's own message loop dispatches while the menu is tracked.
// #32768 is the system class of popup menus; until one is visible the step waits for the next
// tick, and a step that reports done stops the timer.
void CALLBACK RunMenuStep(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu))
        return;
    if (g_menuStep(menu))
        KillTimer(nullptr, timer);
}

// Down three times then Return picks the third item, expected to remove the icon; on the third
// step the menu window is also asked WM_USER, and the grid answers with its identifier once it has
// taken over that window.
TEST_F(BuddyIconPickerTest, TheTrackedMenuAnswersTheItemAndTheCellClicked)
{
    ASSERT_TRUE(WriteGif(folder.File(L"cell.gif"), 48, RGB(10, 20, 30)));
    AddRecentIcon(folder.File(L"cell.gif"));
    AddRecentIcon(folder.File(L"other.gif"));
    TestWindow owner(300, 200);

    // By keyboard: down to the third item, "no buddy icon".
    int step = 0;
    LRESULT gridAnswer = 0;
    g_menuStep = [&](HWND menu) {
        if (step < 4) {
            // Keys are posted, not sent, so the menu loop handles them in its own order after this
            // callback returns.
            PostMessageW(menu, WM_KEYDOWN, step < 3 ? VK_DOWN : VK_RETURN, 0);
            if (step == 2)
                gridAnswer = SendMessageW(menu, WM_USER, 0, 0);
            ++step;
        }
        return step == 4;
    };
    SetTimer(nullptr, 0, 10, RunMenuStep);
    {
        CBuddyIconPickerMenu picker;
        EXPECT_EQ(CBuddyIconPickerMenu::kIconRemoved, picker.PickBuddyIcon(0, 100, 100, owner.Hwnd(), nullptr));
        EXPECT_EQ(L"", picker.Path());
    }
    EXPECT_EQ(CListMenu::kIdentifier, gridAnswer) << "the grid takes the open menu's window";

    // By mouse: the second cell of the grid, which holds cell.gif.
    CBuddyIconPickerMenu picker;
    step = 0;
    int hovered = -2;
    g_menuStep = [&](HWND menu) {
        RECT item = {};
        if (!GetMenuItemRect(nullptr, picker.Menu(), 0, &item))
            return false;
        // The whole grid fits in its item.
        EXPECT_GE(item.right - item.left, CListMenu::kWidth + 5);
        // 5 for the margin, 53 to reach the second column and 26 to its middle, with the same for
        // the first row: the centre of cell 1 in the CellAt steps.
        POINT screen = {item.left + 5 + 53 + 26, item.top + 5 + 26};
        const LPARAM at = MAKELPARAM(screen.x, screen.y);
        SetCursorPos(screen.x, screen.y);
        // Step 0 only moves the mouse; the hovered cell is read on the next tick, after the move
        // was handled, and then the click is posted.
        if (step == 0) {
            PostMessageW(menu, WM_MOUSEMOVE, 0, at);
        } else if (step == 1) {
            hovered = picker.Grid().Hovered();
            PostMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(menu, WM_LBUTTONUP, 0, at);
        }
        return ++step == 2;
    };
    SetTimer(nullptr, 0, 10, RunMenuStep);
    EXPECT_EQ(CBuddyIconPickerMenu::kRecentChosen, picker.PickBuddyIcon(0, 100, 100, owner.Hwnd(), nullptr));
    // cell.gif was added before other.gif, so newest first puts it in cell 1.
    EXPECT_EQ(1, hovered);
    EXPECT_EQ(folder.File(L"cell.gif"), picker.Path());
}

} // namespace
