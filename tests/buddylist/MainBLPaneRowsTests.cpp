// The pane applies its rows model's operations to the list box: after each
// kind of change the list box holds the model's rows, each with its text and
// height, and a selected row that moves stays selected. (The test reads the
// list box back; the pane never does.)
#include "base/AppState.h"
#include "buddylist/MainBLPane.h"
#include "tests/buddylist/FakeAccList.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace AIMCC;

namespace {

// Both tests in this file share this fixture. It sets up a pane in a 220 by 500 popup parent and a
// fake session with three groups. Olga is the only offline buddy, and she sits in the group made
// with the extra true argument.
class BLPaneRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are pointed at a file in the per-test temporary folder, so each test starts
        // from empty settings. TearDown detaches them again with SetPath(nullptr).
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // The hide state is process-wide, so it is reset here to keep one test's mode from
        // reaching the next.
        HideState() = BLHideState();
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 220, 500, nullptr, nullptr, nullptr, nullptr);
        // Every later check reads the pane's list box, so a failed Create stops the test here.
        ASSERT_TRUE(pane.Create(parent));
        SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, 500, SWP_NOZORDER | SWP_SHOWWINDOW);
        *session.ReleaseAndGetAddressOf() = new fake::Session(L"Alice Demo");
        // The four buddies have mixed presences, so a status sort reorders them and a later
        // presence change can move one of them.
        buddies = session->AddGroup(L"Buddies");
        session->AddBuddy(buddies, L"Bob", AccPresence::Available);
        session->AddBuddy(buddies, L"Amy", AccPresence::Away);
        session->AddBuddy(buddies, L"Zoe", AccPresence::Available);
        session->AddBuddy(buddies, L"Carl", AccPresence::Idle);
        family = session->AddGroup(L"Family");
        session->AddBuddy(family, L"Ann", AccPresence::Available);
        // The step that swaps groups[0] and groups[2] later moves this group to the front of the
        // fake list.
        offline = session->AddGroup(L"Offline", true);
        session->AddBuddy(offline, L"Olga", AccPresence::Offline);
    }
    void TearDown() override
    {
        // The pane is reset while its parent window still exists; the parent is destroyed only
        // after that.
        pane.Reset();
        DestroyWindow(parent);
        Settings().SetPath(nullptr);
    }

    // Whether the list box holds the model's rows, text and height.
    ::testing::AssertionResult ListShowsModel() const
    {
        // The result is an AssertionResult rather than a bool, so a failure names the first row
        // that differs and prints both the listed and the model values.
        HWND list = pane.ListHwnd();
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        // The count is compared first, so the loop below only walks indexes that exist on both
        // sides.
        if (count != pane.RowCount())
            return ::testing::AssertionFailure() << count << " rows listed, " << pane.RowCount() << " in the model";
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            // LB_GETITEMHEIGHT is asked per index, so rows of different heights are each checked
            // against RowHeight.
            const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, i, 0));
            if (pane.RowText(i) != text || pane.RowHeight(i) != height)
                return ::testing::AssertionFailure() << "row " << i << ": listed \"" << testing::PrintToString(text)
                                                     << "\" " << height << ", model \""
                                                     << testing::PrintToString(pane.RowText(i)) << "\" "
                                                     << pane.RowHeight(i);
        }
        return ::testing::AssertionSuccess();
    }

    // This gives the first row matching both kind and text, or -1. The test uses it to find a row
    // again after a change has moved it.
    int Row(BLRowKind kind, const std::wstring& text) const
    {
        for (int i = 0; i < pane.RowCount(); ++i) {
            if (pane.RowKind(i) == kind && pane.RowText(i) == text)
                return i;
        }
        return -1;
    }

    void SetPresence(const wchar_t* name, long presence)
    {
        // FindUser's result is used unchecked, so the name must be one added in SetUp.
        fake::User* user = session->FindUser(name);
        user->Set(AccUserProp::Presence, presence);
        // The fake user is changed before the pane is told, so the pane reads the new value when
        // it handles the event.
        pane.BuddyChanged(session.Get(), user, AccUserProp::Presence);
    }

    TempFolder folder;
    HWND parent = nullptr;
    CMainBLPane pane;
    // It is filled through ReleaseAndGetAddressOf, which stores the newly made session without an
    // AddRef.
    Microsoft::WRL::ComPtr<fake::Session> session;
    // These point into the session's groups, so they are only usable while the session lives.
    fake::Group* buddies = nullptr;
    fake::Group* family = nullptr;
    fake::Group* offline = nullptr;
};

TEST_F(BLPaneRowsTest, TheListBoxHoldsTheModelsRowsAfterEveryChange)
{
    // With status then name sorting on, a presence change can move a row, and that move is what
    // the selection check needs.
    Settings().WriteBool(L"Settings.BL", L"SortStatus", true);
    Settings().WriteBool(L"Settings.BL", L"SortAlpha", true);
    pane.AddSession(session.Get(), true);
    ASSERT_TRUE(ListShowsModel()) << "filled";

    // A selected buddy moving stays selected.
    const int amy = Row(BLRowKind::Buddy, L"Amy");
    // LB_SETSEL with FALSE and index -1 clears the whole multiple selection, so afterwards only
    // Amy is selected.
    SendMessageW(pane.ListHwnd(), LB_SETSEL, FALSE, -1);
    SendMessageW(pane.ListHwnd(), LB_SETSEL, TRUE, amy);
    // Amy goes from Away to Available. Under the status sort she moves up among the available
    // buddies, so her index changes.
    SetPresence(L"Amy", AccPresence::Available);
    EXPECT_TRUE(ListShowsModel()) << "moved";
    EXPECT_NE(amy, Row(BLRowKind::Buddy, L"Amy"));
    // LB_GETSEL is asked at Amy's new index, not the old one, so the selection must have followed
    // the row.
    EXPECT_GT(SendMessageW(pane.ListHwnd(), LB_GETSEL, Row(BLRowKind::Buddy, L"Amy"), 0), 0);

    Microsoft::WRL::ComPtr<fake::Session> other;
    *other.ReleaseAndGetAddressOf() = new fake::Session(L"Bob Demo");
    other->AddBuddy(other->AddGroup(L"Friends"), L"Alice Demo", AccPresence::Available);
    // A second account with its own header, group and buddy stays in the list for every step. This
    // checks that the first account's changes leave its rows intact.
    pane.AddSession(other.Get(), false);
    // The steps run in order and build on each other. Each toggle is undone by the next one. Bob
    // gets his message before it is cleared. The group swap and the rebuild act on the list the
    // earlier steps left.
    const std::function<void()> steps[] = {
        [&] { pane.BuddyAdded(session.Get(), buddies, session->AddBuddy(buddies, L"Ben", AccPresence::Available)); },
        [&] {
            fake::User* zoe = session->FindUser(L"Zoe");
            buddies->Remove(zoe);
            pane.BuddyRemoved(session.Get(), buddies, zoe);
        },
        [&] { pane.ToggleGroup(Row(BLRowKind::Group, L"Buddies")); },
        [&] { pane.ToggleGroup(Row(BLRowKind::Group, L"Buddies")); },
        [&] { pane.ToggleIdentity(0); },
        [&] { pane.ToggleIdentity(0); },
        [&] {
            // The message line comes with the setting, then goes with the
            // message.
            session->FindUser(L"Bob")->SetStatusMessage(L"out to lunch");
            Settings().WriteBool(L"Settings.BL", L"ShowPMsg", true);
            pane.ReloadSettings();
        },
        [&] {
            session->FindUser(L"Bob")->Clear(AccUserProp::StatusText);
            pane.BuddyChanged(session.Get(), session->FindUser(L"Bob"), AccUserProp::StatusText);
        },
        [&] {
            Settings().WriteBool(L"Settings.BL", L"SortStatus", false);
            pane.ReloadSettings();
        },
        [&] {
            // The fake list is reordered first; GroupChanged only reports the move.
            std::swap(session->list->groups[0], session->list->groups[2]);
            pane.GroupChanged(session.Get(), offline, AccGroupChange::Moved);
        },
        [&] { pane.RebuildSession(session.Get()); },
        [&] { pane.GroupRemoved(session.Get(), family); },
        [&] { pane.RemoveSession(session.Get()); },
    };
    int step = 0;
    for (const auto& change : steps) {
        change();
        EXPECT_TRUE(ListShowsModel()) << "after step " << step++;
    }
    // Only the second account's header, its Friends group and its buddy are left.
    EXPECT_EQ(3, pane.RowCount()) << "the other account's rows are left";
    pane.RemoveSession(other.Get());
    // Once both accounts are removed, the list box itself must be empty, not just the model.
    EXPECT_EQ(0, SendMessageW(pane.ListHwnd(), LB_GETCOUNT, 0, 0));
}

} // namespace
