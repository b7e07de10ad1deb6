// How long the buddy list pane takes for the two kinds of work an account's
// list gives it, over in-process objects with the AIM layer's interfaces,
// sorted by state and name, in lists of 1,000 and 10,000 buddies (20 groups):
//  - a rebuild of the account's rows (what a whole-list change makes it do);
//  - the account's rows made from nothing, as at sign-on (every row goes
//    into the list box, where a rebuild that finds the same rows moves none);
//  - one buddy changing state (what every arrival at sign-on makes it do),
//    moving to its new place in its group.
// Prints the fastest and the middle of several runs.
#include "base/AppState.h"
#include "buddylist/MainBLPane.h"
#include "tests/buddylist/FakeAccList.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 20;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void FillList(fake::Session* session, int perGroup)
{
    const long states[] = {AIMCC::AccPresence::Available, AIMCC::AccPresence::Away, AIMCC::AccPresence::Idle,
                           AIMCC::AccPresence::Available};
    for (int g = 0; g < kGroups; ++g) {
        fake::Group* group = session->AddGroup(L"Group " + std::to_wstring(g + 1));
        for (int b = 0; b < perGroup; ++b) {
            // Names out of order, so sorting has work to do (37 is prime to
            // 1000, so the names of a group differ).
            const int n = (b * 37 + g * 11) % 1000;
            session->AddBuddy(group, L"buddy " + std::to_wstring(g) + L"x" + std::to_wstring(n), states[(b + g) % 4]);
        }
    }
}

void ComparePlainListBox(HWND parent)
{
    // For comparison: the system list box alone, and one window-property
    // read, which every message to one of our windows costs at least once.
    HWND plain = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS |
                                 LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT, 0, 0, 200, 500, parent, nullptr, nullptr, nullptr);
    LARGE_INTEGER a, b, c;
    QueryPerformanceCounter(&a);
    SendMessageW(plain, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < 1000; ++i)
        SendMessageW(plain, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"buddy"));
    QueryPerformanceCounter(&b);
    for (int i = 999; i >= 0; --i)
        SendMessageW(plain, LB_DELETESTRING, i, 0);
    QueryPerformanceCounter(&c);
    std::printf("plain list box: 1000 inserts %.1f ms, 1000 deletes %.1f ms\n", Milliseconds(a, b), Milliseconds(b, c));
    SetPropW(plain, L"bench", plain);
    LARGE_INTEGER d;
    for (int i = 0; i < 1000; ++i)
        GetPropW(plain, L"bench");
    QueryPerformanceCounter(&d);
    std::printf("1000 window-property reads: %.1f ms\n", Milliseconds(c, d));
    RemovePropW(plain, L"bench");
    DestroyWindow(plain);
}

// One account of `perGroup` buddies in each of the groups: the rebuild, then
// `changes` buddies changing state one at a time. False when the rows are
// not what the list holds.
bool Measure(CMainBLPane& pane, int perGroup, int rebuilds, int changes)
{
    const int buddies = kGroups * perGroup;
    Microsoft::WRL::ComPtr<fake::Session> session;
    *session.ReleaseAndGetAddressOf() = new fake::Session(L"Bench Account");
    FillList(session.Get(), perGroup);
    pane.AddSession(session.Get(), true);
    const int rows = pane.RowCount();

    std::vector<double> times;
    for (int run = 0; run < rebuilds; ++run) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        pane.RebuildSession(session.Get());
        QueryPerformanceCounter(&end);
        times.push_back(Milliseconds(start, end));
    }
    std::sort(times.begin(), times.end());
    std::printf("rebuild of %d buddies in %d groups (%d rows): fastest %.1f ms, median %.1f ms over %d runs\n",
                buddies, kGroups, pane.RowCount(), times.front(), times[times.size() / 2], rebuilds);

    std::vector<double> fills;
    for (int run = 0; run < rebuilds; ++run) {
        pane.Reset();
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        pane.AddSession(session.Get(), true);
        QueryPerformanceCounter(&end);
        fills.push_back(Milliseconds(start, end));
    }
    std::sort(fills.begin(), fills.end());
    std::printf("rows of %d buddies made from nothing: fastest %.1f ms, median %.1f ms over %d runs\n", buddies,
                fills.front(), fills[fills.size() / 2], rebuilds);

    std::vector<double> changed;
    for (int i = 0; i < changes; ++i) {
        const int g = (i * 7) % kGroups;
        const int b = (i * 13) % perGroup;
        fake::User* user = session->list->groups[static_cast<size_t>(g)]->buddies[static_cast<size_t>(b)].Get();
        const long now = user->GetLong(AIMCC::AccUserProp::Presence) == AIMCC::AccPresence::Away
                             ? AIMCC::AccPresence::Available
                             : AIMCC::AccPresence::Away;
        user->Set(AIMCC::AccUserProp::Presence, now);
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        pane.BuddyChanged(session.Get(), user, AIMCC::AccUserProp::Presence);
        QueryPerformanceCounter(&end);
        changed.push_back(Milliseconds(start, end));
    }
    std::sort(changed.begin(), changed.end());
    std::printf("one buddy changing state in %d buddies: median %.3f ms, slowest %.3f ms over %zu changes\n",
                buddies, changed[changed.size() / 2], changed.back(), changed.size());
    const bool same = pane.RowCount() == rows && rows == 1 + kGroups + buddies;
    pane.Reset();
    return same;
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring ini = std::wstring(temp) + L"VelmoraBench.ini";
    DeleteFileW(ini.c_str());
    Settings().SetPath(ini.c_str());
    Settings().WriteBool(L"Settings.BL", L"SortStatus", true);
    Settings().WriteBool(L"Settings.BL", L"SortAlpha", true);

    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 220, 600, nullptr, nullptr, nullptr, nullptr);
    CMainBLPane pane;
    if (!parent || !pane.Create(parent)) {
        std::fprintf(stderr, "cannot create the pane\n");
        return 1;
    }
    SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, 600, SWP_NOZORDER | SWP_SHOWWINDOW);

    ComparePlainListBox(parent);
    bool fine = Measure(pane, 50, 9, 100);
    fine = Measure(pane, 500, 5, 100) && fine;
    if (!fine)
        std::fprintf(stderr, "the rows did not match the list\n");

    DestroyWindow(parent);
    Settings().SetPath(nullptr);
    DeleteFileW(ini.c_str());
    return fine && pane.RowCount() == 0 ? 0 : 1;
}
