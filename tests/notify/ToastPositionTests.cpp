// Where toasts stand on a 1024 × 768 screen with a 30-pixel taskbar on each
// edge in turn, for every corner the user may choose: the first slot, the
// next one in the column and the first one of the second column. Toasts are
// 200 × 100 and a scroll bar is 17 wide, so every column holds 7 toasts.
#include "notify/ToastPosition.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

constexpr SIZE kToast{200, 100};

ToastScreen Screen(TaskbarEdge edge)
{
    ToastScreen s;
    s.edge = edge;
    s.scrollWidth = 17;
    switch (edge) {
    case TaskbarEdge::Bottom: s.taskbar = {0, 738, 1024, 768}; s.work = {0, 0, 1024, 738}; break;
    case TaskbarEdge::Right: s.taskbar = {994, 0, 1024, 768}; s.work = {0, 0, 994, 768}; break;
    case TaskbarEdge::Top: s.taskbar = {0, 0, 1024, 30}; s.work = {0, 30, 1024, 768}; break;
    case TaskbarEdge::Left: s.taskbar = {0, 0, 30, 768}; s.work = {30, 0, 1024, 768}; break;
    case TaskbarEdge::None: s.work = {0, 0, 1024, 738}; break;
    }
    return s;
}

struct PlaceCase {
    TaskbarEdge edge;
    ToastCorner corner;
    POINT slot1, slot2, slot8;
};

TEST(ToastPosition, EachSlotLandsInTheChosenCornerForEveryTaskbarEdge)
{
    using E = TaskbarEdge;
    using C = ToastCorner;
    const PlaceCase cases[] = {
        {E::Bottom, C::BottomRight, {807, 638}, {807, 538}, {607, 638}},
        {E::Bottom, C::TopLeft, {17, 0}, {17, 100}, {217, 0}},
        {E::Bottom, C::TopRight, {807, 0}, {807, 100}, {607, 0}},
        {E::Bottom, C::BottomLeft, {17, 638}, {17, 538}, {217, 638}},
        {E::Right, C::BottomRight, {777, 668}, {777, 568}, {577, 668}},
        {E::Right, C::TopLeft, {17, 0}, {17, 100}, {217, 0}},
        {E::Right, C::TopRight, {777, 0}, {777, 100}, {577, 0}},
        {E::Right, C::BottomLeft, {17, 668}, {17, 568}, {217, 668}},
        {E::Top, C::TopRight, {807, 30}, {807, 130}, {607, 30}},
        {E::Top, C::TopLeft, {17, 30}, {17, 130}, {217, 30}},
        {E::Top, C::BottomRight, {807, 668}, {807, 568}, {607, 668}},
        {E::Top, C::BottomLeft, {17, 668}, {17, 568}, {217, 668}},
        {E::Left, C::BottomLeft, {30, 668}, {30, 568}, {230, 668}},
        {E::Left, C::BottomRight, {807, 668}, {807, 568}, {607, 668}},
        {E::Left, C::TopLeft, {30, 0}, {30, 100}, {230, 0}},
        {E::Left, C::TopRight, {807, 0}, {807, 100}, {607, 0}},
        // Without a taskbar the work area's own corners are the references.
        {E::None, C::BottomRight, {807, 638}, {807, 538}, {607, 638}},
        {E::None, C::TopLeft, {0, 0}, {0, 100}, {200, 0}},
        {E::None, C::TopRight, {807, 0}, {807, 100}, {607, 0}},
        {E::None, C::BottomLeft, {0, 638}, {0, 538}, {200, 638}},
    };
    for (const PlaceCase& c : cases) {
        const ToastScreen screen = Screen(c.edge);
        const std::pair<int, POINT> slots[] = {{1, c.slot1}, {2, c.slot2}, {8, c.slot8}};
        for (const auto& [slot, want] : slots) {
            const POINT got = PlaceToast(screen, kToast, slot, c.corner, nullptr);
            EXPECT_EQ(want.x, got.x) << "edge " << int(c.edge) << " corner " << int(c.corner) << " slot " << slot;
            EXPECT_EQ(want.y, got.y) << "edge " << int(c.edge) << " corner " << int(c.corner) << " slot " << slot;
        }
    }
}

TEST(ToastPosition, AScreenLowerThanAToastStillHoldsOneToastPerColumn)
{
    struct Case {
        RECT work;
        LONG toastHeight;
        int rows;
    };
    const Case cases[] = {
        {{0, 0, 1024, 738}, 100, 7},
        {{0, 0, 1024, 120}, 100, 1}, // 120 - 30 of taskbar: no whole toast fits
        {{0, 0, 1024, 20}, 100, 1},
        {{0, 0, 1024, 738}, 0, 1},
    };
    for (const Case& c : cases) {
        ToastScreen screen = Screen(TaskbarEdge::Bottom);
        screen.work = c.work;
        EXPECT_EQ(c.rows, ToastRowsPerColumn(screen, c.toastHeight)) << c.work.bottom << " / " << c.toastHeight;
    }

    // With one row the second toast opens the second column.
    ToastScreen low = Screen(TaskbarEdge::Bottom);
    low.work = {0, 0, 1024, 90};
    low.taskbar = {0, 90, 1024, 120};
    const POINT first = PlaceToast(low, kToast, 1, ToastCorner::BottomRight, nullptr);
    const POINT second = PlaceToast(low, kToast, 2, ToastCorner::BottomRight, nullptr);
    EXPECT_EQ(807, first.x);
    EXPECT_EQ(-10, first.y);
    EXPECT_EQ(607, second.x);
    EXPECT_EQ(-10, second.y);
}

TEST(ToastPosition, AHeldSlotIsSkippedWhereTheToastReallyStands)
{
    // Toasts in slots 1 and 3 of the top-left corner; the middle one closed.
    // A new toast starts at slot 3 (two open, plus one) and moves on to 4.
    const ToastScreen screen = Screen(TaskbarEdge::Bottom);
    std::set<std::pair<LONG, LONG>> held;
    for (int slot : {1, 3}) {
        const POINT at = PlaceToast(screen, kToast, slot, ToastCorner::TopLeft, nullptr);
        held.insert({at.x, at.y});
    }
    const auto taken = [&](const RECT& r) {
        return r.right - r.left == kToast.cx && r.bottom - r.top == kToast.cy && held.count({r.left, r.top}) != 0;
    };
    const POINT next = PlaceToast(screen, kToast, 3, ToastCorner::TopLeft, taken);
    EXPECT_EQ(17, next.x);
    EXPECT_EQ(300, next.y);
    // The gap itself is free for a toast that starts looking there.
    const POINT gap = PlaceToast(screen, kToast, 2, ToastCorner::TopLeft, taken);
    EXPECT_EQ(17, gap.x);
    EXPECT_EQ(100, gap.y);
}

TEST(ToastPosition, ASlotCheckThatAlwaysAnswersTakenDoesNotLoopForever)
{
    int asked = 0;
    PlaceToast(Screen(TaskbarEdge::Bottom), kToast, 1, ToastCorner::BottomRight, [&](const RECT&) {
        ++asked;
        return true;
    });
    EXPECT_GT(asked, 1);
    EXPECT_LE(asked, 1000);
}

TEST(ToastPosition, TheTaskbarSideIsJudgedFromItsRectangle)
{
    const std::pair<RECT, TaskbarEdge> cases[] = {
        {{0, 738, 1024, 768}, TaskbarEdge::Bottom},
        {{994, 0, 1024, 768}, TaskbarEdge::Right},
        {{0, 0, 1024, 30}, TaskbarEdge::Top},
        {{0, 0, 30, 768}, TaskbarEdge::Left},
    };
    for (const auto& [rect, side] : cases)
        EXPECT_EQ(int(side), int(TaskbarSideOf(rect))) << rect.left << "," << rect.top;
}

TEST(ToastPosition, AnUnknownPositionSettingIsTheBottomRightCorner)
{
    const std::pair<int, ToastCorner> cases[] = {
        {0, ToastCorner::TopLeft},       {1, ToastCorner::TopRight},      {2, ToastCorner::BottomLeft},
        {3, ToastCorner::BottomRight},   {4, ToastCorner::BottomRight},   {-1, ToastCorner::BottomRight},
        {99, ToastCorner::BottomRight},
    };
    for (const auto& [value, corner] : cases)
        EXPECT_EQ(int(corner), int(ToastCornerFromSetting(value))) << value;
}

} // namespace
