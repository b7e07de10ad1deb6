// The conversation window as the connection object reaches it, with session
// objects of the test's own: what the window does with each failure a
// session reports, with the answers to the requests it started, with the
// account's own expression changes, and which icons it shows. The events go
// through a connection object's event sink (without a session of the AIM
// layer), the view and editor are the fake browser control, and message
// boxes are recorded instead of shown.
#include "aim/AIMConnection.h"
#include "aim/ConversationWindows.h"
#include "aim/SoundManager.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Folders.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "conversation/ChatMenuBar.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "conversation/GroupMsgWnd.h"
#include "conversation/TabInsertDrag.h"
#include "ui/WindowKinds.h"
#include "conversation/MessageTemplate.h"
#include "logs/LogConnection.h"
#include "tests/aim/FakeSoundPlayer.h"
#include "tests/conversation/ConversationPages.h"
#include "tests/conversation/FakeExpressionUser.h"
#include "tests/html/HtmlTestSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Written as Base.htm into both theme folders. It gives the page script functions with empty
// bodies and the divs whose ids the tests look up through Element: Wallpaper and Cloud in the
// expression test.
const char kBasePage[] =
    "<html><head><script>function AddMsg(html, isNext) {} function ShowTimeStamp(show) {}"
    " function SetMsgStyle(href) {} function UpdateView() {}</script></head>"
    "<body><div id=\"Chat\"></div><div id=\"Wallpaper\"></div><div id=\"Cloud\"></div>"
    "<div id=\"BuddyIcon\"></div></body></html>";

// Each template file paired with its text. The message templates are a fixed word followed by
// $message$, so a block in the view tells which template made it. Notices relies on this by
// matching the leading "Notification " word.
const std::pair<const wchar_t*, const char*> kTemplates[] = {
    {L"IncomingNew.htm", "IncomingNew $message$"},   {L"IncomingNext.htm", "IncomingNext $message$"},
    {L"OutgoingNew.htm", "OutgoingNew $message$"},   {L"OutgoingNext.htm", "OutgoingNext $message$"},
    {L"Notification.htm", "Notification $message$"}, {L"header.htm", "Header"},
};

// Every chat session made by Make gets this room name, and the expected chat notices are formatted
// with it.
const wchar_t kRoom[] = L"Lounge";

// An IM, direct-IM or chat session as the layer hands it over: numbered
// properties set by the test, and how often it was closed.
class FakeImSession : public CFakeAccObject<AIMCC::IAccImSession> {
public:
    // Starts every session as an IM-type secondary session in the Ready state with the given mode.
    // A chat session gets RoomName set to kRoom and no RemoteName; any other mode gets RemoteName
    // and no room name.
    static ComPtr<FakeImSession> Make(long mode, const std::wstring& remoteName)
    {
        ComPtr<FakeImSession> session;
        *session.GetAddressOf() = new FakeImSession();
        session->Set(AIMCC::AccImSessionProp::Type, AIMCC::AccSecondaryType::Im);
        session->Set(AIMCC::AccImSessionProp::State, AIMCC::AccSecondaryState::Ready);
        session->Set(AIMCC::AccImSessionProp::Mode, mode);
        if (mode == AIMCC::AccImMode::Chat)
            session->Set(AIMCC::AccImSessionProp::RoomName, kRoom);
        else
            session->Set(AIMCC::AccImSessionProp::RemoteName, remoteName);
        return session;
    }

    HRESULT STDMETHODCALLTYPE SetTypingState(long) override { return S_OK; }
    // Calls the tests never make report E_NOTIMPL, while Accept, Reject, typing and the cancels
    // report success with no effect.
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR, BSTR, AIMCC::IAccIm**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendIm(AIMCC::IAccIm*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpgradeToDirect(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invite(BSTR, BSTR, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Accept() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reject(long) override { return S_OK; }
    // Counts each call and always succeeds, so a test can check how many times the window closed
    // its session.
    HRESULT STDMETHODCALLTYPE Close() override
    {
        ++closed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CancelSendingItems() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CancelReceivingItems() override { return S_OK; }

    // Starts at zero. The failure table compares it with the expected closes, and the tab tests
    // poll it until it turns positive.
    int closed = 0;
};

// An expression item that says which type it is.
class TypedItem : public expression_fake::Item {
public:
    // Sets only the Type property. The smiley-set check tells a smiley set from a status-text item
    // by this alone.
    explicit TypedItem(long type) { Set(AIMCC::AccBartProp::Type, type); }
};

// A VT_I4 variant holding the value. Nothing is allocated, so nothing needs clearing.
VARIANT Long(long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Events carry an HRESULT in a long slot, so the result is cast to long and stored as VT_I4.
VARIANT Result(HRESULT result)
{
    return Long(static_cast<long>(result));
}

// A VT_EMPTY variant for argument slots the tests give no value.
VARIANT None()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

// The variant borrows the pointer without AddRef, and these variants are never cleared. The
// caller's ComPtr must therefore keep the object alive until Raise returns, and no Release is
// owed.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// Borrows the ScopedBstr's string without copying. The ScopedBstr must outlive the Raise that uses
// this variant, and since the variant is never cleared the string is freed only once, by its
// owner.
VARIANT Text(const ScopedBstr& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

// Raises an event at the connection the way the layer does: the arguments
// in COM's reversed order.
void Raise(CAIMConnection* connection, DISPID id, std::vector<VARIANT> args)
{
    // DISPPARAMS lists arguments last-first, while callers write them in the event's own order.
    // For example, {None, Object(session), Long(state), Result(result)} reaches Invoke with the
    // result in rgvarg[0]. The vector is taken by value, so the caller's copy is untouched.
    std::reverse(args.begin(), args.end());
    // Only positional arguments: there are no named ones, and the count comes from the vector's
    // size.
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // The event goes through the connection's IDispatch as the layer would send it. Any result
    // other than S_OK fails the check and prints the DISPID.
    EXPECT_EQ(S_OK, static_cast<IDispatch*>(connection)->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                                                 nullptr, nullptr))
        << id;
}

// The notices the view was handed, in order.
std::vector<std::wstring> Notices(CChatWnd& window)
{
    // Keeps the view's blocks that begin with "Notification ", the text of Notification.htm. rfind
    // from position 0 is a prefix test, so a message merely containing the word is not counted.
    std::vector<std::wstring> notices;
    for (const std::wstring& block : Blocks(window)) {
        if (block.rfind(L"Notification ", 0) == 0)
            notices.push_back(block);
    }
    return notices;
}

// Texts of the message boxes the code under test asked for, in order. It is cleared in SetUp and
// before each failure case.
std::vector<std::wstring> g_boxes;

// Installed as the message box function. It records the text and returns IDOK as if the user
// pressed OK, so no box ever blocks the test.
int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

class ConversationWindowTest : public HtmlTest {
protected:
    // Settings go to an ini file in the test's temporary folder. The media DLL is loaded as a data
    // file, so only its resources are used and none of its code runs. A failed ASSERT here stops
    // the setup before any window exists.
    void SetUp() override
    {
        HtmlTest::SetUp();
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(media);
        SetMediaModule(media.get());
        // The same base page and templates are written into both the default message theme and the
        // expression theme, so a window finds its page whichever theme it uses.
        for (const wchar_t* theme : {L"Themes\\Msgs\\Default\\", L"Themes\\Expression\\"}) {
            const std::wstring path = folder.Path() + theme;
            ASSERT_TRUE(CreateFolderPath(path));
            ASSERT_TRUE(WriteFileBytes(path + L"Base.htm", kBasePage));
            for (const auto& [name, text] : kTemplates)
                ASSERT_TRUE(WriteFileBytes(path + name, text));
        }
        connection = CAIMConnection::Create();
        ASSERT_TRUE(connection);
        // No account is signed on here: whatever an earlier test left as the
        // log folder is forgotten, and nothing is logged.
        RereadLogRoot();
        // Boxes are recorded from a clean list before the conversation windows are registered, so
        // nothing the windows do can show a real box.
        g_boxes.clear();
        SetMessageBoxFunction(&RecordBox);
        RegisterConversationWindows(true);
    }

    void TearDown() override
    {
        // Undoes SetUp from the window side outward. The windows are unregistered while the box
        // function is still recorded, and the smiley set a test installed is dropped. The
        // connection is released before the settings path and media module are cleared.
        RegisterConversationWindows(false);
        SetMessageBoxFunction(nullptr);
        CIEInputWnd::SetSmileySet(nullptr);
        connection.Reset();
        Settings().SetPath(nullptr);
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    // The window the connection opens for the session, as for a message
    // that arrived in it.
    CChatWnd* Open(FakeImSession* session)
    {
        if (!ConversationWindows() || !ConversationWindows()->WindowFor(connection.Get(), session, true))
            return nullptr;
        return CChatWnd::Find(connection.Get(), session, L"");
    }

    // SecondarySessionState carries an empty slot, the session, the state and the result.
    // PumpPending then runs the pending messages, so any work the window left to the message loop
    // is done before the test checks it.
    void Deliver(FakeImSession* session, long state, HRESULT result)
    {
        Raise(connection.Get(), AIMCC::AccEvent::SecondarySessionState,
              {None(), Object(session), Long(state), Result(result)});
        PumpPending();
    }

    // Null when the view has no page, for instance before it has loaded.
    static FakeElement* Element(CChatWnd& window, const wchar_t* id)
    {
        FakeDocument* page = PageOf(window.View());
        return page ? page->ElementById(id) : nullptr;
    }

    // TB_ISBUTTONCHECKED returns nonzero for a checked button.
    static bool DirectImButtonDown(CChatWnd& window)
    {
        return SendMessageW(window.Editor().FormatBar(), TB_ISBUTTONCHECKED, CIEInputWnd::kDirectImButton, 0) != 0;
    }

    // The temporary folder holding the ini file and themes, the media module handle, and the
    // connection every test raises events at.
    TempFolder folder;
    ScopedModule media;
    ComPtr<CAIMConnection> connection;
};

TEST_F(ConversationWindowTest, EachFailureOfTheSessionIsShownItsWay)
{
    using namespace AIMCC;
    constexpr long kIm = AccImMode::Im;
    constexpr long kDirect = AccImMode::DirectIm;
    constexpr long kChat = AccImMode::Chat;
    constexpr long kClosed = AccSecondaryState::Closed;
    constexpr long kReady = AccSecondaryState::Ready;
    // Each window's session was ready, and the user had pressed the
    // direct-IM button, before the failure came.
    const struct Case {
        const char* what;
        long mode;        // when the window opened
        long modeAfter;   // when the failure came
        // The session state reported with the failure; Closed in some rows, Ready in others.
        long state;
        HRESULT result;
        UINT box;         // the string of the message box, or 0
        // The notice is formatted with kRoom even for IM cases, which only matters where the
        // string uses it.
        UINT notice;      // the string of the notice (with the room's name), or 0
        int closes;       // the window closed the session
        // Whether the window still holds this session afterwards.
        bool keepsSession;
        // Expected ConversationKind; the mode constants are compared with it directly.
        int kindAfter;
        // Expected FirstMessageMark after the failure.
        bool firstMark;
        // Whether the direct-IM button is still checked after the failure.
        bool buttonDown;
    } cases[] = {
        {"service unavailable", kIm, kIm, kReady, ACC_E_SERVICE_UNAVAILABLE, 436, 0, 0, true, kIm, true, true},
        {"direct connection lost", kDirect, kDirect, kReady, ACC_E_CONNECTION_LOST, 0, 410, 1, true, kIm, false,
         false},
        {"IM connection lost", kIm, kIm, kClosed, ACC_E_CONNECTION_LOST, 0, 0, 1, false, kIm, true, true},
        {"chat room not there", kChat, kChat, kClosed, ACC_E_ROOM_UNAVAILABLE, 0, 577, 0, false, kIm, false, true},
        {"no room outside a chat", kIm, kIm, kReady, ACC_E_ROOM_UNAVAILABLE, 0, 0, 0, true, kIm, true, true},
        {"chat room full", kChat, kChat, kClosed, ACC_E_ROOM_FULL, 437, 0, 0, false, kIm, false, true},
        {"direct IM to someone offline", kIm, kIm, kReady, ACC_E_RECIPIENT_OFFLINE, 0, 411, 0, true, kIm, true,
         false},
        {"direct IM declined", kIm, kIm, kReady, ACC_E_DECLINED, 0, 412, 0, true, kIm, false, false},
        {"direct IM not possible", kIm, kIm, kReady, ACC_E_PEER_UNSUPPORTED, 0, 715, 0, true, kIm, false, false},
        {"declined, the direct IM goes on", kDirect, kDirect, kReady, ACC_E_DECLINED, 0, 0, 0, true, kDirect, false,
         true},
        {"declined in a chat room", kChat, kChat, kReady, ACC_E_DECLINED, 0, 0, 0, true, kChat, false, true},
        {"offer withdrawn", kIm, kIm, kClosed, ACC_E_CANCELLED, 0, 0, 0, false, kIm, true, true},
        {"not permitted", kIm, kIm, kClosed, ACC_E_NOT_PERMITTED, 447, 0, 0, false, kIm, true, true},
        {"any other failure", kIm, kIm, kReady, ACC_E_PEER_CONNECT_FAILED, 0, 0, 0, true, kIm, true, true},
    };
    // Gives each case's session its own remote name, "Buddy 1", "Buddy 2" and so on, since earlier
    // cases' windows stay open. Worked row: "direct connection lost" opens in direct mode, then
    // gets Ready with ACC_E_CONNECTION_LOST. It shows no box and one notice 410, closes the
    // session once, keeps it, turns the kind to IM, clears the first mark and releases the button.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<FakeImSession> session = FakeImSession::Make(c.mode, L"Buddy " + std::to_wstring(++number));
        CChatWnd* window = Open(session.Get());
        ASSERT_TRUE(window);
        // Makes the session ready first, as the table's comment says, so the failure arrives on a
        // ready conversation.
        Deliver(session.Get(), kReady, S_OK);
        // Presses the direct-IM button the way a click leaves it, so each row can say whether the
        // failure released it.
        SendMessageW(window->Editor().FormatBar(), TB_CHECKBUTTON, CIEInputWnd::kDirectImButton, TRUE);
        // The Ready delivery may itself add a notice (a direct session announces itself), so only
        // notices added after this count are checked.
        const size_t noticesBefore = Notices(*window).size();
        g_boxes.clear();

        // Lets a row change the mode between opening and failure; in every row shown both modes
        // are equal.
        session->Set(AccImSessionProp::Mode, c.modeAfter);
        Deliver(session.Get(), c.state, c.result);

        // Either exactly one box with the case's language string, or none at all.
        EXPECT_EQ(c.box ? std::vector<std::wstring>{LoadLangString(c.box)} : std::vector<std::wstring>{}, g_boxes);
        const std::vector<std::wstring> notices = Notices(*window);
        // At most one new notice. When one is expected it must be the last block, and its text is
        // HTML-escaped because the view holds markup.
        ASSERT_EQ(noticesBefore + (c.notice ? 1 : 0), notices.size());
        if (c.notice) {
            const std::wstring text = EscapeHtml(FormatLangString(c.notice, {kRoom}));
            EXPECT_NE(std::wstring::npos, notices.back().find(text)) << notices.back();
        }
        EXPECT_EQ(c.closes, session->closed);
        // Compares the raw pointers: the window keeps the session only if it still refers to this
        // very object.
        EXPECT_EQ(c.keepsSession, window->Session() == session.Get());
        EXPECT_EQ(c.kindAfter, window->ConversationKind());
        EXPECT_EQ(c.firstMark, window->FirstMessageMark());
        EXPECT_EQ(c.buttonDown, DirectImButtonDown(*window));
    }
}

TEST_F(ConversationWindowTest, ADirectImOpenedForTheWindowIsAnnouncedOnce)
{
    // A session already in direct mode when the window opens makes a direct-IM conversation whose
    // first-message mark is still set.
    ComPtr<FakeImSession> session = FakeImSession::Make(AIMCC::AccImMode::DirectIm, L"Direct Buddy");
    CChatWnd* window = Open(session.Get());
    ASSERT_TRUE(window);
    ASSERT_EQ(CChatWnd::kDirectIm, window->ConversationKind());
    EXPECT_TRUE(window->FirstMessageMark());
    // Ready is delivered twice, yet only one notice (string 409) may appear: a repeated Ready does
    // not announce the direct IM again.
    for (int ready = 0; ready < 2; ++ready)
        Deliver(session.Get(), AIMCC::AccSecondaryState::Ready, S_OK);
    const std::vector<std::wstring> notices = Notices(*window);
    ASSERT_EQ(1u, notices.size());
    EXPECT_NE(std::wstring::npos, notices[0].find(EscapeHtml(LoadLangString(409))));
    EXPECT_TRUE(DirectImButtonDown(*window));
    EXPECT_FALSE(window->FirstMessageMark());

    // The session goes back to an IM, then closes.
    session->Set(AIMCC::AccImSessionProp::Mode, AIMCC::AccImMode::Im);
    Deliver(session.Get(), AIMCC::AccSecondaryState::Ready, S_OK);
    ASSERT_EQ(2u, Notices(*window).size());
    EXPECT_NE(std::wstring::npos, Notices(*window).back().find(EscapeHtml(LoadLangString(410))));
    EXPECT_FALSE(DirectImButtonDown(*window));
    Deliver(session.Get(), AIMCC::AccSecondaryState::Closed, S_OK);
    EXPECT_EQ(nullptr, window->Session());
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ConversationWindowTest, AnswersToItsRequestsReachTheWindow)
{
    using namespace AIMCC;
    ComPtr<FakeImSession> im = FakeImSession::Make(AccImMode::Im, L"Warned Buddy");
    // The chat session's remote name is empty because Make gives a chat only the room name.
    ComPtr<FakeImSession> chat = FakeImSession::Make(AccImMode::Chat, L"");
    CChatWnd* imWindow = Open(im.Get());
    CChatWnd* room = Open(chat.Get());
    ASSERT_TRUE(imWindow && room);
    // Owns the string the InviteResult variants borrow; it must live until the last of those
    // events is raised.
    ScopedBstr carol(L"Carol Smith");
    const struct {
        CChatWnd* window;
        DISPID event;
        std::vector<VARIANT> args;  // without the request id, which comes third or fourth
        std::wstring notice;
    } answers[] = {
        {imWindow, AccEvent::WarnResult, {None(), None(), Long(0), Result(S_OK), None()}, LoadLangString(191)},
        {imWindow, AccEvent::WarnResult, {None(), None(), Long(1), Result(ACC_E_NOT_PERMITTED), None()},
         LoadLangString(192)},
        {room, AccEvent::InviteResult, {None(), None(), Text(carol), Result(ACC_E_DECLINED)},
         FormatLangString(438, {L"Carol Smith"})},
        // Accepted: the member's arrival will tell.
        {room, AccEvent::InviteResult, {None(), None(), Text(carol), Result(S_OK)}, L""},
        {room, AccEvent::ImSessionRequestDone, {None(), None(), None(), Result(S_OK)}, L""},
    };
    // Ids start at 101 because of the pre-increment. Each is recorded against the answering
    // window's handle, which is how the connection routes the answer back to that window.
    long requestId = 100;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.event);
        connection->Requests().Record(++requestId, answer.window->Hwnd());
        std::vector<VARIANT> args = answer.args;
        // Positions are counted in the arguments' own order, before Raise reverses them. For
        // WarnResult, {None, None, Long(0), Result, None} becomes {None, None, Long(0), Long(101),
        // Result, None}. For InviteResult, the id goes in before the invitee's name.
        const size_t idAt = answer.event == AccEvent::WarnResult ? 3 : 2;
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(idAt), Long(requestId));
        const size_t before = Notices(*answer.window).size();
        Raise(connection.Get(), answer.event, args);
        const std::vector<std::wstring> notices = Notices(*answer.window);
        // An empty expected notice means no block may be added: an accepted invite and a finished
        // session request stay silent.
        ASSERT_EQ(before + (answer.notice.empty() ? 0 : 1), notices.size());
        if (!answer.notice.empty()) {
            EXPECT_NE(std::wstring::npos, notices.back().find(EscapeHtml(answer.notice))) << notices.back();
        }
        // The request is removed once answered, whether or not the answer showed anything.
        EXPECT_FALSE(connection->Requests().Holds(requestId));
    }

    // A smiley set that finished loading, asked for by the editor or by the
    // window, replaces the editors' set; another item leaves it.
    ComPtr<TypedItem> smileys;
    *smileys.GetAddressOf() = new TypedItem(AccBartType::SmileySet);
    ComPtr<TypedItem> status;
    *status.GetAddressOf() = new TypedItem(AccBartType::StatusText);
    const struct {
        HWND owner;
        TypedItem* item;
        bool reloads;
    } loads[] = {
        {imWindow->Editor().Hwnd(), smileys.Get(), true},
        {room->Hwnd(), smileys.Get(), true},
        {imWindow->Editor().Hwnd(), status.Get(), false},
    };
    // Each load starts from a fresh marker set as the current set. The set reloads only if
    // CurrentSmileySet no longer returns that marker. Owners are the IM window's editor, the chat
    // window itself, and the editor again for the status item.
    for (const auto& load : loads) {
        auto marker = std::make_shared<const SmileySet>();
        CIEInputWnd::SetSmileySet(marker);
        connection->Requests().Record(++requestId, load.owner);
        Raise(connection.Get(), AccEvent::BartItemRequestDone,
              {None(), Object(load.item), Long(AccSessionProp::SmileySet), Long(requestId), Result(S_OK), None()});
        EXPECT_EQ(!load.reloads, CIEInputWnd::CurrentSmileySet() == marker) << requestId;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ConversationWindowTest, OwnExpressionChangesRefreshTheWindowsThatShowThem)
{
    using namespace AIMCC;
    // Expression mode is written before the first two windows open and switched off before the
    // third. The windows take the setting when they open, which is why the later write leaves the
    // first two expressive.
    Settings().WriteString(L"Settings.XPRSN", L"Enable", L"1");
    ComPtr<FakeImSession> first = FakeImSession::Make(AccImMode::Im, L"First Buddy");
    CChatWnd* expressive = Open(first.Get());
    ComPtr<FakeImSession> second = FakeImSession::Make(AccImMode::Im, L"Second Buddy");
    CChatWnd* alsoExpressive = Open(second.Get());
    Settings().WriteString(L"Settings.XPRSN", L"Enable", L"0");
    ComPtr<FakeImSession> third = FakeImSession::Make(AccImMode::Im, L"Third Buddy");
    CChatWnd* plain = Open(third.Get());
    ASSERT_TRUE(expressive && alsoExpressive && plain);
    const std::vector<CChatWnd*> windows = {expressive, alsoExpressive, plain};
    // Writes "stale" into each window's Wallpaper element so that a refresh shows up as different
    // text.
    auto markStale = [&] {
        for (CChatWnd* window : windows) {
            ASSERT_TRUE(Element(*window, L"Wallpaper"));
            Element(*window, L"Wallpaper")->innerHtml = L"stale";
        }
    };
    // True for each window whose Wallpaper element no longer reads "stale", in the order of
    // windows.
    auto refreshed = [&] {
        std::vector<bool> fresh;
        for (CChatWnd* window : windows)
            fresh.push_back(Element(*window, L"Wallpaper")->innerHtml != L"stale");
        return fresh;
    };

    // The account's wallpaper: every window in expression mode.
    markStale();
    // Only the two expressive windows redraw the wallpaper. The first one also shows its Cloud
    // element inline.
    Raise(connection.Get(), AccEvent::SessionPropertyChange, {None(), Long(AccSessionProp::Wallpaper)});
    EXPECT_EQ((std::vector<bool>{true, true, false}), refreshed());
    EXPECT_EQ(L"inline", Element(*expressive, L"Cloud")->style->Get(L"display"));

    // The account's smiley set: the first window loads it again and
    // refreshes, the others stay as they are.
    markStale();
    // The marker tells whether the editors' smiley set was reloaded. Only the first window
    // refreshes its page after that reload.
    auto marker = std::make_shared<const SmileySet>();
    CIEInputWnd::SetSmileySet(marker);
    Raise(connection.Get(), AccEvent::SessionPropertyChange, {None(), Long(AccSessionProp::SmileySet)});
    EXPECT_NE(marker, CIEInputWnd::CurrentSmileySet());
    EXPECT_EQ((std::vector<bool>{true, false, false}), refreshed());

    // No wallpaper is touched while the user does not want them.
    markStale();
    // With ShowWallpaper off, neither a wallpaper change nor a smiley-set change touches any
    // window's Wallpaper element.
    Settings().WriteString(L"Settings.XPRSN", L"ShowWallpaper", L"0");
    Raise(connection.Get(), AccEvent::SessionPropertyChange, {None(), Long(AccSessionProp::Wallpaper)});
    Raise(connection.Get(), AccEvent::SessionPropertyChange, {None(), Long(AccSessionProp::SmileySet)});
    EXPECT_EQ((std::vector<bool>{false, false, false}), refreshed());

    // With no window open the set is still loaded again, for the editors
    // of other windows.
    for (CChatWnd* window : windows)
        DestroyWindow(window->Hwnd());
    ASSERT_TRUE(CChatWnd::All().empty());
    CIEInputWnd::SetSmileySet(marker);
    Raise(connection.Get(), AccEvent::SessionPropertyChange, {None(), Long(AccSessionProp::SmileySet)});
    EXPECT_NE(marker, CIEInputWnd::CurrentSmileySet());
}

// The colours of a 16-pixel icon drawn on the menu bar's colour, as the
// window draws its status item.
std::vector<COLORREF> DrawnPixels(const std::function<void(HDC, const RECT&)>& draw)
{
    // A 16-by-16 bitmap in a memory DC compatible with the screen. The screen DC is released as
    // soon as the bitmap exists, and the old object is selected back before the bitmap is deleted.
    // The result has 256 colours, row by row from the top-left.
    const RECT area = {0, 0, 16, 16};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc, area);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// The background is filled with the menu bar colour before the icon is drawn, so transparent
// pixels come out as the bar colour. The result can then be compared with what the window draws
// for its status item.
std::vector<COLORREF> IconPixels(int id)
{
    return DrawnPixels([id](HDC dc, const RECT& area) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_MENUBAR));
        ScopedIcon icon(LoadMediaIcon(id, 16));
        DrawIconEx(dc, 0, 0, icon.get(), 16, 16, 0, nullptr, DI_NORMAL);
    });
}

// Returns 0 for a null icon, a failed GetIconInfo or a non-square bitmap. GetIconInfo hands back
// bitmaps the caller must delete, so both are held by scoped objects. An icon with no colour
// bitmap reads as 0-by-0 and also gives 0.
int IconWidth(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return 0;
    ScopedGdiObject color(info.hbmColor);
    ScopedGdiObject mask(info.hbmMask);
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    return bitmap.bmWidth == bitmap.bmHeight ? bitmap.bmWidth : 0;
}

TEST_F(ConversationWindowTest, TheWindowAndItsStatusItemShowTheirIcons)
{
    // Icon 153 must exist at 16 and 32 pixels, and icons 161 and 163 at 16.
    for (const auto& [id, size] : {std::pair{153, 16}, {153, 32}, {161, 16}, {163, 16}}) {
        ScopedIcon icon(LoadMediaIcon(id, size));
        EXPECT_EQ(size, IconWidth(icon.get())) << id << " at " << size;
    }
    // If the secure and plain icons drew the same pixels, the status item check below could not
    // tell them apart.
    ASSERT_NE(IconPixels(161), IconPixels(163)) << "secure and plain look alike";

    ComPtr<FakeImSession> session = FakeImSession::Make(AIMCC::AccImMode::Im, L"Secure Buddy");
    // The buddy is reported available before the window opens.
    session->Set(AIMCC::AccImSessionProp::RemotePresence, AIMCC::AccPresence::Available);
    CChatWnd* window = Open(session.Get());
    ASSERT_TRUE(window);
    // The window's big icon is the 32-pixel one and its small icon the 16-pixel one.
    EXPECT_EQ(32, IconWidth(reinterpret_cast<HICON>(SendMessageW(window->Hwnd(), WM_GETICON, ICON_BIG, 0))));
    EXPECT_EQ(16, IconWidth(reinterpret_cast<HICON>(SendMessageW(window->Hwnd(), WM_GETICON, ICON_SMALL, 0))));

    ComPtr<expression_fake::User> sender;
    *sender.GetAddressOf() = new expression_fake::User();
    sender->Set(AIMCC::AccUserProp::Name, L"Secure Buddy");
    HMENU bar = GetMenu(window->Hwnd());
    // The bar's item count before any message, so exactly one added item can be checked.
    const int items = GetMenuItemCount(bar);
    // Secure, then plain, then secure again, so the item must switch both ways and not just keep
    // its first look.
    for (const bool secure : {true, false, true}) {
        SCOPED_TRACE(secure);
        ComPtr<expression_fake::Message> message;
        *message.GetAddressOf() = new expression_fake::Message();
        // Only the Secure flag differs between the messages; the sender stays the same.
        message->SetFlag(AIMCC::AccImProp::Secure, secure);
        ConversationWindows()->PassImEvent(window->Hwnd(), AIMCC::AccEvent::MessageReceived, sender.Get(),
                                           message.Get(), 0, S_OK);
        // One item at the left of the menu bar, whatever it shows.
        EXPECT_EQ(items + 1, GetMenuItemCount(bar));
        // The added item sits at position 0 with command id 100, which the WM_DRAWITEM below
        // names.
        EXPECT_EQ(100u, GetMenuItemID(bar, 0));
        // The item is drawn as an owner-drawn menu item into the memory DC. This bitmap is not
        // filled first, so every pixel must come from the window's own drawing, background
        // included.
        const std::vector<COLORREF> drawn = DrawnPixels([&](HDC dc, const RECT& area) {
            DRAWITEMSTRUCT item = {};
            item.CtlType = ODT_MENU;
            item.itemID = 100;
            item.itemAction = ODA_DRAWENTIRE;
            item.hwndItem = reinterpret_cast<HWND>(bar);
            item.hDC = dc;
            item.rcItem = area;
            SendMessageW(window->Hwnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
        });
        EXPECT_EQ(IconPixels(secure ? 161 : 163), drawn);
    }
}

} // namespace

namespace {

// A message with text, so that the window shows it.
class TextMessage : public expression_fake::Message {
public:
    // Returns a new "hello" string the caller owns, or E_OUTOFMEMORY if the allocation fails.
    HRESULT STDMETHODCALLTYPE GetConvertedText(BSTR, BSTR* text) override
    {
        *text = SysAllocString(L"hello");
        return *text ? S_OK : E_OUTOFMEMORY;
    }
};

TEST_F(ConversationWindowTest, ReceivedMessagesSoundThroughTheSoundManagerAndItsMute)
{
    // The sound files only need to exist; their content is one byte. The fake player records paths
    // and never decodes anything.
    const std::wstring first = folder.File(L"first.wav");
    const std::wstring later = folder.File(L"later.mp3");
    for (const std::wstring& file : {first, later})
        ASSERT_TRUE(WriteFileBytes(file, "x"));
    for (const auto& [key, value] : {std::pair<const wchar_t*, std::wstring>{L"MSGFirstRecv", L"2"},
                                     {L"MSGFirstRecvFile", first},
                                     {L"MSGRecv", L"2"},
                                     {L"MSGRecvFile", later}})
        Settings().WriteString(L"Settings.SOUNDS", key, value.c_str());
    // The manager reads the sound settings written above and plays through the fake player. It is
    // handed to the conversations after Create succeeds.
    CFakeSoundPlayer player;
    CSoundManager sounds(Settings(), player);
    ASSERT_TRUE(sounds.Create());
    SetConversationSounds(&sounds);

    ComPtr<FakeImSession> session = FakeImSession::Make(AIMCC::AccImMode::Im, L"Noisy Buddy");
    CChatWnd* window = Open(session.Get());
    ASSERT_TRUE(window);
    ComPtr<expression_fake::User> sender;
    *sender.GetAddressOf() = new expression_fake::User();
    sender->Set(AIMCC::AccUserProp::Name, L"Noisy Buddy");
    auto receive = [&] {
        ComPtr<TextMessage> message;
        *message.GetAddressOf() = new TextMessage();
        ConversationWindows()->PassImEvent(window->Hwnd(), AIMCC::AccEvent::MessageReceived, sender.Get(),
                                           message.Get(), 0, S_OK);
    };
    // The first message plays the MSGFirstRecv file and the second the MSGRecv file, so both
    // entries are checked in order.
    receive();
    receive();
    EXPECT_EQ((std::vector<std::wstring>{first, later}), player.PlayedPaths());
    // Muting the manager must keep a third message silent, leaving exactly two plays.
    sounds.SetMuted(true);
    receive();
    EXPECT_EQ(2u, player.played.size()) << "the mute switch silences message sounds too";

    // The conversations stop using the manager before it is destroyed.
    SetConversationSounds(nullptr);
    sounds.Destroy();
}

TEST_F(ConversationWindowTest, ButtonsAndItemsOfMissingFeaturesAreGrey)
{
    // An empty feature set must grey the direct-IM button and the Send Files item. A set with
    // these four features must enable both.
    const struct {
        CFeatureSet features;
        bool greyed;
    } cases[] = {{CFeatureSet{}, true}, {CFeatureSet{Feature::DirectIm, Feature::BuddyInfo, Feature::Warnings,
                                                     Feature::FileTransfer}, false}};
    for (const auto& c : cases) {
        SetConversationFeatures(c.features);
        ComPtr<FakeImSession> session = FakeImSession::Make(AIMCC::AccImMode::Im, L"Some Buddy");
        CChatWnd* window = Open(session.Get());
        ASSERT_TRUE(window);
        HWND bar = window->Editor().FormatBar();
        ASSERT_TRUE(bar);
        // TB_ISBUTTONENABLED returns zero for a greyed button.
        EXPECT_EQ(c.greyed, SendMessageW(bar, TB_ISBUTTONENABLED, CIEInputWnd::kDirectImButton, 0) == 0);
        // Nothing in the conversation shows buddy info or warns yet: those
        // buttons stay grey whatever the program has, rather than do nothing.
        for (int button : {CIEInputWnd::kBuddyInfoButton, CIEInputWnd::kWarnButton}) {
            EXPECT_EQ(0, SendMessageW(bar, TB_ISBUTTONENABLED, button, 0)) << button;
            EXPECT_FALSE(CChatConversation::FormatBarCommands().Available(button, c.features)) << button;
        }
        HMENU menu = GetMenu(window->Hwnd());
        EXPECT_EQ(c.greyed, (GetMenuState(menu, CChatMenuBar::kSendFilesItem, MF_BYCOMMAND) & MF_GRAYED) != 0);
        // Each case's window is destroyed and the loop pumped, so the next case opens a new window
        // that reads the new features.
        DestroyWindow(window->Hwnd());
        PumpPending();
    }
    // Features are reset to the empty set so later tests start without them.
    SetConversationFeatures(CFeatureSet{});
}

// The conversation windows as a connection reaches them, recording which
// messages arrive. Opening a window runs messages (its page loads), so the
// layer's next event comes in while the first is still on its way: the
// first WindowFor with `create` raises it, as that load would.
class CReenteringWindows : public IConversationWindows {
public:
    // The first call with create set marks the window opened before it runs onOpen. A WindowFor
    // re-entered from inside onOpen therefore sees it opened and does not run onOpen again. Until
    // then every call returns null; afterwards HWND_MESSAGE serves as a non-null handle.
    HWND WindowFor(CAIMConnection* connection, AIMCC::IAccImSession* imSession, bool create) override
    {
        if (create && !opened_) {
            opened_ = true;
            if (onOpen)
                onOpen(connection, imSession);
        }
        return opened_ ? HWND_MESSAGE : nullptr;
    }
    HWND WindowWithBuddy(CAIMConnection*, AIMCC::IAccUser*) override { return nullptr; }
    void PassItemEvent(HWND, DISPID, AIMCC::IAccIm*, const std::wstring&, AIMCC::IAccStream*) override {}
    // Records a typing change as its negated value and a message as its Flags number, or 0 with no
    // message. For example, typing state 7 is recorded as -7 and message 3 as 3.
    void PassImEvent(HWND, DISPID event, AIMCC::IAccUser*, AIMCC::IAccIm* message, long value, HRESULT) override
    {
        delivered.push_back(event == AIMCC::AccEvent::TypingChange ? -value : (message ? Number(message) : 0));
    }
    void PassRequestResult(HWND, DISPID, long, long, HRESULT) override {}
    void PassInviteAnswer(HWND, long, const std::wstring&, HRESULT) override {}
    void PassBuddyChange(HWND, AIMCC::IAccUser*, long) override {}
    void TellAll(long) override {}
    void RefreshActive() override {}
    void HideAll(bool) override {}
    bool IsInView(HWND) override { return false; }

    // Reads the number NumberedMessage stored in Flags; the value is taken as a long.
    static long Number(AIMCC::IAccIm* message)
    {
        ScopedVariant value;
        message->get_Property(AIMCC::AccImProp::Flags, value.Receive());
        return value.value().lVal;
    }

    // Run once, inside the first WindowFor that creates.
    std::function<void(CAIMConnection*, AIMCC::IAccImSession*)> onOpen;
    // Every event passed on, in the order the windows received it.
    std::vector<long> delivered;

private:
    bool opened_ = false;
};

// Stores the number in the Flags property, where Number reads it back.
ComPtr<expression_fake::Message> NumberedMessage(long number)
{
    ComPtr<expression_fake::Message> message;
    *message.GetAddressOf() = new expression_fake::Message();
    message->Set(AIMCC::AccImProp::Flags, number);
    return message;
}

TEST(ImEventOrderTest, EventsArrivingWhileTheWindowOpensWaitForTheFirst)
{
    ComPtr<CAIMConnection> connection = CAIMConnection::Create();
    ASSERT_TRUE(connection);
    ComPtr<FakeImSession> session = FakeImSession::Make(AIMCC::AccImMode::Im, L"Bob Demo");
    ComPtr<FakeImSession> other = FakeImSession::Make(AIMCC::AccImMode::Im, L"Carol Smith");
    CReenteringWindows windows;
    // MessageReceived carries an empty slot, the session, an empty slot and the message.
    auto received = [&](FakeImSession* s, long number) {
        ComPtr<expression_fake::Message> message = NumberedMessage(number);
        Raise(connection.Get(), AIMCC::AccEvent::MessageReceived, {None(), Object(s), None(), Object(message.Get())});
    };
    // Raises events at the connection while it is still handling the first message's WindowFor, as
    // a page load running messages would.
    windows.onOpen = [&](CAIMConnection*, AIMCC::IAccImSession*) {
        // The second message and a typing change of the same conversation,
        // and a message of another one, arrive during the load.
        received(session.Get(), 2);
        Raise(connection.Get(), AIMCC::AccEvent::TypingChange, {None(), Object(session.Get()), None(), Long(7)});
        received(other.Get(), 9);
    };
    // The fake is registered only for the two top-level events and unregistered before the check,
    // so no later event reaches it.
    SetConversationWindows(&windows);
    received(session.Get(), 1);
    received(session.Get(), 3);
    SetConversationWindows(nullptr);
    // The other conversation's message does not wait for this one's.
    EXPECT_EQ((std::vector<long>{9, 1, 2, -7, 3}), windows.delivered);
}

} // namespace

namespace {

// --- Conversations as tabs of the tabbed message window -------------------------------------

int TabImageAt(HWND tabs, int index)
{
    // Returns -100, which no image index uses, when the tab cannot be read.
    TCITEMW item = {};
    item.mask = TCIF_IMAGE;
    return TabCtrl_GetItem(tabs, index, &item) ? item.iImage : -100;
}

// Returns "?" when the tab cannot be read. The buffer holds 127 characters and a terminator.
std::wstring TabTextAt(HWND tabs, int index)
{
    wchar_t text[128] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = ARRAYSIZE(text);
    return TabCtrl_GetItem(tabs, index, &item) ? text : L"?";
}

class TabbedWindowTest : public ConversationWindowTest {
protected:
    void SetUp() override
    {
        // GroupMsgWnd set to 1 makes the conversations open as tabs of one container.
        ConversationWindowTest::SetUp();
        Settings().WriteString(L"Settings.MSG", L"GroupMsgWnd", L"1");
    }

    // Three conversations, opened as by incoming messages.
    void OpenThree()
    {
        for (const wchar_t* name : {L"Alice Tab", L"Bob Tab", L"Carol Tab"}) {
            sessions.push_back(FakeImSession::Make(AIMCC::AccImMode::Im, name));
            windows.push_back(Open(sessions.back().Get()));
            ASSERT_TRUE(windows.back()) << name;
        }
        PumpPending();
    }

    // The single container every tab test uses.
    static CGroupMsgWnd& Container() { return CGroupMsgWnd::Instance(); }
    static HWND Tabs() { return Container().TabControl(); }

    void Receive(CChatWnd* window)
    {
        ComPtr<expression_fake::User> sender;
        *sender.GetAddressOf() = new expression_fake::User();
        sender->Set(AIMCC::AccUserProp::Name, L"Sender");
        ComPtr<TextMessage> message;
        *message.GetAddressOf() = new TextMessage();
        ConversationWindows()->PassImEvent(window->Hwnd(), AIMCC::AccEvent::MessageReceived, sender.Get(),
                                           message.Get(), 0, S_OK);
    }

    // A typing change with no user or message, only the state value.
    void Typing(CChatWnd* window, long state)
    {
        ConversationWindows()->PassImEvent(window->Hwnd(), AIMCC::AccEvent::TypingChange, nullptr, nullptr, state,
                                           S_OK);
    }

    // Sends Tab, with Shift when asked, as a key the editor left unhandled. The window must answer
    // 1, meaning it took the key.
    static void PressCtrlTab(CChatWnd* window, bool shift)
    {
        EditorKey key = {VK_TAB, TRUE, shift ? TRUE : FALSE};
        EXPECT_EQ(1, SendMessageW(window->Hwnd(), CIEInputWnd::kUnhandledKey, CChatWnd::kEditorId,
                                  reinterpret_cast<LPARAM>(&key)));
    }

    std::vector<ComPtr<FakeImSession>> sessions;
    std::vector<CChatWnd*> windows;
};

TEST_F(TabbedWindowTest, ThreeConversationsAreTabsOfOneWindow)
{
    OpenThree();
    ASSERT_TRUE(CGroupMsgWnd::Existing());
    HWND container = Container().Hwnd();
    // The container registers as the tabbed-messages kind of window.
    EXPECT_EQ(kKindTabbedMessages, CSubclsWnd::FromHandle(container)->Kind());
    EXPECT_TRUE(IsWindowVisible(container));
    ASSERT_EQ(3, TabCtrl_GetItemCount(Tabs()));
    EXPECT_TRUE(Container().StripShown());
    const wchar_t* names[] = {L"Alice Tab", L"Bob Tab", L"Carol Tab"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(windows[i]->IsTab());
        EXPECT_EQ(container, GetParent(windows[i]->Hwnd()));
        EXPECT_EQ(names[i], TabTextAt(Tabs(), i));
        // A page in a tab has no menu bar of its own.
        EXPECT_EQ(nullptr, GetMenu(windows[i]->Hwnd()));
    }
    // The front page lends the container its menu bar, with the close
    // button at its right, and is the only page shown.
    CChatWnd* front = Container().ActivePage();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->MenuBar(), GetMenu(container));
    const HMENU bar = GetMenu(container);
    // The close button is the last item of the bar the front page lends the container.
    EXPECT_EQ(static_cast<UINT>(CChatMenuBar::kCloseButtonItem), GetMenuItemID(bar, GetMenuItemCount(bar) - 1));
    int shown = 0;
    for (CChatWnd* window : windows)
        shown += IsWindowVisible(window->Hwnd()) ? 1 : 0;
    // Only the front page's window is visible; the other two are hidden.
    EXPECT_EQ(1, shown);

    // The page covers the tab control's display area, 4 pixels wider on
    // every side.
    RECT page = {};
    GetWindowRect(front->Hwnd(), &page);
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&page), 2);
    RECT client = {};
    GetClientRect(container, &client);
    TabCtrl_AdjustRect(Tabs(), FALSE, &client);
    // The page is compared with the tab control's display area grown by kPageOverlap on each side.
    InflateRect(&client, CGroupMsgWnd::kPageOverlap, CGroupMsgWnd::kPageOverlap);
    EXPECT_TRUE(EqualRect(&client, &page));

    // A title names the conversation in front, or counts the tabs.
    wchar_t title[256] = {};
    GetWindowTextW(container, title, ARRAYSIZE(title));
    wchar_t frontTitle[256] = {};
    GetWindowTextW(front->Hwnd(), frontTitle, ARRAYSIZE(frontTitle));
    // The title depends on whether the container is the foreground window, which the test does not
    // control. In the foreground it shows the front page's title; otherwise string 204 formatted
    // with the tab count, "3".
    if (GetForegroundWindow() == container)
        EXPECT_STREQ(frontTitle, title);
    else
        EXPECT_EQ(FormatLangString(204, {L"3"}), title);
}

TEST_F(TabbedWindowTest, TheStripShowsForTwoTabsOrWhenAlwaysAskedFor)
{
    for (const bool always : {false, true}) {
        SCOPED_TRACE(always);
        // With ShowTabsAlways off the strip appears only from two tabs on; with it on, even a
        // single tab shows it.
        Settings().WriteString(L"Settings.MSG", L"ShowTabsAlways", always ? L"1" : L"0");
        ComPtr<FakeImSession> first = FakeImSession::Make(AIMCC::AccImMode::Im, L"First Strip");
        ComPtr<FakeImSession> second = FakeImSession::Make(AIMCC::AccImMode::Im, L"Second Strip");
        CChatWnd* one = Open(first.Get());
        ASSERT_TRUE(one && one->IsTab());
        EXPECT_EQ(always, Container().StripShown());
        CChatWnd* two = Open(second.Get());
        ASSERT_TRUE(two && two->IsTab());
        EXPECT_TRUE(Container().StripShown());
        DestroyWindow(two->Hwnd());
        EXPECT_EQ(1, TabCtrl_GetItemCount(Tabs()));
        EXPECT_EQ(always, Container().StripShown());
        // Without the strip the page fills the container.
        if (!always) {
            RECT page = {};
            GetClientRect(one->Hwnd(), &page);
            RECT client = {};
            GetClientRect(Container().Hwnd(), &client);
            EXPECT_EQ(client.right, page.right);
            EXPECT_EQ(client.bottom, page.bottom);
        }
        // The last tab going closes the container.
        DestroyWindow(one->Hwnd());
        // The container closes after its last tab goes, but not within DestroyWindow, so the loop
        // pumps until it no longer exists.
        EXPECT_TRUE(PumpUntil([] { return CGroupMsgWnd::Existing() == nullptr; }));
    }
}

TEST_F(TabbedWindowTest, TypingAndBackgroundMessagesShowOnTheTabs)
{
    OpenThree();
    const int front = Container().Tabs().ActiveIndex();
    ASSERT_GE(front, 0);
    // The tab after the front one, wrapping: front 2 gives 0.
    const int back = (front + 1) % 3;
    CChatWnd* behind = windows[back];
    const int stateImage = TabImageAt(Tabs(), back);
    // The sessions have no presence set, so a tab behind shows the offline image before anything
    // happens.
    EXPECT_EQ(kTabImageOffline, stateImage);

    // Typing shows its own image, and the state image comes back when typing stops.
    Typing(behind, AIMCC::AccTyping::Typing);
    EXPECT_EQ(kTabImageTyping, TabImageAt(Tabs(), back));
    Typing(behind, AIMCC::AccTyping::None);
    EXPECT_EQ(stateImage, TabImageAt(Tabs(), back));

    // A message behind blinks the tab on the container's timer; one in
    // front does not.
    Receive(behind);
    Receive(windows[front]);
    EXPECT_EQ(kTabImageFlashOn, TabImageAt(Tabs(), back));
    EXPECT_EQ(stateImage, TabImageAt(Tabs(), front));
    // Each flash timer tick toggles the background tab between its on and off images.
    SendMessageW(Container().Hwnd(), WM_TIMER, CGroupMsgWnd::kFlashTimer, 0);
    EXPECT_EQ(kTabImageFlashOff, TabImageAt(Tabs(), back));
    SendMessageW(Container().Hwnd(), WM_TIMER, CGroupMsgWnd::kFlashTimer, 0);
    EXPECT_EQ(kTabImageFlashOn, TabImageAt(Tabs(), back));
    // Typing does not stop the blinking; bringing the tab forward does.
    Typing(behind, AIMCC::AccTyping::Typing);
    EXPECT_EQ(kTabImageFlashOn, TabImageAt(Tabs(), back));
    // Selecting the flashing tab stops it, restores the state image, shows its page, hides the old
    // front page and lends the container this page's menu bar.
    Container().SelectTab(back);
    EXPECT_EQ(behind, Container().ActivePage());
    EXPECT_EQ(stateImage, TabImageAt(Tabs(), back));
    EXPECT_TRUE(IsWindowVisible(behind->Hwnd()));
    EXPECT_FALSE(IsWindowVisible(windows[front]->Hwnd()));
    EXPECT_EQ(behind->MenuBar(), GetMenu(Container().Hwnd()));
}

TEST_F(TabbedWindowTest, CtrlTabGoesRoundTheTabs)
{
    OpenThree();
    // From tab 0, forward goes 1, 2, then wraps to 0 and 1. Backward from 1 goes to 0, then wraps
    // to 2.
    Container().SelectTab(0);
    const int forward[] = {1, 2, 0, 1};
    for (int want : forward) {
        PressCtrlTab(Container().ActivePage(), false);
        EXPECT_EQ(want, TabCtrl_GetCurSel(Tabs()));
        EXPECT_EQ(windows[want], Container().ActivePage());
    }
    const int backward[] = {0, 2};
    for (int want : backward) {
        PressCtrlTab(Container().ActivePage(), true);
        EXPECT_EQ(windows[want], Container().ActivePage());
    }
}

TEST_F(TabbedWindowTest, ClosingATabEndsOnlyThatConversation)
{
    OpenThree();
    Container().SelectTab(1);
    // The close button of the menu bar, as the container passes it on.
    SendMessageW(Container().Hwnd(), WM_COMMAND, CChatMenuBar::kCloseButtonItem, 0);
    // The session closes on a later message, so the loop pumps until it does. The others must stay
    // open, and the tab after the closed one, Carol's, comes to the front.
    ASSERT_TRUE(PumpUntil([&] { return sessions[1]->closed > 0; }));
    PumpPending();
    EXPECT_EQ(0, sessions[0]->closed);
    EXPECT_EQ(0, sessions[2]->closed);
    ASSERT_EQ(2, TabCtrl_GetItemCount(Tabs()));
    EXPECT_EQ(L"Alice Tab", TabTextAt(Tabs(), 0));
    EXPECT_EQ(L"Carol Tab", TabTextAt(Tabs(), 1));
    EXPECT_EQ(windows[2], Container().ActivePage());
    EXPECT_EQ(windows[2]->MenuBar(), GetMenu(Container().Hwnd()));
    EXPECT_EQ(2u, CChatWnd::All().size());

    // The closed conversation's session still reporting finds no window.
    Typing(windows[0], AIMCC::AccTyping::Typing);
    Raise(connection.Get(), AIMCC::AccEvent::SecondarySessionState,
          {None(), Object(sessions[1].Get()), Long(AIMCC::AccSecondaryState::Closed), Result(S_OK)});
    PumpPending();
    EXPECT_EQ(2, TabCtrl_GetItemCount(Tabs()));

    // Escape in a tab closes that conversation too.
    EditorKey escape = {VK_ESCAPE, FALSE, FALSE};
    SendMessageW(windows[0]->Hwnd(), CIEInputWnd::kUnhandledKey, CChatWnd::kEditorId,
                 reinterpret_cast<LPARAM>(&escape));
    ASSERT_TRUE(PumpUntil([&] { return sessions[0]->closed > 0; }));
    EXPECT_EQ(1, TabCtrl_GetItemCount(Tabs()));
    EXPECT_EQ(0, sessions[2]->closed);
}

TEST_F(TabbedWindowTest, DraggingTabsOutMakesWindowsAndTheLastClosesTheContainer)
{
    // Two conversations, so each detach takes tab 0: after the first leaves, the second moves to
    // index 0.
    sessions.push_back(FakeImSession::Make(AIMCC::AccImMode::Im, L"Out First"));
    sessions.push_back(FakeImSession::Make(AIMCC::AccImMode::Im, L"Out Second"));
    for (auto& session : sessions)
        windows.push_back(Open(session.Get()));
    ASSERT_TRUE(windows[0] && windows[1]);
    RECT frame = {};
    GetWindowRect(Container().Hwnd(), &frame);

    const POINT drops[] = {{40, 50}, {70, 90}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CChatWnd* leaving = windows[i];
        // A detached conversation becomes a visible top-level window with its own menu bar and
        // keeps its session. It is placed at the drop point with the container's frame width.
        Container().DetachTabAt(0, drops[i]);
        EXPECT_FALSE(leaving->IsTab());
        EXPECT_EQ(nullptr, GetParent(leaving->Hwnd()));
        EXPECT_TRUE(IsWindowVisible(leaving->Hwnd()));
        EXPECT_EQ(leaving->MenuBar(), GetMenu(leaving->Hwnd()));
        RECT placed = {};
        GetWindowRect(leaving->Hwnd(), &placed);
        EXPECT_EQ(drops[i].x, placed.left);
        EXPECT_EQ(drops[i].y, placed.top);
        EXPECT_EQ(frame.right - frame.left, placed.right - placed.left);
        EXPECT_EQ(0, sessions[i]->closed);
    }
    // Once its last tab is gone the container no longer exists, while both conversations stay
    // open.
    EXPECT_EQ(nullptr, CGroupMsgWnd::Existing());
    EXPECT_EQ(2u, CChatWnd::All().size());

    // Moved over the container's place again, a window goes back in; with
    // Shift held it stays out.
    CChatWnd* first = windows[0];
    CChatWnd* second = windows[1];
    // Putting the second window back creates a new container for the first to be dragged over.
    Container().AddConversation(second, true);
    ASSERT_TRUE(CGroupMsgWnd::Existing());
    RECT container = {};
    GetWindowRect(Container().Hwnd(), &container);
    // The first window is raised to the top, with the container just below it, so the container is
    // the window under the drag.
    SetWindowPos(first->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(Container().Hwnd(), first->Hwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A move rectangle lying inside the container's frame.
    RECT moving = {container.left + 10, container.top + 10, container.left + 200, container.top + 150};
    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        // The keyboard state is set directly so the drag reads Shift held or released. With Shift
        // held, the drag is not over the container and ending the move reports no insertion.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        CTabInsertDrag drag;
        drag.OnEnterSizeMove(Container().Hwnd());
        drag.OnMoving(first->Hwnd(), moving);
        EXPECT_EQ(!shift, drag.Over());
        EXPECT_EQ(!shift, drag.OnExitSizeMove());
    }
}

TEST_F(TabbedWindowTest, OnlyTheFrontTabOfTheActiveContainerIsInView)
{
    OpenThree();
    Container().SelectTab(2);
    SetForegroundWindow(Container().Hwnd());
    ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == CGroupMsgWnd::Instance().Hwnd(); }));
    // Only the front tab of the foreground container counts as in view, and a null conversation
    // never does.
    EXPECT_TRUE(IsConversationInView(windows[2]));
    EXPECT_FALSE(IsConversationInView(windows[0]));
    EXPECT_FALSE(IsConversationInView(nullptr));

    // A window of its own is in view while it is the active window.
    Container().DetachTabAt(0, POINT{30, 30});
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == windows[0]->Hwnd(); }));
    EXPECT_TRUE(IsConversationInView(windows[0]));
    EXPECT_FALSE(IsConversationInView(windows[2]));
}

} // namespace
