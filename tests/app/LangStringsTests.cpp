/*
 * Tests the language-string helpers: loading string resources by id from the module SetLangModule
 * names, filling %1-style inserts, turning system error codes into text, and showing an error box.
 * With no module set, strings come from this test program's own resources. The fixtures reset the
 * module before and after tests so that a library set by one test does not leak into the next. The
 * error-box test hooks its own thread's window procedures to read the box's caption and text, and
 * then closes the box without a user.
 */
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Strings compiled into this test program (AppTestStrings.rc), which is the
// resource module until a language library is set.
constexpr UINT kLongString = 4000;
constexpr UINT kTemplate = 4001;
// 4015 and 4016 sit on either side of a block boundary, because string resources are stored
// sixteen to a block.
constexpr UINT kBlockEdgeLast = 4015;
constexpr UINT kBlockEdgeFirst = 4016;

class LangStringsTest : public ::testing::Test {
protected:
    void SetUp() override { SetLangModule(nullptr); }
    void TearDown() override { SetLangModule(nullptr); }
};

TEST_F(LangStringsTest, StringsOfAnyLengthLoadWhole)
{
    const std::wstring text = LoadLangString(kLongString);
    ASSERT_EQ(2000u, text.size());
    EXPECT_EQ(L"0123456789", text.substr(0, 10));
    EXPECT_EQ(L"0123456789", text.substr(1990));
    EXPECT_EQ(L"last of its block", LoadLangString(kBlockEdgeLast));
    EXPECT_EQ(L"first of the next", LoadLangString(kBlockEdgeFirst));
    // An id with no string, whether inside the test range or far past it, gives empty text.
    EXPECT_EQ(L"", LoadLangString(4002));
    EXPECT_EQ(L"", LoadLangString(60000));
}

TEST_F(LangStringsTest, InsertsAreFilledInOrder)
{
    EXPECT_EQ(L"bob sent 3 files to alice", FormatLangString(kTemplate, {L"bob", L"3", L"alice"}));
    // A template asking for more values than given must not read past them.
    EXPECT_EQ(L"bob sent  files to ", FormatLangString(kTemplate, {L"bob"}));
    // %% yields one literal percent sign, and an empty template yields empty text whatever values
    // are given.
    EXPECT_EQ(L"100% of a", FormatTemplate(L"100%% of %1", {L"a"}));
    EXPECT_EQ(L"", FormatTemplate(L"", {L"a"}));
}

TEST_F(LangStringsTest, UnknownSystemErrorsSaySo)
{
    // An unknown code gives a fixed text with the code in uppercase hex. A known code ends in its
    // hex form, (0x5) here, and the character before that must not be a newline, so any line break
    // the system message ends with has to be gone.
    EXPECT_EQ(L"Unknown error (0xDEADBEEF)", SystemErrorText(0xDEADBEEF));
    const std::wstring denied = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_GT(denied.size(), 6u);
    EXPECT_EQ(L" (0x5)", denied.substr(denied.size() - 6));
    EXPECT_NE(L'\n', denied[denied.size() - 7]);
}

// Reads the caption and text of the message box once its dialog has set them
// up, then closes it.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
};
SeenBox g_seen;
HHOOK g_hook = nullptr;

// Runs after each window procedure call on this thread. At WM_INITDIALOG the box's controls exist,
// so the title and the message control can be read before the close is posted.
LRESULT CALLBACK CloseMessageBox(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_INITDIALOG) {
        wchar_t buffer[512] = {};
        GetWindowTextW(call->hwnd, buffer, ARRAYSIZE(buffer));
        g_seen.caption = buffer;
        GetDlgItemTextW(call->hwnd, 0xFFFF, buffer, ARRAYSIZE(buffer));
        g_seen.text = buffer;
        // Posted, the command waits in the box's queue and is handled once its loop runs, which
        // makes ShowErrorBox return IDOK.
        PostMessageW(call->hwnd, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

SeenBox ShowAndCapture(UINT textId)
{
    g_seen = {};
    // The hook covers only the current thread, where the box runs its message loop, and it is
    // removed once the box has returned.
    g_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, CloseMessageBox, nullptr, GetCurrentThreadId());
    EXPECT_EQ(IDOK, ShowErrorBox(nullptr, textId, MB_ICONERROR | MB_OK));
    UnhookWindowsHookEx(g_hook);
    return g_seen;
}

TEST_F(LangStringsTest, ErrorBoxShowsLastErrorOrLanguageString)
{
    // Id 0 makes the box show the text of the thread's last error, so that error is set just
    // before the call.
    SetLastError(kErrorAppInitFailure);
    SeenBox box = ShowAndCapture(0);
    EXPECT_EQ(L"Velmora", box.caption);
    EXPECT_EQ(SystemErrorText(kErrorAppInitFailure), box.text);

    box = ShowAndCapture(kBlockEdgeLast);
    EXPECT_EQ(L"Velmora", box.caption);
    EXPECT_EQ(L"last of its block", box.text);
}

// The resource libraries, loaded as data files the way the program loads them:
// the copies built beside this program, and the 32-bit ones that ship in dist.
class ResourceLibraryTest : public ::testing::TestWithParam<std::wstring> {
protected:
    void TearDown() override { SetLangModule(nullptr); }
};

TEST_P(ResourceLibraryTest, LanguageStringsLoadWithInsertsFilled)
{
    // As a data file the library is mapped for resource reads only and none of its code runs;
    // ScopedModule frees it when the test ends.
    ScopedModule lang(LoadLibraryExW((GetParam() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(lang) << GetLastError();
    SetLangModule(lang.get());
    EXPECT_FALSE(LoadLangString(58).empty());
    const std::wstring template260 = LoadLangString(260);
    ASSERT_NE(std::wstring::npos, template260.find(L"%1"));
    const std::wstring filled = FormatLangString(260, {L"17"});
    EXPECT_NE(std::wstring::npos, filled.find(L"17"));
    EXPECT_EQ(std::wstring::npos, filled.find(L"%1"));
}

TEST_P(ResourceLibraryTest, TrayIconLoadsAtSixteenPixels)
{
    ScopedModule media(LoadLibraryExW((GetParam() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(media) << GetLastError();
    for (int id : {101, 136, 137, 138, 139}) {
        SCOPED_TRACE(id);
        ScopedIcon icon(static_cast<HICON>(LoadImageW(media.get(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0)));
        ASSERT_TRUE(icon);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        // GetIconInfo hands back two new bitmaps that the caller must delete, so both are wrapped.
        ScopedGdiObject color(info.hbmColor);
        ScopedGdiObject mask(info.hbmMask);
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(16, bitmap.bmWidth);
        EXPECT_EQ(16, bitmap.bmHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ResourceLibraryTest, ::testing::Values(ExeFolder(), std::wstring(VLM_SHIPPED_DIST)));

} // namespace
