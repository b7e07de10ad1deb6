/*
 * Tests for the colour picker menu, run against a real menu and real palette picture. DrawItem
 * records where the two selector boxes go, and SelectorBoxAt answers hits from those records.
 * PickFromPalette turns a point in the picture into a colour and stores it in the slot of the
 * current target. Track, driven by scripted clicks, keeps the menu open after a box click. The
 * current target is static state on CColourPickerMenu, so the fixture resets it to 0 before and
 * after each test.
 */
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/common/MenuClicker.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestWindows.h"
#include "ui/ColourPickerMenu.h"

#include <gtest/gtest.h>


namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Each test starts with target 0, because a target left set by one test would decide which slot
// the next test's picks land in.
class ColourPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.Loaded());
        CColourPickerMenu::SetCurrentTarget(0);
    }
    void TearDown() override { CColourPickerMenu::SetCurrentTarget(0); }

    CMediaLibraryScope media{true};
};

// The palette picture's bottom row of cells holds greys from white (left)
// to black (right).
POINT BottomLeftOf(const RECT& palette) { return {palette.left + 2, palette.bottom - 3}; }
// Both points sit just inside the picture's corners: 2 pixels in from the side and 3 up from the
// bottom, so they land in the bottom row of grey cells.
POINT BottomRightOf(const RECT& palette) { return {palette.right - 2, palette.bottom - 3}; }

TEST_F(ColourPickerTest, SelectorBoxesAreHitWhereTheyWereDrawn)
{
    CColourPickerMenu picker;
    const COLORREF defaults[2] = {0xF9F6EC, kBlack};
    ASSERT_TRUE(picker.Build(defaults, true, true));
    // Before any DrawItem call no box position is known, so every point misses.
    EXPECT_EQ(-1, picker.SelectorBoxAt({50, 10})); // nothing drawn yet

    // A selector item 80 wide at (10, 5): centre 50, boxes 28..48 and 52..72.
    ScopedWindowDC screen(nullptr);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = kColourSelectorItem;
    draw.hDC = screen.get();
    draw.rcItem = {10, 5, 90, 27};
    ASSERT_TRUE(picker.DrawItem(draw));

    // The right and bottom edges are exclusive, so x 48 and x 72 miss. The gap from 48 to 51
    // around the centre belongs to neither box. Rows 5 and 26 are the item's own edge rows, so the
    // boxes only span y 6..25.
    const struct {
        POINT point;
        int box;
    } cases[] = {
        {{28, 6}, 0}, {{47, 25}, 0}, {{48, 10}, -1}, {{50, 10}, -1}, {{51, 10}, -1},
        {{52, 6}, 1}, {{71, 25}, 1}, {{72, 10}, -1}, {{30, 5}, -1}, {{30, 26}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.box, picker.SelectorBoxAt(c.point)) << c.point.x << "," << c.point.y;
}

TEST_F(ColourPickerTest, ThePaletteGivesTheColourUnderThePointerToTheCurrentTarget)
{
    CColourPickerMenu picker;
    const RECT item = {100, 200, 220, 301};
    // With this item, the picture's top-left corner is 7 pixels right of and 2 below the item's
    // corner, at (107, 202). Its size is exactly kPaletteWidth by kPaletteHeight.
    const RECT palette = CColourPickerMenu::PaletteRect(item);
    EXPECT_EQ((RECT{107, 202, 212, 299}.left), palette.left);
    EXPECT_EQ(kPaletteWidth, palette.right - palette.left);
    EXPECT_EQ(kPaletteHeight, palette.bottom - palette.top);
    EXPECT_EQ(202, palette.top);

    // The margin around the picture picks nothing.
    EXPECT_FALSE(picker.PickFromPalette(item, {palette.left - 1, palette.top + 5}));
    EXPECT_FALSE(picker.PickFromPalette(item, {palette.left + 5, palette.bottom}));
    EXPECT_EQ(kNoColour, picker.Picked(0));

    EXPECT_TRUE(picker.PickFromPalette(item, BottomLeftOf(palette)));
    EXPECT_EQ(kWhite, picker.Picked(0));
    // A pick goes only to the current target's slot: black lands in slot 1 while slot 0 keeps the
    // earlier white.
    CColourPickerMenu::SetCurrentTarget(1);
    EXPECT_TRUE(picker.PickFromPalette(item, BottomRightOf(palette)));
    EXPECT_EQ(kBlack, picker.Picked(1));
    EXPECT_EQ(kWhite, picker.Picked(0));
    // A pale red at the top left, a dark one below it.
    EXPECT_TRUE(picker.PickFromPalette(item, {palette.left + 1, palette.top + 1}));
    const COLORREF pale = picker.Picked(1);
    EXPECT_GT(GetRValue(pale), 200);
    EXPECT_GT(GetRValue(pale), GetGValue(pale));
    // A slot past the two targets reports kNoColour rather than failing.
    EXPECT_EQ(kNoColour, picker.Picked(5));
}

TEST_F(ColourPickerTest, ABoxClickSwitchesTheTargetAndTheMenuStaysOpenForThePalette)
{
    CTestParent owner;
    CColourPickerMenu picker;
    const COLORREF defaults[2] = {0xF9F6EC, kBlack};
    ASSERT_TRUE(picker.Build(defaults, true, true));
    // The clicker runs its callbacks in order, one per click, and each callback turns the open
    // menu into a screen point. Box 1 starts 2 pixels right of the item's centre, so centre + 12
    // lies well inside it.
    CMenuClicker clicker({
        [](HWND, HMENU menu) {
            // The second box: right of the selector item's centre.
            const RECT item = MenuItemOnScreen(menu, kColourSelectorItem);
            return POINT{(item.left + item.right) / 2 + 12, item.top + 11};
        },
        [](HWND, HMENU menu) {
            return BottomRightOf(CColourPickerMenu::PaletteRect(MenuItemOnScreen(menu, kColourPaletteItem)));
        },
    });
    const int chosen = picker.Track(TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, owner.Hwnd(), nullptr);
    // A box click switches the target without ending the tracking. The menu then closes on the
    // palette click, which Track reports as the palette item.
    EXPECT_EQ(static_cast<int>(kColourPaletteItem), chosen);
    // The menu was still open for the second click.
    EXPECT_EQ(2u, clicker.Clicks());
    EXPECT_EQ(1, CColourPickerMenu::CurrentTarget());
    EXPECT_EQ(kBlack, picker.Picked(1));
    EXPECT_EQ(kNoColour, picker.Picked(0));
}

TEST_F(ColourPickerTest, AClickBesideThePictureClosesTheMenuWithNothingPicked)
{
    CTestParent owner;
    CColourPickerMenu picker;
    CMenuClicker clicker({
        [](HWND, HMENU menu) {
            const RECT palette = CColourPickerMenu::PaletteRect(MenuItemOnScreen(menu, kColourPaletteItem));
            // One pixel below the picture is still inside the palette item but outside the
            // picture.
            return POINT{palette.left + 5, palette.bottom + 1};
        },
    });
    const int chosen = picker.Track(TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, owner.Hwnd(), nullptr);
    // Track still returns the palette item's id even though nothing was picked, so callers have to
    // check Picked as well.
    EXPECT_EQ(static_cast<int>(kColourPaletteItem), chosen);
    EXPECT_EQ(kNoColour, picker.Picked(0));
    // A menu made by Track has neither selector nor defaults.
    EXPECT_EQ(2, GetMenuItemCount(picker.Menu()));
}

} // namespace
