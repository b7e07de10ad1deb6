// The message editor under Wine, against the fake browser control: its page
// and bars, the editing commands behind formatting, the outgoing HTML, keys
// and the messages it sends its parent.
#include "conversation/IEInputWnd.h"
#include "tests/common/MenuClicker.h"
#include "tests/html/HtmlTestSupport.h"
#include "ui/ColourPickerMenu.h"

#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "ui/DragDropTarget.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>
#include <mshtmcid.h>
#include <mshtmdid.h>

#include <richedit.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The control id the editor is created with; the tests check it as GetDlgCtrlID and as the wParam
// of every notice sent to the parent.
constexpr int kEditorId = 88;
const wchar_t kPage[] = L"res://VLMMedia.dll/Input.htm";

// The conversation window as far as the editor can tell: it writes down
// every message the editor sends and answers keys and wheels as told.
class ParentRecorder : public CSubclsWnd, public CDragDropTarget {
public:
    // One notice from the editor, kept as sent so a test can check its wParam and lParam.
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;
    std::vector<EditorKey> keys;
    std::vector<EditorWheel> wheels;
    std::vector<WPARAM> commands;
    // What the recorder returns for an offered key; the plain-text tests show a nonzero answer
    // means the parent took the key, so the box does nothing more with it.
    LRESULT keyAnswer = 0;
    LRESULT wheelAnswer = 0;

    std::vector<UINT> Messages() const
    {
        std::vector<UINT> messages;
        for (const Received& r : received)
            messages.push_back(r.message);
        return messages;
    }

protected:
    // Editor notices are recorded and answered here; anything else, including unrecorded messages,
    // goes on to the ordinary window procedure.
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case CIEInputWnd::kSelectionChanged:
        case CIEInputWnd::kCleared:
        case CIEInputWnd::kSendBarCommand:
            received.push_back({message, wParam, lParam});
            return 0;
        case CIEInputWnd::kUnhandledKey:
            received.push_back({message, wParam, lParam});
            // lParam points at a struct owned by the editor, so it is copied now before the call
            // returns.
            keys.push_back(*reinterpret_cast<EditorKey*>(lParam));
            return keyAnswer;
        case CIEInputWnd::kWheel:
            received.push_back({message, wParam, lParam});
            wheels.push_back(*reinterpret_cast<EditorWheel*>(lParam));
            return wheelAnswer;
        case WM_COMMAND:
            commands.push_back(wParam);
            return 0;
        }
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }
};

// Holds Ctrl and Shift down for this thread's key state while it lives.
class HeldKeys {
public:
    // Starts from the thread's real key state so only Ctrl and Shift change; 0x80 is the key-down
    // bit of the keyboard state array.
    HeldKeys(bool ctrl, bool shift)
    {
        GetKeyboardState(saved_);
        BYTE state[256] = {};
        memcpy(state, saved_, sizeof(state));
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // Restores the saved state so held keys never leak into the next case or test.
    ~HeldKeys() { SetKeyboardState(saved_); }

private:
    BYTE saved_[256] = {};
};

std::vector<DWORD> Ids(const std::vector<ExecCall>& calls)
{
    std::vector<DWORD> ids;
    for (const ExecCall& call : calls)
        ids.push_back(call.id);
    return ids;
}

// Returns the first call with the id, or null when the page never received it.
const ExecCall* Find(const std::vector<ExecCall>& calls, DWORD id)
{
    for (const ExecCall& call : calls) {
        if (call.id == id)
            return &call;
    }
    return nullptr;
}

class EditorTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        // The media module is loaded only as data, for the page resource the editor navigates to
        // and other resources it reads.
        media_.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media_.get());
        // Settings go to an ini file in the temporary folder, so SetEditorSetting and
        // WriteFontRecord never touch real settings.
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        ASSERT_TRUE(parent.Attach(window.Hwnd(), kKindChat));
        SmileySet set;
        set.name = L"Default";
        // Two smileys, the first with two shortcuts; the key and menu tests rely on there being
        // exactly two.
        set.smileys = {{L"Smile", L"C:\\s\\smile.gif", {L":-)", L":)"}}, {L"Wink", L"C:\\s\\wink.gif", {L";-)"}}};
        CIEInputWnd::SetSmileySet(std::make_shared<SmileySet>(set));
    }

    void TearDown() override
    {
        // The editor is a child of the test window, so it is destroyed first; the shared smiley
        // set, settings path and media module are then cleared so no later test sees them.
        editor.reset();
        window.Destroy();
        CIEInputWnd::SetSmileySet(nullptr);
        Settings().SetPath(nullptr);
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    CIEInputWnd& Create(DWORD options = 0, DWORD mask = 0)
    {
        // The name given here is the one WriteFontRecord stores the format under, and the next
        // editor reads it back.
        editor = std::make_unique<CIEInputWnd>(L"Alice Demo");
        EXPECT_TRUE(editor->CreateEditor(window.Hwnd(), kPage, &partner, kEditorId, options, mask));
        return *editor;
    }

    static FakeDocument* Page() { return Fake() ? Fake()->Document() : nullptr; }

    // The commands the page received since the last call.
    std::vector<ExecCall> NewExecs()
    {
        FakeDocument* page = Page();
        if (!page)
            return {};
        // Returns only the calls past the index seen last time and moves the index to the end, so
        // each call sees commands issued since the previous one.
        std::vector<ExecCall> calls(page->execs.begin() + static_cast<ptrdiff_t>(seenExecs_), page->execs.end());
        seenExecs_ = page->execs.size();
        return calls;
    }

    void SetEditorSetting(const wchar_t* key, bool on) { Settings().WriteBool(L"Settings.MSG", key, on); }

    TempFolder folder;
    TestWindow window{400, 300};
    ParentRecorder parent;
    int partner = 0;
    std::unique_ptr<CIEInputWnd> editor;

private:
    ScopedModule media_;
    size_t seenExecs_ = 0;
};

} // namespace

// Checks the navigation to the page, the silent and offline flags, the window class and id, and
// the partner pointer passed through CreateEditor.
TEST_F(EditorTest, OpensItsPageInDesignModeWithItsBars)
{
    CIEInputWnd& input = Create();
    ASSERT_TRUE(Fake());
    EXPECT_EQ(std::vector<std::wstring>{kPage}, Fake()->navigateRequests);
    EXPECT_EQ(VARIANT_TRUE, Fake()->silent);
    EXPECT_EQ(VARIANT_TRUE, Fake()->offline);
    wchar_t className[64] = {};
    GetClassNameW(input.Hwnd(), className, ARRAYSIZE(className));
    EXPECT_STREQ(L"__oVLMoMAINoPANEoWNDo__", className);
    EXPECT_EQ(kEditorId, GetDlgCtrlID(input.Hwnd()));
    EXPECT_TRUE(GetWindowLongW(input.Hwnd(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(&partner, input.Partner());
    EXPECT_EQ(Fake()->serverWindow, input.ServerWindow());

    ASSERT_TRUE(Page());
    EXPECT_EQ(L"On", Page()->designMode);
    // Each of these commands must have run with the input "true".
    for (DWORD id : {2410u, 2400u, 2404u, 2405u}) {
        const ExecCall* call = Find(Page()->execs, id);
        ASSERT_TRUE(call) << id;
        EXPECT_EQ(L"true", call->input) << id;
    }

    const struct {
        int id;
        const wchar_t* className;
    } bars[] = {{100, L"ToolbarWindow32"}, {101, L"Static"}, {102, L"ToolbarWindow32"}};
    for (const auto& bar : bars) {
        HWND hwnd = GetDlgItem(input.Hwnd(), bar.id);
        ASSERT_TRUE(hwnd) << bar.id;
        GetClassNameW(hwnd, className, ARRAYSIZE(className));
        EXPECT_STREQ(bar.className, className);
        EXPECT_TRUE(IsWindowVisible(hwnd)) << bar.id;
    }
    EXPECT_EQ(15, SendMessageW(input.FormatBar(), TB_BUTTONCOUNT, 0, 0));
    // Send shows, stop waits for the owner.
    EXPECT_FALSE(SendMessageW(input.SendBar(), TB_ISBUTTONHIDDEN, CIEInputWnd::kSendButton, 0));
    EXPECT_TRUE(SendMessageW(input.SendBar(), TB_ISBUTTONHIDDEN, CIEInputWnd::kStopButton, 0));

    // The bars can be switched off and on.
    input.SetBarVisible(CIEInputWnd::kStatusLine, false);
    EXPECT_FALSE(IsWindowVisible(input.StatusLine()));
    input.SetBarVisible(CIEInputWnd::kStatusLine, true);
    EXPECT_TRUE(IsWindowVisible(input.StatusLine()));
}

TEST_F(EditorTest, SimpleModeHasNoBottomRowAndAppliesFormattingToAllText)
{
    // In simple mode the status line (101) and send bar (102) are never created.
    CIEInputWnd& input = Create(CIEInputWnd::kSimpleMode);
    EXPECT_TRUE(input.IsSimpleMode());
    EXPECT_FALSE(GetDlgItem(input.Hwnd(), 101));
    EXPECT_FALSE(GetDlgItem(input.Hwnd(), 102));

    // A size chosen from the menu: the second item.
    MenuSeen seen;
    // The menu opens with nothing selected, so two downs reach the second item and the size sent
    // is "2".
    seen.keys = {VK_DOWN, VK_DOWN, VK_RETURN};
    NewExecs();
    WatchNextMenu(&seen);
    input.RunFormatButton(CIEInputWnd::kSizeButton);
    WatchNextMenu(nullptr);
    ASSERT_TRUE(seen.open);
    // The size menu has seven items with ids 1 to 7; each formatting command is preceded by a
    // select-all, so it changes all of the text.
    EXPECT_EQ((std::vector<UINT>{1, 2, 3, 4, 5, 6, 7}), seen.ids);
    const std::vector<ExecCall> calls = NewExecs();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(DWORD{IDM_SELECTALL}, calls[0].id);
    EXPECT_EQ(DWORD{IDM_FONTSIZE}, calls[1].id);
    EXPECT_EQ(L"2", calls[1].input);

    // Colours too; a black chosen in the picker goes as near-black.
    input.SetColorPicker([](HWND, int, const RECT&, COLORREF* color) {
        *color = 0;
        return true;
    });
    input.RunFormatButton(CIEInputWnd::kTextColorButton);
    const std::vector<ExecCall> colour = NewExecs();
    ASSERT_EQ(2u, colour.size());
    EXPECT_EQ(DWORD{IDM_SELECTALL}, colour[0].id);
    EXPECT_EQ(DWORD{IDM_FORECOLOR}, colour[1].id);
    EXPECT_EQ(std::to_wstring(0x10000), colour[1].input);
}

TEST_F(EditorTest, TheColourButtonsPickFromTheColourMenu)
{
    CIEInputWnd& input = Create();
    // Clears the colour menu's target before the clicks below.
    CColourPickerMenu::SetCurrentTarget(0);
    NewExecs();
    // A click on the palette's white cell colours the text white.
    {
        CMenuClicker clicker({[](HWND, HMENU menu) {
            // The clicker finds the palette item on screen and clicks near its bottom-left corner.
            const RECT palette = CColourPickerMenu::PaletteRect(MenuItemOnScreen(menu, kColourPaletteItem));
            return POINT{palette.left + 2, palette.bottom - 3};
        }});
        input.RunFormatButton(CIEInputWnd::kTextColorButton);
    }
    std::vector<ExecCall> calls = NewExecs();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(DWORD{IDM_FORECOLOR}, calls.back().id);
    EXPECT_EQ(std::to_wstring(0xFFFFFF), calls.back().input);

    // A click beside the picture closes the menu and colours nothing.
    {
        CMenuClicker clicker({[](HWND, HMENU menu) {
            const RECT palette = CColourPickerMenu::PaletteRect(MenuItemOnScreen(menu, kColourPaletteItem));
            // One pixel below the palette, outside the picture: exactly one click is made and no
            // IDM_FORECOLOR follows.
            return POINT{palette.left + 3, palette.bottom + 1};
        }});
        input.RunFormatButton(CIEInputWnd::kTextColorButton);
        EXPECT_EQ(1u, clicker.Clicks());
    }
    calls = NewExecs();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const ExecCall& call) {
        return call.id == DWORD{IDM_FORECOLOR};
    }));
}

TEST_F(EditorTest, TheButtonMaskHidesTheOtherButtons)
{
    // With this mask only buttons 1 and 2 of the 15 stay shown.
    CIEInputWnd& input = Create(0, 0x10 | 0x20);
    for (int button = 1; button <= 15; ++button)
        EXPECT_EQ(button > 2, SendMessageW(input.FormatBar(), TB_ISBUTTONHIDDEN, button, 0) != 0) << button;
}

TEST_F(EditorTest, ApplyFormatIssuesTheCommandsAndSetsThePageColour)
{
    CIEInputWnd& input = Create();
    FontRecord record;
    record.bold = true;
    record.underline = true;
    // Bold and underline on, italic left off; the face contains %s to check it is passed through
    // unchanged.
    record.size = 5;
    record.textColor = RGB(0x11, 0x22, 0x33);
    record.textBackground = RGB(0xFF, 0xFF, 0xFF);
    record.pageColor = RGB(0xA0, 0xB0, 0xC0);
    record.face = L"Comic %s Sans";

    NewExecs();
    // With true the format is for new text: HTML edit mode on, then one compose-settings string.
    input.ApplyFormat(record, true);
    std::vector<ExecCall> calls = NewExecs();
    ASSERT_EQ((std::vector<DWORD>{IDM_HTMLEDITMODE, IDM_COMPOSESETTINGS}), Ids(calls));
    EXPECT_EQ(L"true", calls[0].input);
    // The string reads bold 1, italic 0, underline 1, size 5, then the colours in decimal:
    // 0x11,0x22,0x33 is 17.34.51, then the face as given.
    EXPECT_EQ(L"1,0,1,5,17.34.51,255.255.255,Comic %s Sans", calls[1].input);
    EXPECT_EQ(L"#A0B0C0", Page()->Body()->bgColor);

    record.pageColor = RGB(1, 2, 3);
    // With false the format goes onto the existing text inside a select-all and a clear-selection;
    // italic is off, so no IDM_ITALIC is issued.
    input.ApplyFormat(record, false);
    calls = NewExecs();
    ASSERT_EQ((std::vector<DWORD>{IDM_SELECTALL, IDM_BOLD, IDM_UNDERLINE, IDM_FONTNAME, IDM_FONTSIZE, IDM_FORECOLOR,
                                  IDM_BACKCOLOR, IDM_CLEARSELECTION}),
              Ids(calls));
    EXPECT_EQ(L"Comic %s Sans", calls[3].input);
    EXPECT_EQ(L"5", calls[4].input);
    EXPECT_EQ(std::to_wstring(RGB(0x11, 0x22, 0x33)), calls[5].input);
    EXPECT_EQ(std::to_wstring(RGB(0xFF, 0xFF, 0xFF)), calls[6].input);
    EXPECT_EQ(L"#010203", Page()->Body()->bgColor);
}

TEST_F(EditorTest, ReadFormatTakesWhatTheCommandsReportAndRoundTripsTheRecord)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    page->commandStates[IDM_BOLD] = OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED;
    page->commandStates[IDM_ITALIC] = OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED;
    // A 47-character face; the read record keeps its first 32 characters, Verdana and 25 x's.
    page->commandTexts[IDM_FONTNAME] = std::wstring(L"Verdana") + std::wstring(40, L'x');
    // A reported size of 9 is read back as 7.
    page->commandNumbers[IDM_FONTSIZE] = 9;
    page->commandNumbers[IDM_FORECOLOR] = static_cast<long>(RGB(0, 0, 0xFF));
    page->commandNumbers[IDM_BACKCOLOR] = static_cast<long>(RGB(0xEE, 0xEE, 0xEE));
    // The page colour is read from the body's colour, not from a command.
    input.SetBackgroundColor(RGB(0x10, 0x20, 0x30));

    NewExecs();
    FontRecord record;
    ASSERT_TRUE(input.ReadFormat(&record));
    const std::vector<DWORD> ids = Ids(NewExecs());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(DWORD{IDM_SELECTALL}, ids.front());
    EXPECT_EQ(DWORD{IDM_CLEARSELECTION}, ids.back());
    EXPECT_TRUE(record.bold);
    EXPECT_TRUE(record.italic);
    EXPECT_FALSE(record.underline);
    EXPECT_EQ((L"Verdana" + std::wstring(25, L'x')), record.face);
    EXPECT_EQ(7, record.size);
    EXPECT_EQ(RGB(0, 0, 0xFF), record.textColor);
    EXPECT_EQ(RGB(0xEE, 0xEE, 0xEE), record.textBackground);
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), record.pageColor);

    // An unreadable page colour is the window colour.
    page->Body()->bgColor = L"papayawhip";
    ASSERT_TRUE(input.ReadFormat(&record));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), record.pageColor);

    // Stored, it is what the next editor starts new text with.
    ASSERT_TRUE(WriteFontRecord(Settings(), L"Alice Demo", record));
    editor.reset();
    Create();
    ASSERT_TRUE(Page());
    const ExecCall* compose = Find(Page()->execs, IDM_COMPOSESETTINGS);
    ASSERT_TRUE(compose);
    EXPECT_EQ(ComposeSettings(record), compose->input);
    // The page colour stored was the window colour, so the new page's body gets it in hex.
    EXPECT_EQ(ColorToHex(GetSysColor(COLOR_WINDOW)), Page()->Body()->bgColor);
}

TEST_F(EditorTest, TheOutgoingHtmlLinksTheAddressAtTheCaret)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    std::wstring html;
    // Fails before the page has an HTML element.
    EXPECT_FALSE(input.GetMessageHtml(&html)); // no HTML element yet

    FakeElement* root = page->AddElement(L"HTML", L"");
    const struct {
        const wchar_t* body;
        const wchar_t* typed;
        // Each case sets the HTML sent, the text before the caret, and the link expected to be
        // pasted at the caret.
        const wchar_t* pasted; // "" when nothing becomes a link
        const wchar_t* sent;
    } cases[] = {
        {L"hi", L"hi", L"", L"<HTML>hi</HTML>"},
        {L"see www.example.com", L"see www.example.com",
         L"<A HREF=\"http://www.example.com\">www.example.com</A>", L"<HTML>see www.example.com</HTML>"},
        {L"x", L"get ftp.example.org", L"<A HREF=\"ftp://ftp.example.org\">ftp.example.org</A>", L"<HTML>x</HTML>"},
        {L"x", L"mail bob@example.com", L"<A HREF=\"mailto:bob@example.com\">bob@example.com</A>", L"<HTML>x</HTML>"},
        {L"x", L"aim:goim?screenname=bob", L"<A HREF=\"aim:goim?screenname=bob\">aim:goim?screenname=bob</A>",
         L"<HTML>x</HTML>"},
        {L"<A href=\"http://x/?a=1&amp;b=2\">t&amp;u</A>", L"t&u ", L"",
         L"<HTML><A href=\"http://x/?a=1&b=2\">t&amp;u</A></HTML>"},
    };
    for (const auto& c : cases) {
        root->innerHtml = c.body;
        page->textBeforeCaret = c.typed;
        page->rangeLog.clear();
        ASSERT_TRUE(input.GetMessageHtml(&html)) << c.typed;
        EXPECT_EQ(c.sent, html) << c.typed;
        std::wstring pasted;
        for (const std::wstring& entry : page->rangeLog) {
            // Keeps the last pasteHTML entry, without its prefix of ten characters.
            if (entry.rfind(L"pasteHTML:", 0) == 0)
                pasted = entry.substr(10);
        }
        EXPECT_EQ(c.pasted, pasted) << c.typed;
    }

    // Inside a link already, nothing is linked again.
    FakeElement* anchor = page->AddElement(L"A", L"");
    // The selection's parent is an A element, so the caret counts as inside a link.
    page->selectionParent = anchor;
    page->textBeforeCaret = L"www.example.com";
    page->rangeLog.clear();
    ASSERT_TRUE(input.GetMessageHtml(&html));
    for (const std::wstring& entry : page->rangeLog)
        EXPECT_NE(0u, entry.rfind(L"pasteHTML:", 0)) << entry;
}

TEST_F(EditorTest, KeysGoToTheControlTheCommandsOrTheParent)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    HWND server = input.ServerWindow();
    ASSERT_TRUE(server);

    // Ctrl shortcuts run commands and reach nobody else.
    const struct {
        WPARAM key;
        DWORD command;
    } shortcuts[] = {{'A', IDM_SELECTALL}, {'B', IDM_BOLD}, {'C', IDM_COPY}, {'I', IDM_ITALIC}, {'U', IDM_UNDERLINE},
                     {'V', IDM_PASTE},     {'X', IDM_CUT},  {'Y', IDM_REDO}, {'Z', IDM_UNDO}};
    for (const auto& s : shortcuts) {
        HeldKeys held(true, false);
        NewExecs();
        SendMessageW(server, WM_KEYDOWN, s.key, 0);
        const std::vector<DWORD> ids = Ids(NewExecs());
        ASSERT_FALSE(ids.empty()) << static_cast<char>(s.key);
        EXPECT_EQ(s.command, ids.front()) << static_cast<char>(s.key);
    }
    EXPECT_TRUE(parent.keys.empty());

    // Ctrl+1 and Ctrl+2 insert the set's smileys; past the set's end nothing
    // happens (the set has two).
    const struct {
        WPARAM key;
        bool shift;
        const wchar_t* picture;
    } smileys[] = {{'1', false, L"smile.gif"}, {'2', false, L"wink.gif"}, {'3', false, nullptr},
                   {'8', true, nullptr},       {'1', true, nullptr}};
    for (const auto& s : smileys) {
        HeldKeys held(true, s.shift);
        page->rangeLog.clear();
        SendMessageW(server, WM_KEYDOWN, s.key, 0);
        std::wstring pasted;
        for (const std::wstring& entry : page->rangeLog) {
            if (entry.rfind(L"pasteHTML:", 0) == 0)
                pasted = entry;
        }
        if (s.picture)
            EXPECT_NE(std::wstring::npos, pasted.find(s.picture)) << pasted;
        else
            EXPECT_EQ(L"", pasted) << static_cast<char>(s.key) << s.shift;
    }
    EXPECT_TRUE(parent.keys.empty());

    // Any other key is offered to the parent first.
    {
        HeldKeys held(false, true);
        // Shift alone is not a shortcut, so Q goes to the parent, which answers 1.
        parent.keyAnswer = 1;
        SendMessageW(server, WM_KEYDOWN, 'Q', 0);
    }
    ASSERT_EQ(1u, parent.keys.size());
    EXPECT_EQ(UINT{'Q'}, parent.keys[0].key);
    EXPECT_FALSE(parent.keys[0].ctrl);
    EXPECT_TRUE(parent.keys[0].shift);
    // The notice's wParam is the editor's control id.
    EXPECT_EQ(WPARAM{kEditorId}, parent.received.back().wParam);

    // Key-up of an ordinary key reports a selection change.
    parent.received.clear();
    SendMessageW(server, WM_KEYUP, 'Q', 0);
    EXPECT_EQ(std::vector<UINT>{CIEInputWnd::kSelectionChanged}, parent.Messages());

    // Enter: its key-up reaches the control only when it inserts a line.
    EXPECT_TRUE(input.OnServerKeyUp(VK_RETURN, 0));
    SetEditorSetting(L"EnterInsertsReturn", true);
    EXPECT_FALSE(input.OnServerKeyUp(VK_RETURN, 0));

    // The wheel is offered to the parent.
    parent.wheelAnswer = 1;
    // The delta is packed as an unsigned word and comes back as -120 with the key flags and point.
    SendMessageW(server, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-120)), MAKELPARAM(40, 50));
    ASSERT_EQ(1u, parent.wheels.size());
    EXPECT_EQ(40, parent.wheels[0].x);
    EXPECT_EQ(50, parent.wheels[0].y);
    EXPECT_EQ(-120, parent.wheels[0].delta);
    EXPECT_EQ(UINT{MK_SHIFT}, parent.wheels[0].keys);
}

TEST_F(EditorTest, TypedEnterIsCancelledAndShortcutsTurnIntoSmileys)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    auto press = [&](wchar_t c) {
        ComPtr<FakeEventObj> event;
        *event.ReleaseAndGetAddressOf() = new FakeEventObj();
        event->keyCode = c;
        input.OnDocKeyPress(event.Get());
        return event;
    };
    ComPtr<FakeEventObj> enter = press(L'\r');
    // Enter is cancelled by clearing its key code and stopping the event's bubbling.
    EXPECT_EQ(0, enter->keyCode);
    EXPECT_TRUE(enter->cancelBubble);

    const struct {
        bool inlineOn;
        bool asText;
        const wchar_t* before;
        wchar_t typed;
        bool replaced;
    } cases[] = {
        {true, false, L"hello :-", L')', true},  {true, false, L"hello ;-", L')', true},
        {true, false, L"hello", L')', false},    {false, false, L"hello :-", L')', false},
        {true, true, L"hello :-", L')', false},
    };
    for (const auto& c : cases) {
        SetEditorSetting(L"InlineSmilies", c.inlineOn);
        SetEditorSetting(L"ShowSmiliesAsTxt", c.asText);
        page->textBeforeCaret = c.before;
        page->rangeLog.clear();
        ComPtr<FakeEventObj> event = press(c.typed);
        EXPECT_EQ(c.replaced, event->cancelBubble) << c.before;
        bool pasted = false;
        for (const std::wstring& entry : page->rangeLog)
            pasted = pasted || entry.find(L"smiley=\"yes\"") != std::wstring::npos;
        EXPECT_EQ(c.replaced, pasted) << c.before;
        if (c.replaced) {
            // The typed part of the shortcut was selected to be replaced.
            EXPECT_NE(page->rangeLog.end(), std::find(page->rangeLog.begin(), page->rangeLog.end(), L"select"));
        }
    }
}

TEST_F(EditorTest, ClearingTheSendBarAndTheConversationButtonsReachTheParent)
{
    CIEInputWnd& input = Create();
    NewExecs();
    input.ClearMessage();
    // Clearing selects all and deletes, then tells the parent with kCleared.
    EXPECT_EQ((std::vector<DWORD>{IDM_SELECTALL, IDM_DELETE}), Ids(NewExecs()));
    EXPECT_EQ(std::vector<UINT>{CIEInputWnd::kCleared}, parent.Messages());
    EXPECT_EQ(WPARAM{kEditorId}, parent.received.back().wParam);

    parent.received.clear();
    // A click on Send is passed on as kSendBarCommand with the button id in lParam.
    SendMessageW(input.Hwnd(), WM_COMMAND, MAKEWPARAM(CIEInputWnd::kSendButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(input.SendBar()));
    ASSERT_EQ(std::vector<UINT>{CIEInputWnd::kSendBarCommand}, parent.Messages());
    EXPECT_EQ(LPARAM{CIEInputWnd::kSendButton}, parent.received[0].lParam);

    // These buttons are passed on as WM_COMMAND with only the button id; the click's notification
    // code is dropped.
    for (int button : {CIEInputWnd::kBuddyInfoButton, CIEInputWnd::kWarnButton}) {
        parent.commands.clear();
        SendMessageW(input.Hwnd(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(input.FormatBar()));
        EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(button, 0)}, parent.commands);
    }
}

TEST_F(EditorTest, LinksAndPicturesComeFromTheirDialogs)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    const struct {
        const wchar_t* href;
        const wchar_t* text;
        const wchar_t* pasted;
    } cases[] = {
        {L"http://example.com/?a=\"1\"", L"<b>",
         L"pasteHTML:<A HREF=\"http://example.com/?a=&quot;1&quot;\">&lt;b&gt;</A>"},
        {L"javascript:alert(1)", L"x", nullptr},
        {L" VBScript:msgbox", L"x", nullptr},
    };
    for (const auto& c : cases) {
        input.SetLinkDialog([&](HWND, std::wstring* href, std::wstring* text) {
            *href = c.href;
            *text = c.text;
            return true;
        });
        page->rangeLog.clear();
        input.InsertLink();
        if (c.pasted)
            EXPECT_EQ(std::vector<std::wstring>{c.pasted}, page->rangeLog);
        else
            EXPECT_TRUE(page->rangeLog.empty()) << c.href;
    }

    // Editing a link replaces the link around the selection.
    FakeElement* anchor = page->AddElement(L"A", L"");
    anchor->attributes[L"href"] = L"http://old.example/";
    page->selectionParent = anchor;
    std::wstring offeredHref;
    input.SetLinkDialog([&](HWND, std::wstring* href, std::wstring* text) {
        offeredHref = *href;
        *href = L"http://new.example/";
        *text = L"new";
        return true;
    });
    input.InsertLink();
    EXPECT_EQ(L"<A HREF=\"http://new.example/\">new</A>", anchor->outerHtmlSet);

    input.SetPictureDialog([](HWND, std::wstring* path) {
        *path = L"C:\\pics\\cat.png";
        return true;
    });
    NewExecs();
    // The chosen picture path goes to one IDM_IMAGE command.
    input.InsertPicture();
    const std::vector<ExecCall> calls = NewExecs();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(DWORD{IDM_IMAGE}, calls[0].id);
    EXPECT_EQ(L"C:\\pics\\cat.png", calls[0].input);
}

TEST_F(EditorTest, WrappersDescribeTheFormattingAtTheCaret)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    page->commandStates[IDM_BOLD] = OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED;
    // The face contains %, which the wrapper doubles because %s marks where the text goes;
    // FillWrapper gives back the single %.
    page->commandTexts[IDM_FONTNAME] = L"100% Mono";
    page->commandNumbers[IDM_FONTSIZE] = 2;
    page->commandNumbers[IDM_FORECOLOR] = static_cast<long>(RGB(0xFF, 0, 0));
    std::wstring font;
    std::wstring span;
    ASSERT_TRUE(input.GetCurrentFontWrapper(&font));
    ASSERT_TRUE(input.GetCurrentSpanWrapper(&span));
    EXPECT_EQ(L"<font face=\"100%% Mono\" size=\"2\" color=\"#FF0000\"><b>%s</b></font>", font);
    EXPECT_EQ(L"<font face=\"100% Mono\" size=\"2\" color=\"#FF0000\"><b>hi</b></font>", FillWrapper(font, L"hi"));
    // Size 2 is written as x-small in the span form.
    EXPECT_EQ(L"<span style='font-weight: bold; font-family: 100%% Mono; font-size: x-small;"
              L" color: #FF0000;'>%s</span>",
              span);
}

TEST_F(EditorTest, TheTextLengthCountsPictures)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    page->Body()->innerHtml = L"hello";
    page->AddElement(L"IMG", L"");
    page->AddElement(L"IMG", L"");
    // Five characters of text plus one for each picture: 5 + 2 = 7.
    EXPECT_EQ(7, input.GetTextLength());
}

TEST_F(EditorTest, ForeignNavigationIsCancelledAndFollowsTheLinkPolicy)
{
    CIEInputWnd& input = Create();
    const struct {
        const wchar_t* url;
        bool cancelled;
        const wchar_t* shell;
    } cases[] = {
        {kPage, false, nullptr},
        {L"http://example.com/", true, L"http://example.com/"},
        {L"file:///C:/windows/notepad.exe", true, nullptr},
    };
    for (const auto& c : cases) {
        shellLinks.clear();
        VARIANT_BOOL cancel = VARIANT_FALSE;
        input.OnBeforeNavigate2(nullptr, c.url, nullptr, nullptr, nullptr, nullptr, &cancel);
        EXPECT_EQ(c.cancelled, cancel == VARIANT_TRUE) << c.url;
        if (c.shell)
            EXPECT_EQ(std::vector<std::wstring>{c.shell}, shellLinks);
        else
            EXPECT_TRUE(shellLinks.empty()) << c.url;
    }
}

namespace {

// Spell checking as the editor sees it: what it was told, and menu items
// it adds when asked.
class RecordingSpellCheck : public IEditorSpellCheck {
public:
    // The log is owned by the test, so the checker must not outlive it.
    explicit RecordingSpellCheck(std::vector<std::wstring>* log) : log_(log) {}
    void Attach(CIEInputWnd* editor) override { log_->push_back(editor ? L"attach" : L"attach:null"); }
    void Detach() override { log_->push_back(L"detach"); }
    void OnKeyTyped(wchar_t character) override { log_->push_back(std::wstring(L"key:") + character); }
    // Adds one suggestion with id 1, so choosing it sends command 1 back to the checker.
    bool AddMenuItems(HMENU menu, POINT) override
    {
        AppendMenuW(menu, MF_STRING, 1, L"teh");
        return true;
    }
    bool AddDictionaryItems(HMENU menu) override
    {
        // The id is inside the editor's range of spell commands.
        AppendMenuW(menu, MF_STRING, CIEInputWnd::kFirstSpellCommand + 21, L"dictionaries");
        return true;
    }
    void OnMenuCommand(UINT id) override { log_->push_back(L"command:" + std::to_wstring(id)); }

private:
    std::vector<std::wstring>* log_;
};

// Loads the language strings for the ids; 0 stands for a separator and gives an empty label.
std::vector<std::wstring> Labels(std::initializer_list<UINT> ids)
{
    std::vector<std::wstring> labels;
    for (UINT id : ids)
        labels.push_back(id ? LoadLangString(id) : L"");
    return labels;
}

} // namespace

TEST_F(EditorTest, TheContextMenuOffersEditingAndTheSpellCheckersItems)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    // Paste is supported but not enabled, so its menu item is greyed.
    page->commandStates[IDM_PASTE] = OLECMDF_SUPPORTED;

    MenuSeen seen;
    seen.keys = {VK_UP, VK_RETURN}; // the last item: select all
    WatchNextMenu(&seen);
    POINT at = {20, 20};
    NewExecs();
    EXPECT_EQ(S_OK, input.ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr));
    WatchNextMenu(nullptr);
    ASSERT_TRUE(seen.open);
    // Eight items: six language strings with two separators between them.
    EXPECT_EQ(Labels({108, 109, 0, 110, 111, 112, 0, 113}), seen.labels);
    ASSERT_EQ(8u, seen.states.size());
    EXPECT_TRUE(seen.states[5] & MF_GRAYED);  // paste: nothing to paste
    EXPECT_FALSE(seen.states[4] & MF_GRAYED); // copy
    const std::vector<ExecCall> calls = NewExecs();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(DWORD{IDM_SELECTALL}, calls[0].id);
    // Select all from the menu runs with the prompt-user option.
    EXPECT_EQ(DWORD{OLECMDEXECOPT_PROMPTUSER}, calls[0].option);

    // With inline spell checking the checker's items come first and last,
    // and their commands go back to it.
    std::vector<std::wstring> log;
    // The factory is used when the editor is created, so the editor is recreated after turning
    // inline spell checking on.
    CIEInputWnd::SetSpellCheckFactory([&] { return std::make_unique<RecordingSpellCheck>(&log); });
    SetEditorSetting(L"InlineSpellCheck", true);
    editor.reset();
    Create();
    EXPECT_EQ(std::vector<std::wstring>{L"attach"}, log);
    ComPtr<FakeEventObj> event;
    *event.ReleaseAndGetAddressOf() = new FakeEventObj();
    event->keyCode = L'q';
    // Each typed character is passed to the checker.
    editor->OnDocKeyPress(event.Get());
    EXPECT_EQ(L"key:q", log.back());

    MenuSeen spelled;
    spelled.keys = {VK_DOWN, VK_RETURN}; // the first item: the suggestion
    WatchNextMenu(&spelled);
    editor->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr);
    WatchNextMenu(nullptr);
    ASSERT_TRUE(spelled.open);
    ASSERT_EQ(12u, spelled.labels.size()); // suggestion, separator, the eight, separator, dictionaries
    EXPECT_EQ(L"teh", spelled.labels.front());
    EXPECT_EQ(L"dictionaries", spelled.labels.back());
    EXPECT_EQ(L"command:1", log.back());

    editor.reset();
    // Destroying the editor detaches the checker; the factory is then cleared for later tests.
    EXPECT_EQ(L"detach", log.back());
    CIEInputWnd::SetSpellCheckFactory(nullptr);
}

TEST_F(EditorTest, TheToolbarShowsItsTipsAndTheLatchedStyles)
{
    CIEInputWnd& input = Create();
    HWND tips = reinterpret_cast<HWND>(SendMessageW(input.FormatBar(), TB_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(tips);
    const struct {
        int button;
        UINT text;
    } cases[] = {{1, 90}, {2, 91}, {4, 501}, {6, 94}, {13, 187}, {14, 505}, {15, 675}};
    for (const auto& c : cases) {
        NMTTDISPINFOW info = {};
        info.hdr.hwndFrom = tips;
        info.hdr.idFrom = static_cast<UINT_PTR>(c.button);
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(input.Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        ASSERT_TRUE(info.lpszText) << c.button;
        EXPECT_EQ(LoadLangString(c.text), info.lpszText) << c.button;
    }

    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    page->commandStates[IDM_BOLD] = OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED;
    page->commandStates[IDM_UNDERLINE] = OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED;
    // UpdateUI reads the latched states, checking bold and underline and leaving italic unchecked.
    input.UpdateUI();
    EXPECT_TRUE(SendMessageW(input.FormatBar(), TB_ISBUTTONCHECKED, CIEInputWnd::kBoldButton, 0));
    EXPECT_FALSE(SendMessageW(input.FormatBar(), TB_ISBUTTONCHECKED, CIEInputWnd::kItalicButton, 0));
    EXPECT_TRUE(SendMessageW(input.FormatBar(), TB_ISBUTTONCHECKED, CIEInputWnd::kUnderlineButton, 0));
}

TEST_F(EditorTest, TheControlSitsBetweenTheBarsAndDropsGoToTheConversation)
{
    CIEInputWnd& input = Create();
    ASSERT_TRUE(Fake() && Fake()->embeddingWindow);
    // Gives a child's rectangle in the editor's client coordinates.
    auto placeOf = [&](HWND hwnd) {
        RECT rect = {};
        GetWindowRect(hwnd, &rect);
        MapWindowPoints(nullptr, input.Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    const RECT control = placeOf(Fake()->embeddingWindow);
    const RECT format = placeOf(input.FormatBar());
    const RECT send = placeOf(input.SendBar());
    const RECT status = placeOf(input.StatusLine());
    // The format bar starts at the top, the control sits under it and above the bottom row, and
    // the status line is left of the send bar on the same row.
    EXPECT_EQ(1, format.top);
    EXPECT_GT(format.bottom, format.top);
    EXPECT_LE(format.bottom, control.top);
    EXPECT_LE(control.bottom, send.top);
    EXPECT_GT(control.bottom, control.top);
    EXPECT_EQ(send.top, status.top);
    EXPECT_EQ(send.bottom, status.bottom);
    EXPECT_LE(status.right, send.left);

    // Without the bottom row the control takes its place.
    input.SetBarVisible(CIEInputWnd::kSendBar, false);
    input.SetBarVisible(CIEInputWnd::kStatusLine, false);
    RECT client = {};
    GetClientRect(input.Hwnd(), &client);
    // With both bottom bars hidden the control reaches the bottom of the client area, within one
    // pixel.
    EXPECT_GE(placeOf(Fake()->embeddingWindow).bottom, client.bottom - 1);

    IDropTarget* target = nullptr;
    ASSERT_EQ(S_OK, input.GetDropTarget(nullptr, &target));
    // Drops go to the parent recorder, the conversation window's drop target; the reference is
    // released after the check.
    EXPECT_EQ(static_cast<IDropTarget*>(&parent), target);
    target->Release();
}

TEST_F(EditorTest, TabLeavesForTheSendBar)
{
    CIEInputWnd& input = Create();
    // No modifiers held, so Tab moves focus to the send bar and is not offered to the parent.
    HeldKeys held(false, false);
    SetFocus(input.ServerWindow());
    SendMessageW(input.ServerWindow(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(input.SendBar(), GetFocus());
    EXPECT_TRUE(parent.keys.empty());
}

TEST_F(EditorTest, TheSmileyMenuHasACellForEachSmileyOfTheSet)
{
    CIEInputWnd& input = Create();
    FakeDocument* page = Page();
    ASSERT_TRUE(page);
    MenuSeen seen;
    seen.keys = {VK_DOWN, VK_DOWN, VK_RETURN}; // the second smiley
    WatchNextMenu(&seen);
    input.RunFormatButton(CIEInputWnd::kSmileyButton);
    WatchNextMenu(nullptr);
    ASSERT_TRUE(seen.open);
    // Two smileys: one column of four cells and its label.
    EXPECT_EQ((std::vector<UINT>{1, 2, 3, 4, 5}), seen.ids);
    ASSERT_EQ(5u, seen.states.size());
    EXPECT_FALSE(seen.states[0] & MF_DISABLED);
    EXPECT_FALSE(seen.states[1] & MF_DISABLED);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(seen.states[i] & MF_DISABLED) << i;
    ASSERT_FALSE(page->rangeLog.empty());
    EXPECT_NE(std::wstring::npos, page->rangeLog.back().find(L"wink.gif")) << page->rangeLog.back();
    // Text instead of pictures: the shortcut, escaped.
    SetEditorSetting(L"ShowSmiliesAsTxt", true);
    input.InsertSmiley(0);
    // As text the first shortcut of the first smiley is pasted instead of its picture.
    EXPECT_EQ(L"pasteHTML::-)", page->rangeLog.back());
}

TEST_F(EditorTest, WithoutAnHtmlEngineTheEditorIsAPlainTextBox)
{
    // Every navigation fails, so the editor falls back to a plain text box.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    CIEInputWnd& input = Create();
    ASSERT_TRUE(input.PlainText());
    HWND box = GetDlgItem(input.Hwnd(), CIEInputWnd::kPlainTextId);
    ASSERT_TRUE(box);

    // Formatting has nothing to act on; the conversation's own buttons stay.
    for (int button = 1; button <= CIEInputWnd::kFormatButtonCount; ++button) {
        // Only the direct IM, buddy info and warn buttons stay enabled.
        const bool conversation = button == CIEInputWnd::kDirectImButton || button == CIEInputWnd::kBuddyInfoButton ||
                                  button == CIEInputWnd::kWarnButton;
        EXPECT_EQ(conversation, SendMessageW(input.FormatBar(), TB_ISBUTTONENABLED, button, 0) != 0) << button;
    }

    // Typing reaches the parent as the editor's selection change.
    auto type = [&](const wchar_t* text) {
        for (const wchar_t* c = text; *c; ++c)
            SendMessageW(box, WM_CHAR, *c, 0);
    };
    auto press = [&](UINT key, bool ctrl, bool shift) {
        HeldKeys held(ctrl, shift);
        SendMessageW(box, WM_KEYDOWN, key, 0);
        // The character a key-down would be followed by.
        if (key == VK_RETURN)
            SendMessageW(box, WM_CHAR, ctrl ? L'\n' : L'\r', 0);
    };
    type(L"a<b & \"c\"");
    // Nine characters typed, counted one each.
    EXPECT_EQ(9, input.GetTextLength());
    ASSERT_FALSE(parent.received.empty());
    EXPECT_EQ(CIEInputWnd::kSelectionChanged, parent.received.back().message);

    // Enter is the parent's (it sends); Shift+Enter is a new line in the box.
    parent.keyAnswer = 1;
    press(VK_RETURN, false, false);
    ASSERT_EQ(1u, parent.keys.size());
    EXPECT_EQ(UINT{VK_RETURN}, parent.keys[0].key);
    EXPECT_EQ(9, input.GetTextLength()) << "the sent key types nothing";
    press(VK_RETURN, false, true);
    type(L"d");
    EXPECT_EQ(1u, parent.keys.size());
    std::wstring html;
    ASSERT_TRUE(input.GetMessageHtml(&html));
    // The text is escaped and the line break becomes <BR>.
    EXPECT_EQ(L"<HTML><BODY>a&lt;b &amp; &quot;c&quot;<BR>d</BODY></HTML>", html);

    // With "EnterInsertsReturn" the two swap.
    SetEditorSetting(L"EnterInsertsReturn", true);
    // With the setting plain Enter stays in the box, and Ctrl+Enter goes to the parent with ctrl
    // set.
    press(VK_RETURN, false, false);
    EXPECT_EQ(1u, parent.keys.size());
    press(VK_RETURN, true, false);
    ASSERT_EQ(2u, parent.keys.size());
    EXPECT_TRUE(parent.keys[1].ctrl);

    // Escape and Ctrl keys are offered to the parent; one it does not use
    // stays with the box (Ctrl+A selects everything).
    parent.keyAnswer = 0;
    press(VK_ESCAPE, false, false);
    {
        HeldKeys held(true, false);
        SendMessageW(box, WM_KEYDOWN, 'A', 0);
        // Character 1 is the one Ctrl+A produces.
        SendMessageW(box, WM_CHAR, 1, 0);
    }
    ASSERT_EQ(4u, parent.keys.size());
    EXPECT_EQ(UINT{VK_ESCAPE}, parent.keys[2].key);
    EXPECT_EQ(UINT{'A'}, parent.keys[3].key);
    auto selection = [&] {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };
    // All of the text, without the paragraph mark a rich edit control keeps
    // at its end.
    GETTEXTLENGTHEX request = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    const auto length = static_cast<DWORD>(SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0));
    EXPECT_EQ(std::make_pair(DWORD{0}, length), selection()) << "Ctrl+A selected all of the text";
    EXPECT_GT(length, 0u);

    // Text put in from outside, then cleared by the conversation.
    input.SetMessageText(L"x\ny");
    EXPECT_EQ(4, input.GetTextLength());
    parent.received.clear();
    input.ClearMessage();
    EXPECT_EQ(0, input.GetTextLength());
    EXPECT_EQ(CIEInputWnd::kCleared, parent.received.back().message);
}

TEST_F(EditorTest, ThePlainTextBoxHasTheUsualEditingMenu)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    CIEInputWnd& input = Create();
    ASSERT_TRUE(input.PlainText());
    // Finds the box object from its window handle so its menu can be built and run directly.
    auto* box = dynamic_cast<CPlainTextBox*>(CSubclsWnd::FromHandle(GetDlgItem(input.Hwnd(), CIEInputWnd::kPlainTextId)));
    ASSERT_TRUE(box);
    // Returns empty when the menu has no item with that id, otherwise whether the item is enabled.
    auto enabled = [&](UINT id) {
        ScopedMenu menu = box->MakeContextMenu();
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE;
        // Menu ids are the edit messages themselves, so WM_COPY is the copy item.
        if (!GetMenuItemInfoW(menu.get(), id, FALSE, &info))
            return std::optional<bool>();
        return std::optional<bool>(!(info.fState & MFS_DISABLED));
    };

    input.SetMessageText(L"hello there");
    SendMessageW(box->Hwnd(), EM_SETSEL, 0, 0);
    EXPECT_EQ(std::optional<bool>(false), enabled(WM_COPY)) << "nothing selected";
    EXPECT_EQ(std::optional<bool>(false), enabled(WM_CUT));
    box->RunMenuCommand(CPlainTextBox::kSelectAllCommand);
    EXPECT_EQ(std::optional<bool>(true), enabled(WM_CUT));
    // Cutting all of it empties the box and enables paste and undo.
    box->RunMenuCommand(WM_CUT);
    EXPECT_EQ(0, input.GetTextLength());
    EXPECT_EQ(std::optional<bool>(true), enabled(WM_PASTE));
    EXPECT_EQ(std::optional<bool>(true), enabled(WM_UNDO));
    box->RunMenuCommand(WM_PASTE);
    box->RunMenuCommand(WM_PASTE);
    std::wstring html;
    ASSERT_TRUE(input.GetMessageHtml(&html));
    // Pasting twice gives the cut text twice, unescaped since it has no markup.
    EXPECT_EQ(L"<HTML><BODY>hello therehello there</BODY></HTML>", html);
}

