/*
 * Exercises the mouse drag of a tab control and of the list box, and the OLE drop target the list
 * box exposes. Each DragTest case plays a scripted run of presses, moves, keys and capture changes
 * against one control and compares the drag notifications its parent recorded. The file-drop cases
 * feed a fake CF_HDROP data object through DragEnter, DragOver and Drop and check what the parent
 * was asked and what it received. A bare drop-target subclass checks the base class's COM identity
 * and refusals, and a registration test checks that OLE's references to the list box end with its
 * window.
 */
#include "tests/ui/UiTestWindows.h"
#include "ui/ControlNotifications.h"
#include "ui/DragDropItem.h"
#include "ui/DragDropTarget.h"
#include "ui/SuperListBoxWnd.h"
#include "ui/TabWnd.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windowsx.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Picks the control a drag case runs against; every DragCase is combined with both kinds.
enum ControlKind { kTab, kList };

// One scripted input per step; Run turns each into a message sent straight to the control, so no
// real mouse input or message loop is needed.
enum Step {
    kPress,
    kNudge,       // to the edge of the drag distance, not beyond
    kMoveOut,     // one pixel beyond it
    // Well past the drag distance in both directions, so it only counts as a further move once a
    // drag is under way.
    kMoveFurther,
    // Sent as WM_KEYDOWN; every case expects it to take the capture away from the control.
    kEscape,
    kRelease,
    kLoseCapture, // another window takes the mouse
};

// startAnswer is what the parent returns to kNotifyDragStart; zero refuses the drag.
struct DragCase {
    const char* name;
    LRESULT startAnswer;
    std::vector<Step> steps;
    std::vector<WORD> codes; // the drag notifications, in order
};

// Eight scenarios, each run for both controls. In the refused case only the start notification
// appears, and after a lost capture neither cancel nor drop follows; the last case checks that a
// finished drag leaves the control ready for a second one.
const DragCase kDragCases[] = {
    {"EscapeCancelsAndNothingIsDropped", 1, {kPress, kMoveOut, kMoveFurther, kEscape, kRelease},
     {kNotifyDragStart, kNotifyDragMove, kNotifyDragCancel}},
    {"ReleaseDrops", 1, {kPress, kMoveOut, kMoveFurther, kRelease},
     {kNotifyDragStart, kNotifyDragMove, kNotifyDrop}},
    {"ReleaseRightAfterTheStartDrops", 1, {kPress, kMoveOut, kRelease}, {kNotifyDragStart, kNotifyDrop}},
    {"MovingWithinTheDragDistanceIsNoDrag", 1, {kPress, kNudge, kRelease}, {}},
    {"ARefusedStartEndsThePress", 0, {kPress, kMoveOut, kMoveFurther, kRelease}, {kNotifyDragStart}},
    {"LosingTheCaptureEndsTheDragSilently", 1, {kPress, kMoveOut, kLoseCapture, kMoveFurther, kEscape, kRelease},
     {kNotifyDragStart}},
    {"EscapeBeforeTheDragEndsThePressSilently", 1, {kPress, kEscape, kMoveOut, kRelease}, {}},
    {"ASecondDragAfterADrop", 1, {kPress, kMoveOut, kRelease, kPress, kMoveOut, kEscape},
     {kNotifyDragStart, kNotifyDrop, kNotifyDragStart, kNotifyDragCancel}},
};

// Fixture keyed by a (case, control) pair; SetUp creates only the chosen control, so control_ and
// item_ point at tab_ or list_ while the other is never created.
class DragTest : public ::testing::TestWithParam<std::tuple<DragCase, ControlKind>> {
protected:
    void SetUp() override
    {
        const ControlKind kind = std::get<1>(GetParam());
        // Set before any step runs, because the parent answers kNotifyDragStart and
        // kNotifyDragMove with these values.
        parent_.answers[kNotifyDragStart] = std::get<0>(GetParam()).startAnswer;
        parent_.answers[kNotifyDragMove] = 1;
        RECT target = {};
        if (kind == kTab) {
            // A fatal assertion here only leaves SetUp; gtest then skips the test body.
            ASSERT_TRUE(tab_.Create(parent_.Hwnd(), 100, WS_VISIBLE, 0, {10, 10, 390, 50}));
            control_ = tab_.Hwnd();
            item_ = &tab_;
            for (int i = 0; i < 3; ++i) {
                // A fresh writable buffer on each pass, because TCITEMW takes a non-const pszText.
                wchar_t text[] = L"tab";
                TCITEMW tabItem = {};
                tabItem.mask = TCIF_TEXT;
                tabItem.pszText = text;
                TabCtrl_InsertItem(control_, i, &tabItem);
            }
            // The first item's rectangle decides where the press lands, so the press is always on
            // an item.
            TabCtrl_GetItemRect(control_, 0, &target);
        } else {
            ASSERT_TRUE(list_.Create(parent_.Hwnd(), 101, WS_VISIBLE, 0, {10, 10, 200, 200}));
            control_ = list_.Hwnd();
            item_ = &list_;
            for (int i = 0; i < 3; ++i)
                ListBox_AddString(control_, L"row");
            ListBox_GetItemRect(control_, 0, &target);
        }
        // Gives the item a drag image, which the checks of ImageList_GetDragImage during and after
        // the drag depend on.
        item_->SetDragIcon(102, 8, 8);
        // The centre of the first item; for example an item rectangle from 0,0 to 60,20 gives a
        // press at 30,10.
        press_ = {(target.left + target.right) / 2, (target.top + target.bottom) / 2};
        // A hidden 1x1 popup; kLoseCapture hands it the mouse capture so the control goes through
        // losing it.
        thief_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    }

    void TearDown() override
    {
        // Drops any capture a failed case left behind, so the next parameter starts with no window
        // holding the mouse.
        ReleaseCapture();
        DestroyWindow(thief_);
        // control_ is still null if SetUp failed before creating it; IsWindow is false for that
        // and for a window already gone.
        if (IsWindow(control_))
            DestroyWindow(control_);
    }

    // Remembers the position so kRelease and the drop-point check both use the last place the
    // mouse was.
    void Move(POINT to)
    {
        at_ = to;
        SendMessageW(control_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at_.x, at_.y));
    }

    void Run(Step step)
    {
        // Read on every step so the moves follow the current system drag rectangle; with SM_CXDRAG
        // and SM_CYDRAG of 4, kNudge moves 4 right and 4 down, still inside, while kMoveOut moves
        // 5 right and starts the drag.
        const SIZE distance = {GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)};
        switch (step) {
        case kPress:
            at_ = press_;
            SendMessageW(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at_.x, at_.y));
            // A press alone captures the mouse and arms the item; the no-drag case shows that no
            // notification follows unless the pointer leaves the drag distance.
            EXPECT_EQ(control_, GetCapture());
            EXPECT_EQ(CDragDropItem::kDragPressed, item_->DragState());
            break;
        case kNudge:
            Move({press_.x + distance.cx, press_.y + distance.cy});
            break;
        case kMoveOut:
            Move({press_.x + distance.cx + 1, press_.y});
            break;
        case kMoveFurther:
            Move({press_.x + distance.cx + 30, press_.y + 40});
            break;
        case kEscape:
            SendMessageW(control_, WM_KEYDOWN, VK_ESCAPE, 1);
            EXPECT_NE(control_, GetCapture()) << "Escape ends the press";
            break;
        case kRelease:
            // The button is reported up in wParam; the release uses the last recorded position,
            // which the drop-point check compares against.
            SendMessageW(control_, WM_LBUTTONUP, 0, MAKELPARAM(at_.x, at_.y));
            break;
        case kLoseCapture:
            // Taking the capture for another window sends the control WM_CAPTURECHANGED, as if
            // another window had taken the mouse.
            SetCapture(thief_);
            break;
        }
    }

    CMediaLibraryScope media_{true};
    // Declared before the controls, so it is destroyed after them; its records are what the test
    // checks.
    CTestParent parent_;
    CTabWnd tab_;
    CSuperListBoxWnd list_;
    HWND control_ = nullptr;
    // Drag-state interface of whichever control SetUp created.
    CDragDropItem* item_ = nullptr;
    HWND thief_ = nullptr;
    POINT press_ = {};
    POINT at_ = {};
};

TEST_P(DragTest, TheParentHearsWhatTheMouseAndKeysDid)
{
    const DragCase& c = std::get<0>(GetParam());
    for (Step step : c.steps) {
        Run(step);
        // Checked only when this move really started a drag, so the refused case skips it.
        if (step == kMoveOut && item_->DragState() == CDragDropItem::kDragDragging) {
            EXPECT_EQ(control_, GetCapture()) << "the drag holds the mouse";
            EXPECT_NE(nullptr, ImageList_GetDragImage(nullptr, nullptr)) << "the drag icon follows the mouse";
        }
    }

    // Compares only the codes recorded in the drag-notification range.
    EXPECT_EQ(c.codes, parent_.CodesBetween(kNotifyDragStart, kNotifyDrop));
    // Whatever path a case took, it must end idle, without the capture and with no drag image
    // left.
    EXPECT_EQ(CDragDropItem::kDragIdle, item_->DragState());
    EXPECT_NE(control_, GetCapture());
    EXPECT_EQ(nullptr, ImageList_GetDragImage(nullptr, nullptr));
    // Each drag notification must carry the sender's control ID, 100 for the tab and 101 for the
    // list box.
    for (const RecordedCommand& command : parent_.commands) {
        if (command.code >= kNotifyDragStart && command.code <= kNotifyDrop) {
            EXPECT_EQ(GetDlgCtrlID(control_), command.id);
        }
    }
    // Only cases that dropped have a drop record; its point is in screen coordinates, so the last
    // client position is converted before comparing.
    if (const RecordedCommand* drop = parent_.Last(kNotifyDrop)) {
        POINT screen = at_;
        ClientToScreen(control_, &screen);
        EXPECT_EQ(screen.x, drop->point.x);
        EXPECT_EQ(screen.y, drop->point.y);
    }
}

// The name generator adds the control kind, giving names such as ReleaseDrops_Tab and
// ReleaseDrops_ListBox.
INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         ::testing::Combine(::testing::ValuesIn(kDragCases), ::testing::Values(kTab, kList)),
                         [](const ::testing::TestParamInfo<std::tuple<DragCase, ControlKind>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == kTab ? "_Tab" : "_ListBox");
                         });

// Adds nothing, so the test sees exactly the base class's IUnknown and IDropTarget behaviour.
class BareTarget : public CDragDropTarget {};

TEST(DragDropTargetTest, AnswersForItsOwnInterfacesOnlyAndLeavesTheWorkToControls)
{
    BareTarget target;
    IDropTarget* self = &target;
    void* found = nullptr;
    ASSERT_EQ(S_OK, target.QueryInterface(IID_IUnknown, &found));
    // Both interfaces must give back the same IDropTarget pointer.
    EXPECT_EQ(static_cast<void*>(self), found);
    // Release returning 1 shows the query added exactly one reference to the single one the object
    // starts with.
    EXPECT_EQ(1u, static_cast<IUnknown*>(found)->Release());
    ASSERT_EQ(S_OK, target.QueryInterface(IID_IDropTarget, &found));
    EXPECT_EQ(static_cast<void*>(self), found);
    EXPECT_EQ(1u, static_cast<IUnknown*>(found)->Release());
    for (const IID& other : {IID_IDataObject, IID_IDropSource, IID_IMarshal, IID_IDropTargetHelper}) {
        // found is set non-null first so the test proves a refusal writes null into it.
        found = &target;
        EXPECT_EQ(E_NOINTERFACE, target.QueryInterface(other, &found));
        EXPECT_EQ(nullptr, found);
    }
    EXPECT_EQ(E_POINTER, target.QueryInterface(IID_IUnknown, nullptr));

    DWORD effect = DROPEFFECT_COPY;
    const POINTL point = {0, 0};
    // The base answers every drag method with E_UNEXPECTED, leaving the actual handling to the
    // controls derived from it.
    EXPECT_EQ(E_UNEXPECTED, self->DragEnter(nullptr, 0, point, &effect));
    EXPECT_EQ(E_UNEXPECTED, self->DragOver(0, point, &effect));
    EXPECT_EQ(E_UNEXPECTED, self->DragLeave());
    EXPECT_EQ(E_UNEXPECTED, self->Drop(nullptr, 0, point, &effect));
    // The count is back at 1 after all the queries, so none of them leaked a reference.
    EXPECT_EQ(2u, self->AddRef());
    EXPECT_EQ(1u, self->Release());
}

// Files as the shell offers them in a drag: CF_HDROP in global memory.
class FakeFileData : public IDataObject {
public:
    // With offersFiles false, QueryGetData and GetData refuse every format, so the object looks
    // like data that holds no files.
    FakeFileData(std::vector<std::wstring> files, bool offersFiles) : files_(std::move(files)), offers_(offersFiles) {}
    virtual ~FakeFileData() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Release never deletes: the object lives on the test's stack, and the count only lets callers
    // balance AddRef and Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Serves only what QueryGetData accepts: CF_HDROP in an HGLOBAL.
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // Builds the double-null-terminated list: each path followed by a null, then one more, so
        // names a and b give a, null, b, null, null.
        std::wstring names;
        for (const std::wstring& file : files_)
            names += file + L'\0';
        names += L'\0';
        // A DROPFILES header followed directly by the wide names; pFiles is the offset from the
        // header to the first name.
        const SIZE_T size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        // GMEM_ZEROINIT leaves the header's pt and fNC fields at zero.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // A null pUnkForRelease hands the memory to the caller, whose ReleaseStgMedium frees it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Accepts a request whose tymed includes TYMED_HGLOBAL among other media.
        return offers_ && format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> files_;
    bool offers_;
    // Starts at one for the test's own reference.
    ULONG refs_ = 1;
};

// parentAnswer is what the parent replies when asked to accept files, asks how many times it
// should be asked, and effect the DROPEFFECT each of the three calls should report.
struct FileDropCase {
    const char* name;
    bool offersFiles;
    LRESULT parentAnswer;
    size_t asks;
    DWORD effect;
    bool dropped;
};

// Without CF_HDROP the parent is never asked and every call reports DROPEFFECT_NONE.
const FileDropCase kFileDropCases[] = {
    {"AcceptedFilesAreDropped", true, 1, 2, DROPEFFECT_COPY, true},
    {"RefusedFilesAreNotDropped", true, 0, 2, DROPEFFECT_NONE, false},
    {"OtherDataIsNotOfferedToTheParent", false, 1, 0, DROPEFFECT_NONE, false},
};

class FileDropTest : public ::testing::TestWithParam<FileDropCase> {
protected:
    // OLE is initialised on the test thread before each list box is created, since creation
    // registers it for drops.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }

    // Drop-target calls take screen coordinates; this converts a client point of the list box, and
    // the parent's records are compared back in client coordinates.
    static POINTL ScreenPoint(HWND hwnd, POINT client)
    {
        ClientToScreen(hwnd, &client);
        return {client.x, client.y};
    }
};

TEST_P(FileDropTest, TheParentDecidesAndGetsTheFilesAtTheDropPoint)
{
    const FileDropCase& c = GetParam();
    CTestParent parent;
    parent.acceptFiles = c.parentAnswer;
    CSuperListBoxWnd list;
    ASSERT_TRUE(list.Create(parent.Hwnd(), 9, WS_VISIBLE, 0, {10, 10, 200, 200}));
    const std::vector<std::wstring> files = {L"C:\\incoming\\one.txt", L"C:\\incoming\\two.png"};
    FakeFileData data(files, c.offersFiles);
    // Calls the list box's IDropTarget directly, without a real OLE drag loop.
    IDropTarget* target = &list;
    const DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

    // Reset to all effects before each call, because each call overwrites it with its answer.
    DWORD effect = allowed;
    ASSERT_EQ(S_OK, target->DragEnter(&data, MK_LBUTTON, ScreenPoint(list.Hwnd(), {30, 25}), &effect));
    EXPECT_EQ(c.effect, effect);
    effect = allowed;
    ASSERT_EQ(S_OK, target->DragOver(MK_LBUTTON, ScreenPoint(list.Hwnd(), {40, 35}), &effect));
    EXPECT_EQ(c.effect, effect);
    effect = allowed;
    ASSERT_EQ(S_OK, target->Drop(&data, 0, ScreenPoint(list.Hwnd(), {40, 35}), &effect));
    EXPECT_EQ(c.effect, effect);

    // DragEnter asks at 30,25 and DragOver at 40,35; Drop does not ask again, so the offered cases
    // expect two asks.
    const std::vector<POINT> expectedAsks = {{30, 25}, {40, 35}};
    ASSERT_EQ(c.asks, parent.fileAsks.size());
    for (size_t i = 0; i < c.asks; ++i) {
        EXPECT_EQ(expectedAsks[i].x, parent.fileAsks[i].x);
        EXPECT_EQ(expectedAsks[i].y, parent.fileAsks[i].y);
    }
    // Only an accepted drop reaches the parent, with the files in order and the point in list-box
    // client coordinates.
    EXPECT_EQ(c.dropped ? 1 : 0, parent.dropMessages);
    if (c.dropped) {
        EXPECT_EQ(files, parent.droppedFiles);
        EXPECT_EQ(40, parent.dropPoint.x);
        EXPECT_EQ(35, parent.dropPoint.y);
    }
    // Destroyed while the parent window still exists.
    DestroyWindow(list.Hwnd());
}

INSTANTIATE_TEST_SUITE_P(Cases, FileDropTest, ::testing::ValuesIn(kFileDropCases),
                         [](const ::testing::TestParamInfo<FileDropCase>& info) { return info.param.name; });

TEST(FileDropRegistrationTest, TheListBoxTakesDropsWhileItLivesAndGivesBackEveryReference)
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    {
        CTestParent parent;
        CSuperListBoxWnd list;
        ASSERT_TRUE(list.Create(parent.Hwnd(), 9, WS_VISIBLE, 0, {10, 10, 200, 200}));
        BareTarget other;
        // A second registration fails, showing Create already registered the list box.
        EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(list.Hwnd(), &other));
        // While registered OLE holds references of its own, so the count after this AddRef is
        // above 2.
        EXPECT_LT(2u, list.AddRef()) << "OLE holds the list box while it takes drops";
        list.Release();

        DestroyWindow(list.Hwnd());
        // Once the window is destroyed OLE's references are gone: AddRef gives 2, the owner's one
        // plus this one.
        EXPECT_EQ(2u, list.AddRef()) << "only the owner's reference is left";
        EXPECT_EQ(1u, list.Release());
    }
    OleUninitialize();
}

} // namespace
